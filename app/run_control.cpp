#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "M2V/progress.h"
#include "app/control_ids.h"
#include "app/housekeeping.h"
#include "app/main_dlg.h"
#include "app/progress_dlg.h"
#include "app/run_progress.h"
#include "authoring/dvd_author.h"
#include "burning/recorders.h"
#include "mux/mux_engine.h"
#include "platform/sys/clock.h"
#include "platform/sys/logging.h"
#include "platform/sys/message_box.h"
#include "platform/sys/message_pump.h"
#include "platform/sys/shutdown.h"
#include "platform/sys/stderr_lines.h"
#include "platform/ui/controls.h"

double VobTotalSeconds = 0;
double VobDoneSeconds = 0;

namespace {

constexpr double kMBPerSourceSecond = 450.0 / 1024;
constexpr int kChapterInterval = 300;
constexpr int kAudioSampleRate = 48000;
constexpr int kAudioBitRate = 224;  // kbit/s
constexpr int kPumpEveryCalls = 100;

// The TV systems: the setting's value, the converter's frame-size preset and
// the frames per second behind the transcoder's frame total.
struct TvStandard {
  int mode;
  int (CConverter::*usePreset)();
  double framesPerSecond;
};
constexpr TvStandard kPal{1, &CConverter::UsePalFormat, 25.0};
constexpr TvStandard kNtsc{2, &CConverter::UseNtscFormat, 29.97};

const TvStandard& StandardOf(int tvMode) { return tvMode == kPal.mode ? kPal : kNtsc; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

// The last percent a callback showed (-1 none yet) and how often it was called.
struct CallbackState {
  int lastPercent;
  long calls;
};
CallbackState g_vobProgress{-1, 0};
CallbackState g_authorProgress{-1, 0};

// Counts the call and pumps on every hundredth.
void CountCall(CallbackState& state) {
  if (++state.calls % kPumpEveryCalls == 0) PumpMessages();
}

void ShowProgress(int percent, const std::string& text) {
  if (theProgressDlg) theProgressDlg->SetProgress(percent, text);
}

int EstimateDiscSize(const std::vector<std::unique_ptr<VideoItemData>>& items) {
  int size = 0;
  for (const auto& item : items) size = static_cast<int>((item->dEndTime - item->dStartTime) * kMBPerSourceSecond + size);
  return size;
}

// Where each engine's complaints stand in what it writes to standard error:
// the transcoder's messages for the user, the authoring's and the burn's; the
// multiplexer's are the logger's error lines (LogLineHead).
constexpr std::string_view kTranscoderMark = "A>";
constexpr std::string_view kAuthoringMark = "ERR:";
constexpr std::string_view kBurnMark = "Burn error: ";

// A stage failed: the run says which, after the stage's own messages, with
// the stage's last complaint as the reason.
int StageFailed(const std::string& text, StderrLines& lines, std::string_view mark) {
  std::string reason = lines.LastAfter(mark);
  reason.erase(0, reason.find_first_not_of(' '));
  MessageBox(reason.empty() ? text : text + "\n" + reason, "Vantor Plyvex", MB_ICONERROR);
  return 1;
}

}  // namespace

void ResetRunProgress() {
  g_vobProgress = {-1, 0};
  g_authorProgress = {-1, 0};
}

void OnVobProgress(double seconds) {
  CountCall(g_vobProgress);
  const double fraction = VobTotalSeconds > 0 ? (VobDoneSeconds + seconds) / VobTotalSeconds : 0;
  const int percent = static_cast<int>(std::min(std::max(fraction, 0.0), 1.0) * 100);
  if (percent == g_vobProgress.lastPercent) return;
  g_vobProgress.lastPercent = percent;
  const auto* dlg = dynamic_cast<const CMainDlg*>(GetMainWindow());
  const std::uint64_t now = MonotonicMilliseconds();
  const long long elapsedSeconds = static_cast<long long>(now - (dlg ? dlg->m_clockVobStart : now)) / 1000;
  const int minutes = static_cast<int>(elapsedSeconds / 60);
  ShowProgress(percent, Format("Creating VOB files...elapsed time: %2d:%2d:%3d,finished: %d%%", minutes / 60 % 60,
                               minutes % 60, static_cast<int>(elapsedSeconds % 60), percent));
  PumpMessages();
}

void OnAuthorProgress(int stage, int percent) {
  CountCall(g_authorProgress);
  if (percent == g_authorProgress.lastPercent && stage < 2) return;
  if (percent < 0) percent = -percent;
  g_authorProgress.lastPercent = percent;
  ShowProgress(percent, Format(stage == 0 ? "Generating DVD movie...%d%%" : "Fixing DVD movie...%d%%", percent));
  PumpMessages();
}

void OnProgressInfo(ProgressInfo* info, void*) {
  if (info) ShowProgress(info->percent, info->text);
}

// The run's steps; each returns false when the run ends there.
struct CMainDlg::RunSteps {
  static void RebuildJobTable(CMainDlg& dlg);

  // Clears the run's flags on every way out of OnBtnStartconvert.
  struct RunScope {
    explicit RunScope(CMainDlg& dlg) : dlg(dlg) { dlg.m_bRunBusy = true; }
    ~RunScope() {
      dlg.m_bConverting = false;
      dlg.m_bRunBusy = false;
    }
    CMainDlg& dlg;
  };

  // The folder typed in the edit is the one the run uses; the stages get it
  // as an absolute path, so that no name made from it reads as an option.
  static void TakeWorkingFolder(CMainDlg& dlg) {
    dlg.m_strTempFolder = dlg.TypedWorkingFolder();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(dlg.m_strTempFolder, error);
    if (!dlg.m_strTempFolder.empty() && !error) dlg.m_strTempFolder = absolute.lexically_normal().string();
  }

  static bool AllProbed(const CMainDlg& dlg) {
    for (const ConvertJob& job : dlg.m_pJobs) {
      if (job.bProbed) continue;
      std::error_code error;
      const bool missing = !std::filesystem::exists(job.strSourceFile, error) && !error;
      MessageBox(job.strSourceFile + (missing ? " cannot be found." : " is not a video media file."), "Vantor Plyvex",
                 MB_ICONERROR);
      return false;
    }
    return true;
  }

  // A stopped transcode's outputs are cut short and of no use to anyone.
  static void RemoveStoppedOutputs(const ConvertJob& job) {
    std::error_code ignored;
    for (const std::string* file : {&job.strM2vFile, &job.strAc3File}) std::filesystem::remove(*file, ignored);
  }

  static bool MakeFolder(CMainDlg& dlg, const std::string& folder) {
    CreateFolderPath(folder);
    if (dlg.GetPathType(folder) == 2) return true;
    MessageBox(folder + " is not a valid folder!", "Vantor Plyvex", MB_ICONERROR);
    return false;
  }

  // Steps before the first transcode: the estimate, the folders, the files
  // left from an earlier run and the free space.
  static bool Check(CMainDlg& dlg) {
    dlg.m_nEstimatedSize = EstimateDiscSize(dlg.m_VideoItems);
    if (dlg.m_nEstimatedSize > kDvdCapacityMB &&
        MessageBox("The target DVD movie is over DVD-D5 size. Do you want to continue?", "Warning", MB_YESNO) != IDYES)
      return false;
    if (dlg.m_strTempFolder.empty()) {
      MessageBox("Please select a temp folder!", "Vantor Plyvex", MB_ICONINFORMATION);
      return false;
    }
    if (!MakeFolder(dlg, dlg.m_strTempFolder)) return false;
    dlg.m_strDVDFolder = dlg.m_strTempFolder + "DVD Movie/";
    if (!MakeFolder(dlg, dlg.m_strDVDFolder)) return false;
    dlg.ReleasePreview();
    dlg.CleanDVDFolder(0, dlg.m_strTempFolder);
    dlg.CleanDVDFolder(0, dlg.m_strDVDFolder);
    GetFileSystemType(dlg.m_strTempFolder);
    LogMessage(LOG_WARN, "tmp folder = %s", dlg.m_strTempFolder.c_str());
    LogMessage(LOG_WARN, "DVD Movie Tmp folder = %s", dlg.m_strDVDFolder.c_str());
    return dlg.isEnoughFreeSpace(dlg.m_strTempFolder) != 0;
  }

  // The transcoder's options for one job, in the order the transcoder needs
  // them: the keep-aspect switch acts only on a frame size that follows it.
  static void BuildTranscodeOptions(CMainDlg& dlg, const ConvertJob& job) {
    CConverter& c = dlg.m_Converter;
    const TvStandard& tv = StandardOf(dlg.m_nTVMode);
    c.ResetOptions();
    c.SetTimeRange(job.dStartTime, job.dEndTime, job.bUseTimeRange);
    c.SetInputFile(job.strSourceFile);
    c.SetLetterbox(dlg.m_bLetterbox);
    c.SetVideoStandard(tv.mode);
    (c.*tv.usePreset)();
    TranscodeTotalFrames = static_cast<int>((job.dEndTime - job.dStartTime) * tv.framesPerSecond);
    c.SetOutputAspect(dlg.m_nAspectRatio ? 3 : 2);
    c.setOriginalFPS(job.dFrameRate);
    LogMessage(LOG_WARN, "setOriginalFPS %f in OnbtnStartConvert", job.dFrameRate);
    c.SetTimeRange(job.dStartTime, job.dEndTime, job.bUseTimeRange);
    c.SetVideoOutput(job.strM2vFile);
    if (!job.bHasAudio) return;
    c.SetOutputSampleRate(kAudioSampleRate);
    c.SetOutputAudioBitRate(kAudioBitRate);
    c.SetAudioOutput(job.strAc3File);
  }

  // Transcodes every job; false after a stop or a failure.
  static bool ConvertAll(CMainDlg& dlg) {
    dlg.m_bConverting = true;
    for (const ConvertJob& job : dlg.m_pJobs) {
      BuildTranscodeOptions(dlg, job);
      int status;
      StderrLines lines;
      {
        ProgressStage stage(Format("Converting %s", job.strSourceFile.c_str()), ProgressConverting);
        status = dlg.m_Converter.Convert(*dlg.m_pRunStages);
      }
      if (!dlg.m_bConverting) {
        LogMessage(LOG_WARN, "Cancel convert when convert video in OnBtnStartconvert");
        RemoveStoppedOutputs(job);
        return false;
      }
      if (status != 0)
        return !StageFailed(Format("Converting %s failed.", job.strSourceFile.c_str()), lines, kTranscoderMark);
    }
    return true;
  }

  // The stages after the transcodes, the clean-up, the shutdown request and
  // the final message. A failed multiplex or authoring ends the run and keeps
  // every file; after a failed or cancelled burn the DVD-Video folder is
  // complete and kept, and the intermediates go as after a burn that wrote.
  static void Finish(CMainDlg& dlg) {
    if (dlg.CreateVOBFile() != 0 || dlg.AuthorDVDVideo() != 0) return;
    if (dlg.m_nBurnDisc == 1) {
      LogMessage(LOG_WARN, "Enter BurnToDVDDisc in OnBtnStartconvert");
      if (dlg.BurnToDVDDisc() != 0) {
        dlg.DeleteTempFiles();
        return;
      }
      if (dlg.m_nDeleteTempFiles) dlg.CleanDVDFolder(1, dlg.m_strDVDFolder);
    }
    dlg.DeleteTempFiles();
    if (dlg.m_nShutdown) dlg.ShutdownComputer(EWX_SHUTDOWN);
    MessageBox("Mission accomplished!", "Vantor Plyvex", MB_ICONINFORMATION);
  }
};

void CMainDlg::RunSteps::RebuildJobTable(CMainDlg& dlg) {
  if (dlg.m_bRebuildingJobs) return;
  dlg.m_bRebuildingJobs = true;
  VobTotalSeconds = 0;
  // The paths are taken before the first pump, whatever the pumps deliver.
  std::vector<ConvertJob> jobs(dlg.m_VideoItems.size());
  for (size_t i = 0; i < jobs.size(); ++i) jobs[i].strSourceFile = dlg.m_VideoItems[i]->strSourceFile;
  for (ConvertJob& job : jobs) {
    double duration = 0;
    int width = 0, height = 0, bitRate = 0;
    const HRESULT hr = dlg.m_Converter.GetFileInfo(job.strSourceFile, &job.dFrameRate, &duration,
                                                   &job.bHasVideo, &job.bHasAudio, &width, &height, &bitRate);
    LogMessage(LOG_WARN, "HRESULT hr=%d, %s ", static_cast<int>(hr), "GetFileInfo in GetSourceInformation");
    MediaInfoRecord record{};
    job.bProbed = dlg.m_Converter.ProbeMediaInfo(job.strSourceFile, &record) != 0;
    if (job.bProbed) {
      job.dDuration = record.duration;
      job.dStartTime = record.startTime;
    }
    job.dEndTime = job.dStartTime + job.dDuration;
    job.bUseTimeRange = job.dDuration > 0 ? 1 : 0;
    job.strBaseName = job.strSourceFile;
    ::GetBaseName(job.strBaseName);
    VobTotalSeconds += job.dEndTime - job.dStartTime;
    PumpMessages();
  }
  AssignIntermediateNames(jobs, dlg.m_strTempFolder);
  dlg.m_pJobs = std::move(jobs);
  dlg.m_bRebuildingJobs = false;
}

void CMainDlg::GetSourceInformation() {
  // The run took its table when it started; the table stays as it is until the run has ended.
  if (m_bRunBusy) return;
  RunSteps::RebuildJobTable(*this);
}

void CMainDlg::OnBtnStartconvert() {
  if (m_bConverting) {
    LogMessage(LOG_WARN, "Stop conversion in OnBtnStartconvert");
    m_bConverting = false;
    m_Converter.CancelConvert();
    return;
  }
  if (m_bRunBusy || m_bRebuildingJobs) return;
  RunSteps::RunScope scope(*this);
  RunSteps::TakeWorkingFolder(*this);
  RunSteps::RebuildJobTable(*this);
  if (JobCount() == 0 || !RunSteps::AllProbed(*this) || !RunSteps::Check(*this)) return;
  if (RunSteps::ConvertAll(*this)) RunSteps::Finish(*this);
}

void CMainDlg::StopConvert() {
  LogMessage(LOG_WARN, "Stop conversion in StopConvert");
  m_bConverting = false;
  m_Converter.CancelConvert();
}

void CMainDlg::UpdateUsedSpace() {
  m_nEstimatedSize = 0;
  const HWND gauge = ::GetDlgItem(m_hWnd, IDC_PROGRESS_USEDSPACE);
  if (m_VideoItems.empty()) {
    if (::SendMessage(gauge, PBM_GETPOS) != 0) ::SendMessage(gauge, PBM_SETPOS, 0);
    return;
  }
  m_nEstimatedSize = EstimateDiscSize(m_VideoItems);
  const double percent = m_nEstimatedSize * 100.0 / kDvdCapacityMB;
  if (Window* text = GetDlgItem(IDC_STATIC_USEDSPACE)) text->SetWindowText(Format("Used space %.2f%%", percent));
  ::SendMessage(gauge, PBM_SETPOS, static_cast<WPARAM>(m_nEstimatedSize));
  if (static_cast<int>(percent) > 100)
    MessageBox("The target DVD movie is over DVD-D5 size.", "Vantor Plyvex", MB_ICONWARNING);
}

int CMainDlg::CreateVOBFile() {
  if (JobCount() == 0) return 0;
  m_clockVobStart = MonotonicMilliseconds();
  VobDoneSeconds = 0;
  ResetRunProgress();
  MuxProgressCallback = OnVobProgress;
  const ConvertJob* failed = nullptr;
  StderrLines lines;
  {
    ProgressStage stage("Creating VOB file", ProgressVobCreation);
    for (int i = 0; i < JobCount() && !failed; ++i) {
      const ConvertJob& job = m_pJobs[i];
      LogMessage(LOG_WARN, "Begin to CreateVOBFile, ItemCount=%d i=%d", JobCount(), i);
      if (m_pRunStages->Multiplex(job.strM2vFile, job.bHasAudio ? &job.strAc3File : nullptr, job.strVobFile) != 0)
        failed = &job;
      VobDoneSeconds += job.dEndTime - job.dStartTime;
      LogMessage(LOG_WARN, "Finish CreateVOBFile ItemCount=%d i=%d", JobCount(), i);
    }
  }
  MuxProgressCallback = nullptr;
  if (!failed) return 0;
  return StageFailed(Format("Creating VOB file %s failed.", failed->strVobFile.c_str()), lines, LogLineHead(LOG_ERROR));
}

int CMainDlg::AuthorDVDVideo() {
  int status = 0;
  StderrLines lines;
  {
    ProgressStage stage("DVD authoring", ProgressAuthoring);
    ResetRunProgress();
    CDVDVideoAuthor author;
    author.SetOutputFolder(m_strDVDFolder.c_str());
    author.AddTitleSet();
    for (int i = 0; i < JobCount() && status == 0; ++i) {
      const ConvertJob& job = m_pJobs[i];
      const bool last = i == JobCount() - 1;
      LogMessage(LOG_WARN, "Begin author dvd video, NO.%d strVobFile=%s, in AuthorDVDVideo", i, job.strVobFile.c_str());
      // The end of each title but the last jumps to the next title.
      status = author.AddTitle(job.strVobFile.c_str(), kChapterInterval, static_cast<int>(job.dDuration),
                               last ? PostNone : PostJumpToTitle, last ? 0 : i + 2);
      LogMessage(LOG_WARN, "Complete author dvd video, NO.%d strVobFile=%s, in AuthorDVDVideo", i, job.strVobFile.c_str());
    }
    if (status == 0) {
      author.AddTitleSetMenus();
      LogMessage(LOG_WARN, "Begin to write DVD video folder %s in AuthorDVDVideo", m_strDVDFolder.c_str());
      status = m_pRunStages->Author(author, OnAuthorProgress);
      LogMessage(LOG_WARN, "Finish writing DVD video folder in AuthorDVDVideo, result=%d", status);
    }
  }
  if (status == 0) return 0;
  return StageFailed(Format("DVD authoring of %s failed.", m_strDVDFolder.c_str()), lines, kAuthoringMark);
}

int CMainDlg::BurnToDVDDisc() {
  const std::string& folder = m_strDVDFolder;
  Window* combo = GetDlgItem(IDC_COMBO_RECORDER);
  SelectedRecorder = combo ? static_cast<int>(combo->SendMessage(CB_GETCURSEL)) : -1;
  const std::string recorder = combo ? combo->GetWindowText() : std::string();
  LogMessage(LOG_WARN, "Begin to burn in BurnToDVDDisc recorderIndex=%d,Recorder=%s,source path=%s", SelectedRecorder,
             recorder.c_str(), folder.c_str());
  int status;
  bool cancelled;
  StderrLines lines;
  {
    ProgressStage stage("Burning Disc...", ProgressBurning);
    status = m_pRunStages->Burn(SelectedRecorder, folder, OnProgressInfo, m_strDiscLabel);
    cancelled = theProgressDlg && theProgressDlg->CancelRequested();
  }
  if (status == 0) return 0;
  if (cancelled) {
    MessageBox(Format("Burning %s was cancelled; the DVD-Video folder is kept.", folder.c_str()), "Vantor Plyvex",
               MB_ICONERROR);
    return 1;
  }
  return StageFailed(Format("Burning %s to disc failed.", folder.c_str()), lines, kBurnMark);
}
