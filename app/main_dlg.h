// The main window: the file list, the preview, the output settings and the
// run behind "Start now". The window's face (template, initialisation,
// message map, list, preview) and the run (job table, stages, settings,
// housekeeping) live in files of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/convert_job.h"
#include "app/converter.h"
#include "app/run_stages.h"
#include "app/video_item.h"
#include "controls/owner_draw_button.h"
#include "controls/url_link.h"
#include "platform/gdi/gdi.h"
#include "platform/media/filter_graph.h"
#include "platform/media/media_detector.h"
#include "platform/sys/progress_info.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CLoadingDlg;
class CPowerSaveGuard;

// What one DVD holds, in MB: the used-space gauge's full scale.
constexpr int kDvdCapacityMB = 4482;

// The private message the preview graph posts for its events.
constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
// The id of the preview's position timer.
constexpr UINT_PTR kPositionTimer = 55;

// Whether the media layer renders the file completely; otherwise the
// decoder-information dialog has been shown.
bool isPlayBackAble(const std::filesystem::path& path);

class CMainDlg : public Dialog {
 public:
  // The main window from its template (102).
  explicit CMainDlg(Window* parent = nullptr);
  ~CMainDlg() override;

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
  // Stores the settings, with the working folder as typed in its edit.
  void SaveSettings();
  // The edit's working folder with its final '/' (empty when the edit is);
  // the current folder when there is no edit.
  std::string TypedWorkingFolder() const;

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

  // --- the preview -----------------------------------------------------------
  void ReleasePreview();

  // ---- the file list
  void InitImagePaths();
  void InitFileList();
  void OnButtonaddfile();
  int AddVideoItem(const std::string& path);
  int GrabImage(std::string path);
  void OnCustomdrawList(NMHDR* header, LRESULT* result);
  void OnBtnDelete();
  void OnBtnMoveUp();
  void OnBtnMoveDown();

  // ---- the preview
  void PreparePreview();
  void OnBtnPlayPreview();
  void OnBtnPausePreview();
  void OnBtnStopPreview();
  void StartPreview();
  void StopPreview();
  void PausePreview();
  void StartPositionTimer();
  void StopPositionTimer();
  void InitSeekBar();
  void ReadMediaPosition();
  void UpdatePosition(REFERENCE_TIME t);
  void HandleTrackbar(int scrollCode);
  LRESULT OnGraphNotify();
  void CenterVideo();
  void DrawPreviewScreenBackground();

  // ---- links and small dialogs
  void OnBtnHome();
  void OpenOrderLink();
  void OnBtnHelp();
  void OnBtnAbout();

  // ---- the output settings
  void OnRadioPal();
  void OnRadioNtsc();
  void OnSelchangeComboAspect();
  void OnBtnSelectTempFolder();
  void OnSelchangeComboRecorder();
  void OnChangeEditLabel();
  void OnCheckDeleteTemp();
  void OnCheckBurn();
  void OnCheckShutdown();
  void OnCheckLetterbox();

  void SetupButtons();
  void CheckDlgButton(int id, int check);
  bool IsDlgButtonChecked(int id) const;

  // --- members the run reads or writes -----------------------------------------
  bool m_bConverting = false;
  std::vector<ConvertJob> m_pJobs;
  int JobCount() const { return static_cast<int>(m_pJobs.size()); }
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

  // ---- controls
  ListView m_FileList;
  StaticText m_UsedSpaceText;
  ProgressBar m_UsedSpaceGauge;
  StaticText m_Screen;
  StaticText m_PositionText;
  Slider m_Slider;
  COwnerDrawButton m_BtnAdd, m_BtnDelete, m_BtnMoveUp, m_BtnMoveDown;
  COwnerDrawButton m_BtnPlay, m_BtnStop;
  COwnerDrawButton m_BtnAbout, m_BtnHelp, m_BtnHome, m_BtnOrder;
  COwnerDrawButton m_BtnStart, m_BtnSelectTempFolder;
  ComboBox m_AspectCombo;
  ComboBox m_RecorderCombo;
  CUrlLink m_OfferLink;
  HICON m_hIcon = nullptr;

  CPowerSaveGuard* m_pPowerSaveGuard = nullptr;
  CLoadingDlg* m_pLoadingDlg = nullptr;

  // ---- the list's thumbnails and pictures
  HIMAGELIST m_ImageList = nullptr;
  std::filesystem::path m_szGrabImagePath;
  std::filesystem::path m_szBackImagePath;
  HFONT m_ListFont = nullptr;

  // ---- the preview
  std::unique_ptr<FilterGraph> m_pGBPreview;
  std::unique_ptr<MediaDet> m_pMDPreview;
  std::string m_strPreviewFile;
  std::filesystem::path m_szPauseImagePath;
  int m_nPreviewItem = -1;
  int m_PreviewStatus = 0;  // 0 stopped, 1 paused, 2 playing
  int m_bPreviewHasVideo = 0, m_nPreviewWidth = 0, m_nPreviewHeight = 0;
  REFERENCE_TIME m_rtDuration = 0;
  BYTE m_bCanSeek = 0;
  UINT_PTR m_nPositionTimer = 0;
  HDC m_hScreenDC = nullptr;
  HBITMAP m_hScreenBitmap = nullptr;

 protected:
  void DoDataExchange(DataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

 private:
  LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
  LRESULT OnQueryDragIcon(WPARAM wParam, LPARAM lParam);
  LRESULT OnClose(WPARAM wParam, LPARAM lParam);
  LRESULT OnTimer(WPARAM wParam, LPARAM lParam);

  void SetPlayLook(bool pause);
  void TakePausedFrameSnapshot();
  bool ShowPictureInScreen(const std::filesystem::path& picture);
  void SwapItems(int i, int j);
  void RemoveScratchFiles();

  // The run's steps and the progress callbacks (run_control.cpp).
  struct RunSteps;
  friend struct RunSteps;

  RunStages* m_pRunStages = &DefaultRunStages();
  bool m_bRunBusy = false;
  bool m_bRebuildingJobs = false;
};
