/*
 * Turns typed settings into the option texts of one transcode and gathers them in an argument
 * list, which Execute hands to TranscodeMain and then empties. The application calls the setters
 * first and Execute last; a null path or range adds nothing. Setting a source also writes a
 * scratch script naming it. That script belongs to the object and goes when the next acceptable
 * source is set or the object is destroyed.
 */
#include "M2V/transcode_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "M2V/transcoder.h"
#include "platform/sys/debug_output.h"
#include "platform/sys/machine_numbers.h"
#include "platform/sys/message_box.h"
#include "platform/sys/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Formats in two passes: the first call writes nothing and returns the length, the second fills a
// string of that size. "%dX%d" with 720 and 480 measures 7, so the second call is given 8 bytes,
// the last being the string's own terminator.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// The script holds only the source path, without quotes or line end.
bool WriteSourceScript(const fs::path& script, const char* source) {
  std::ofstream out(script, std::ios::trunc);
  out << source;
  // Flushing before the test lets a failed write of buffered text show in the result, as a failed
  // open does.
  return static_cast<bool>(out.flush());
}

}  // namespace

CTranscodeCommand::CTranscodeCommand() { m_arguments.ClearArguments(); }

CTranscodeCommand::~CTranscodeCommand() { RemoveSourceScript(); }

void CTranscodeCommand::RemoveSourceScript() {
  // The error_code overload reports a failed removal without throwing, which matters because the
  // destructor comes through here.
  std::error_code ignored;
  if (!m_sourceScript.empty()) fs::remove(m_sourceScript, ignored);
  m_sourceScript.clear();
}

void CTranscodeCommand::ResetArguments() { m_arguments.ClearArguments(); }

void CTranscodeCommand::SetStartTimeAndEndTime(double start, double end, const void* range) {
  if (!range) return;
  OutputDebugString(Format("SetStartTimeAndEndTime start_time=%.2f, end_time=%.2f", start, end));
  // "-t" takes a length, not an end time: start 10.5 and end 25 give 14.5 here and 10.5 for "-ss".
  // The range pointer is tested for null but never read.
  m_arguments.AddArg("-t", FixedNumber(end - start, 2));
  m_arguments.AddArg("-ss", FixedNumber(start, 2));
}

void CTranscodeCommand::SetSourceFile(const char* path) {
  if (!path) return;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Just a missing path and a directory are refused here; a status that cannot be read for another
  // reason passes on to the engine.
  if (status.type() == fs::file_type::not_found) {
    MessageBox(Format("%s is not existing", path), "Vantor Plyvex", MB_ICONINFORMATION);
    return;
  }
  if (status.type() == fs::file_type::directory) {
    MessageBox(Format("%s is directory file", path), "Vantor Plyvex", MB_ICONINFORMATION);
    return;
  }
  // The former script goes only after the new path has passed both checks, so a refused path
  // leaves it in place.
  RemoveSourceScript();
  try {
    m_sourceScript = CreateScratchFile("SourceScript", ".avs");
  } catch (const std::exception&) {
    m_sourceScript.clear();
  }
  // Without a script no "-i" is added, though the engine does not read the script.
  if (m_sourceScript.empty() || !WriteSourceScript(m_sourceScript, path)) {
    MessageBox("Create source script file false, please restart PC and try it again.", "Vantor Plyvex",
               MB_ICONINFORMATION);
    return;
  }
  // The engine opens the source itself; the script stays beside it for
  // whoever reads it.
  m_arguments.AddArg("-i", path);
}

void CTranscodeCommand::SetFrameSize(int width, int height) {
  m_arguments.AddArg("-s", Format("%dX%d", width, height));
}

void CTranscodeCommand::SetFrameRate(double rate) { m_arguments.AddArg("-r", FixedNumber(rate, 6)); }

void CTranscodeCommand::SetGopSize(int size) { m_arguments.AddArg("-g", Format("%d", size)); }

void CTranscodeCommand::SetVideoBitRate(int kbps) { m_arguments.AddArg("-b", Format("%d", kbps)); }

void CTranscodeCommand::SetAspectRatio(int code) {
  if (code == 43) m_arguments.AddArg("-aspect", "4:3");
  if (code == 169) m_arguments.AddArg("-aspect", "16:9");
}

void CTranscodeCommand::SetFixAspect(bool on) {
  if (on) m_arguments.AddArg("-fixaspect", "");
}

void CTranscodeCommand::AddOutputFile(const char* path) {
  if (path) m_arguments.AddArg(path, "");
}

void CTranscodeCommand::SetAudioSampleRate(int hz) { m_arguments.AddArg("-ar", Format("%d", hz)); }

void CTranscodeCommand::SetAudioBitRate(int kbps) { m_arguments.AddArg("-ab", Format("%d", kbps)); }

// The callback must be in place before TranscodeMain starts. The list is cleared whatever the
// status, so the options of a failed run do not carry over to the next one.
int CTranscodeCommand::Execute(ProgressCallback callback) {
  SetTranscodeProgressCallback(callback);
  const int status = TranscodeMain(m_arguments.ArgumentCount(), m_arguments.Entries());
  m_arguments.ClearArguments();
  return status;
}

// The leading :: picks the global function; without it the method would call itself.
void CTranscodeCommand::StopTranscode() { ::StopTranscode(); }

bool CTranscodeCommand::GetMediaInfo(const char* path, MediaInfoRecord* record) {
  return ::GetMediaInfo(path, record);
}
