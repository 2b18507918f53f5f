// The main window: the list of source files with their thumbnails and facts,
// the preview pane, the output settings and the Start button.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/video_item.h"
#include "controls/owner_draw_button.h"
#include "controls/url_link.h"
#include "platform/gdi/gdi.h"
#include "platform/media/filter_graph.h"
#include "platform/media/media_detector.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CLoadingDlg;
class CPowerSaveGuard;

// The private message the preview graph posts for its events.
constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
// The id of the preview's position timer.
constexpr UINT_PTR kPositionTimer = 55;

// Whether the media layer renders the file completely; otherwise the
// decoder-information dialog has been shown.
bool isPlayBackAble(const std::filesystem::path& path);

class CMainDlg : public Dialog {
 public:
  explicit CMainDlg(Window* parent = nullptr);
  ~CMainDlg() override;

  BOOL DestroyWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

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
  void ReleasePreview();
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
  std::string m_strDiscLabel;
  HICON m_hIcon = nullptr;

  CPowerSaveGuard* m_pPowerSaveGuard = nullptr;
  CLoadingDlg* m_pLoadingDlg = nullptr;

  // ---- the list's records, thumbnails and pictures
  std::vector<std::unique_ptr<VideoItemData>> m_VideoItems;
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
};
