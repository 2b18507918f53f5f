/*
 * Creates and examines the working folder, applies the free-space rule, and removes DVD-Video
 * files and a run's intermediate files. The DVD walk lists the folder once and then tests a fixed
 * sequence of names against that list. The same walk serves as a search and as a deletion, and
 * CleanDVDFolder uses it first to decide whether to ask the user and then to delete. File-system
 * errors are taken as error codes, which are turned into return values or ignored.
 */
#include "app/housekeeping.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/main_dlg.h"
#include "platform/sys/disk_space.h"
#include "platform/sys/dvd_file_lookup.h"
#include "platform/sys/file_system_name.h"
#include "platform/sys/logging.h"
#include "platform/sys/message_box.h"
#include "platform/sys/message_pump.h"
#include "platform/sys/shutdown.h"

namespace fs = std::filesystem;

namespace {

struct FileSystemCode {
  std::string_view name;
  int code;
  const char* logLine;
};

constexpr std::array<FileSystemCode, 3> kFileSystemCodes{{
    {"FAT", 1, "File System is FAT "},
    {"FAT32", 2, "File System is FAT32"},
    {"NTFS", 3, "File System is NTFS"},
}};

// Both counts run from 1 to 100 inclusive. "%02d" sets only a minimum width, so the last set is
// written "vts_100_0.ifo".
constexpr int kTitleSets = 100;
constexpr int kParts = 100;

// Changes only ASCII letters, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A format with a single number ignores b. The longest name made here, "vts_100_100.vob", is far
// below the 64 bytes.
std::string Format(const char* format, int a, int b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The names one pass of the walk tests for title set n, in order. The last
// pass ends with "video_ts.dat".
std::vector<std::string> PassNames(int n) {
  std::vector<std::string> names{Format("vts_%02d_0.ifo", n), Format("vts_%02d_0.vob", n)};
  for (int p = 1; p <= kParts; ++p) names.push_back(Format("vts_%02d_%d.vob", n, p));
  names.push_back(Format("vts_%02d_0.dat", n));
  for (int p = 1; p <= kParts; ++p) names.push_back(Format("vts_%02d_%d.dat", n, p));
  names.push_back("video_ts.dat");
  // A pass therefore has 205 names, and the last one 204.
  if (n < kTitleSets) names.push_back(Format("vts_%02d_0.bup", n));
  return names;
}

// The folder's entries by lower-case name: DVD-Video names match without
// regard to case.
std::map<std::string, fs::path> ListEntries(const std::string& folder) {
  // When two entries differ only in case, emplace keeps the one listed first. A listing error ends
  // the loop, and the entries found so far are returned.
  std::map<std::string, fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.emplace(Lower(it->path().filename().string()), it->path());
  return entries;
}

}  // namespace

int CreateFolderPath(const std::string& path) {
  std::string folder = path;
  // With a trailing slash the last part of the path would be empty, and create_directories might
  // then not report the folder as created. The size test keeps "/" itself whole.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code error;
  return fs::create_directories(folder, error) && !error ? 0 : -1;
}

int GetFileSystemType(const std::string& folder) {
  const std::optional<std::string> name = GetFileSystemName(folder);
  if (!name) return 0;
  for (const FileSystemCode& kind : kFileSystemCodes) {
    // The whole name must match, so "FAT32" is not taken for "FAT".
    if (kind.name != *name) continue;
    LogMessage(LOG_WARN, "%s", kind.logLine);
    return kind.code;
  }
  return 0;
}

int CheckFreeSpace(std::optional<std::uint64_t> freeBytes, int estimatedMB) {
  if (!freeBytes) {
    LogMessage(LOG_WARN, "Return -1 , in isEnoughFreeSpace");
    return -1;
  }
  const std::uint64_t freeMB = *freeBytes / 1024 / 1024;
  // An estimate of 4000 needs 8000, and exactly 8000 free still asks because the test is <=. The
  // 2LL does the doubling in 64 bits, so a large estimate cannot overflow an int.
  const long long needed = 2LL * estimatedMB;
  if (static_cast<long long>(freeMB) <= needed) {
    char question[160];
    std::snprintf(question, sizeof question,
                  "The output folder does not have enough free space %lldMb,\nDo you want to continue?", needed);
    if (MessageBox(question, "Vantor Plyvex", MB_YESNO | MB_ICONQUESTION) != IDYES) {
      LogMessage(LOG_WARN, "Return 0 , in isEnoughFreeSpace");
      return 0;
    }
  }
  LogMessage(LOG_WARN, "Return 1 , in isEnoughFreeSpace");
  return 1;
}

// 0 when nothing is there, -1 when the path cannot be examined, 2 for a folder and 1 for anything
// else.
int CMainDlg::GetPathType(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before the error code, which may be set for a missing path as well.
  if (status.type() == fs::file_type::not_found) return 0;
  if (error) return -1;
  return status.type() == fs::file_type::directory ? 2 : 1;
}

int CMainDlg::isEnoughFreeSpace(const std::string& folder) { return CheckFreeSpace(GetFreeSpace(folder), m_nEstimatedSize); }

// Mode 0 asks before deleting, and only when the search finds something. Any other mode deletes
// without a question.
void CMainDlg::CleanDVDFolder(int mode, const std::string& folder) {
  const fs::path videoTs = FindDvdFile(folder, "VIDEO_TS");
  if (videoTs.empty()) return;
  const std::string videoTsFolder = videoTs.string() + "/";
  if (mode == 0) {
    if (!FindOrDeleteDVDFiles(videoTsFolder, 1)) return;
    const std::string question = "Found vob or ifo files in folder " + videoTsFolder + " ,delete all of them?";
    if (MessageBox(question, "Vantor Plyvex", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  }
  FindOrDeleteDVDFiles(videoTsFolder, 0);
}

// With findOnly set, returns 1 at the first name that exists and 0 when the walk finds none.
// Otherwise it deletes what it meets and returns 0.
int CMainDlg::FindOrDeleteDVDFiles(const std::string& folder, int findOnly) {
  PumpMessages();
  const std::map<std::string, fs::path> entries = ListEntries(folder);
  // True when the name exists; in delete mode it is then deleted.
  auto test = [&](const std::string& name) {
    const auto entry = entries.find(name);
    const bool exists = entry != entries.end();
    if (exists && !findOnly) {
      std::error_code ignored;
      fs::remove(entry->second, ignored);
    }
    // The walk tests some 20,000 names, so messages are handled after each one to keep the window
    // alive.
    PumpMessages();
    return exists;
  };
  for (const char* name : {"video_ts.ifo", "video_ts.bup", "video_ts.vob"})
    if (test(name) && findOnly) return 1;
  for (int n = 1; n <= kTitleSets; ++n) {
    for (const std::string& name : PassNames(n)) {
      const bool exists = test(name);
      if (exists && findOnly) return 1;
      // For sets 1 to 99 a missing name is just passed over; in the last pass the first missing
      // name ends the walk.
      if (!exists && n == kTitleSets) return 0;
    }
  }
  return 0;
}

void CMainDlg::DeleteTempFiles() {
  std::error_code ignored;
  // A file that is already gone, or cannot be removed, does not stop the others.
  for (const ConvertJob& job : m_pJobs)
    for (const std::string* file : {&job.strAc3File, &job.strM2vFile, &job.strVobFile}) fs::remove(*file, ignored);
}

int CMainDlg::ShutdownComputer(unsigned flags) { return ExitWindowsEx(flags) ? 1 : 0; }
