// The main window: the file list, the preview, the output settings and the
// run behind "Start now". The window's face (template, initialisation,
// message map, list, preview) and the run (job table, stages, settings,
// housekeeping) live in files of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/convert_job.h"
#include "app/converter.h"
#include "app/run_stages.h"
#include "app/video_item.h"
#include "platform/sys/progress_info.h"
#include "platform/ui/dialog.h"

class CMainDlg : public Dialog {
 public:
  // The main window from its template (102).
  explicit CMainDlg(Window* parent = nullptr);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Saves the settings and releases the preview before the window goes.
  BOOL DestroyWindow() override;

  // --- the run -------------------------------------------------------------
  // "Start now": the whole run, or the stop of a running conversion.
  void OnBtnStartconvert();
  // Rebuilds the job table from the list; not while a run converts.
  void GetSourceInformation();
  // The disc-size estimate, the gauge and the used-space text.
  void UpdateUsedSpace();
  // The stages after the transcodes; each returns 0 when it went through.
  int CreateVOBFile();
  int AuthorDVDVideo();
  int BurnToDVDDisc();
  // Answer to WM_STOPCONVERT.
  void StopConvert();
  // True from the click on "Start now" until the run has ended: the list's
  // buttons, the preview and "Start now" ignore clicks that the run's
  // message pumping delivers meanwhile.
  bool IsRunBusy() const { return m_bRunBusy; }
  // Tests put fake engines in; the default is the real ones.
  void SetRunStages(RunStages& stages) { m_pRunStages = &stages; }

  // --- settings --------------------------------------------------------------
  void LoadSettings();
  void SaveSettings();

  // --- housekeeping ------------------------------------------------------------
  // 0 missing, 1 file, 2 folder, -1 not readable.
  int GetPathType(const std::string& path);
  // 1 go on, 0 stop (the user said No), -1 free space not readable (go on).
  int isEnoughFreeSpace(const std::string& folder);
  // Mode 0 asks before deleting the DVD-Video files of folder's VIDEO_TS,
  // mode 1 deletes them at once.
  void CleanDVDFolder(int mode, const std::string& folder);
  // Find mode: 1 at the first DVD-Video file of the folder, else 0. Delete
  // mode: deletes them all and returns 0.
  int FindOrDeleteDVDFiles(const std::string& folder, int findOnly);
  void DeleteTempFiles();
  int ShutdownComputer(unsigned flags);

  // --- the preview (its own file) --------------------------------------------
  void ReleasePreview();

  // --- members the run reads or writes -----------------------------------------
  bool m_bConverting = false;
  int m_nJobCount = 0;
  std::vector<ConvertJob> m_pJobs;
  int m_nEstimatedSize = 0;     // MB
  std::string m_strTempFolder;  // the working folder, ending with '/' once a run took it
  std::string m_strDVDFolder;   // m_strTempFolder + "DVD Movie/"
  int m_nTVMode = 0;            // 1 PAL, 2 NTSC
  int m_nAspectRatio = 0;       // 0 for 4:3, otherwise 16:9
  bool m_bLetterbox = false;
  int m_nBurnDisc = 0;
  int m_nDeleteTempFiles = 0;
  int m_nShutdown = 0;
  std::uint64_t m_clockVobStart = 0;  // MonotonicMilliseconds() when the VOB stage began
  CConverter m_Converter;
  std::string m_strDiscLabel;
  // The list's records, index = list position; the window owns them.
  std::vector<std::unique_ptr<VideoItemData>> m_VideoItems;

 protected:
  void DoDataExchange(DataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

 private:
  // The run's steps and the progress callbacks (run_control.cpp).
  struct RunSteps;
  friend struct RunSteps;

  RunStages* m_pRunStages = &DefaultRunStages();
  bool m_bRunBusy = false;
  bool m_bRebuildingJobs = false;
};
