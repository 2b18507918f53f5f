// The preview pane: one list entry played through the media layer's graph,
// with its seek bar, position read-out and the picture shown while paused or
// stopped.
#include <chrono>
#include <thread>

#include "app/control_ids.h"
#include "app/link_file.h"
#include "app/main_dlg.h"
#include "app/preview_pins.h"
#include "app/time_text.h"
#include "platform/gdi/picture_files.h"
#include "platform/sys/logging.h"
#include "platform/sys/message_box.h"
#include "platform/sys/scratch_folder.h"

namespace fs = std::filesystem;

// The state of a slider drag: the first scroll message pauses the graph and
// keeps its state, TB_ENDTRACK puts that state back.
int g_bSeekStart = 1;
OAFilterState g_SavedGraphState = State_Stopped;

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr UINT kPositionPeriodMs = 100;

// Logs successes as well as failures. Callers pass the graph call itself as the argument, so
// deleting a Logged line would also delete the work it does.
void Logged(HRESULT hr, const char* call) { LogWarning("HRESULT hr=%d, %s ", hr, call); }
void LoggedPlain(HRESULT hr, const char* call) { LogWarning("HRESULT hr=%d, %s", hr, call); }

}  // namespace

// Builds a fresh graph and frame reader for the selected entry, or the first when none is
// selected. The old preview is released first, since its video window still belongs to the pane.
// With an empty list it returns with m_pGBPreview null, which the other preview methods test for.
void CMainDlg::PreparePreview() {
  ReleasePreview();
  int item = m_FileList.GetSelectedItem();
  if (item < 0) {
    if (m_FileList.GetItemCount() == 0) {
      m_nPreviewItem = -1;
      return;
    }
    item = 0;
    m_FileList.SetHotItem(-1);
  }
  m_nPreviewItem = item;
  m_strPreviewFile = m_VideoItems[item]->strSourceFile;
  LogWarning("Current preview item %d", item);

  m_pGBPreview = std::make_unique<FilterGraph>();
  Logged(S_OK, "CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC, IID_IGraphBuilder, (void **)&m_pGBPreview) ) in PreparePreview");
  FilterGraph& graph = *m_pGBPreview;
  const HRESULT rendered = graph.RenderFile(m_strPreviewFile);
  if (rendered == VFW_S_VIDEO_NOT_RENDERED) MessageBox("Can't play this file. Please install appropriate decoder.");
  Logged(rendered, "m_pGBPreview->RenderFile((CComBSTR )m_strPreviewFile, NULL) in PreparePreview");

  m_pMDPreview = std::make_unique<MediaDet>();
  Logged(m_pMDPreview->put_Filename(m_strPreviewFile), "m_pMDPreview->put_Filename(CComBSTR(m_strPreviewFile))");
  double frameRate = 0, duration = 0;
  int hasAudio = 0, bitRate = 0;
  Logged(m_Converter.GetFileInfo(m_strPreviewFile, &frameRate, &duration, &m_bPreviewHasVideo, &hasAudio,
                                 &m_nPreviewWidth, &m_nPreviewHeight, &bitRate),
         "GetFileInfo in PreparePreview");

  // A file without video has no video window to drain messages from; it
  // still gets its events and the seek test, so that its end stops it.
  const HRESULT drained = graph.put_MessageDrain(GetSafeHwnd());
  Logged(drained, "m_pVWPreview->put_MessageDrain((OAHWND) m_hWnd) in PreparePreview");
  if (FAILED(drained) && m_bPreviewHasVideo) return;
  Logged(graph.SetNotifyWindow(GetSafeHwnd(), WM_GRAPHNOTIFY, 0),
         "m_pMEPreview->SetNotifyWindow((OAHWND)m_hWnd, WM_GRAPHNOTIFY, 0) in PreparePreview");

  if (m_bPreviewHasVideo) {
    // Hidden while it turns from a window of its own into a child of the pane, and shown again
    // once CenterVideo has placed it.
    Logged(graph.put_Visible(OAFALSE), "m_pVWPreview->put_Visible(OAFALSE) in PreparePreview");
    Logged(graph.put_WindowStyle(WS_CHILD), "m_pVWPreview->put_WindowStyle(WS_CHILD) in PreparePreview");
    Logged(graph.put_Owner(m_Screen.GetSafeHwnd()), "m_pVWPreview->put_Owner((OAHWND) m_Screen.GetSafeHwnd()) in PreparePreview");
    CenterVideo();
    Logged(graph.put_Visible(OATRUE), "m_pVWPreview->put_Visible(OATRUE) in PreparePreview");
    Logged(graph.SetWindowForeground(-1), "m_pVWPreview->SetWindowForeground(-1) in PreparePreview");
  }

  DWORD capabilities = AM_SEEKING_CanSeekAbsolute;
  // CheckCapabilities answers S_FALSE, also a success code, when only part of the request is met,
  // so the test is for S_OK exactly.
  m_bCanSeek = graph.CheckCapabilities(&capabilities) == S_OK;
  m_Slider.EnableWindow(m_bCanSeek);
  if (!m_bCanSeek) m_PositionText.SetWindowText("Can't be seeked!");
}

// The video fills the pane's whole client area, whatever its proportions; the position counts from
// the owner's client corner, so left and top are 0.
void CMainDlg::CenterVideo() {
  if (!m_pGBPreview) return;
  RECT rc;
  m_Screen.GetClientRect(&rc);
  LoggedPlain(m_pGBPreview->SetWindowPosition(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top),
              "m_pVWPreview->SetWindowPosition(rc.left, rc.top, width, height) in CenterVideo");
}

// One button for three states: stopped builds and starts a preview, playing pauses it and paused
// resumes it, the last two through OnBtnPausePreview.
void CMainDlg::OnBtnPlayPreview() {
  if (m_PreviewStatus != 0) {
    OnBtnPausePreview();
    return;
  }
  if (m_FileList.GetSelectedItem() < 0) return;
  PreparePreview();
  InitSeekBar();
  if (m_PreviewStatus == 2) {
    StartPreview();
  } else {
    StopPreview();
  }
  LogWarning("Click preview play button in OnBtnPlayPreview");
  StartPreview();
  StartPositionTimer();
  SetPlayLook(true);
  // An open output pin means a stream found no decoder. The status is already 2 here, so
  // ReleasePreview goes through OnBtnStopPreview, which ends the timer and restores the Play face.
  if (m_pGBPreview && FindUnconnectedOutputPin(*m_pGBPreview)) {
    ReleasePreview();
    MessageBox("No appropriate decoder to play " + m_strPreviewFile + "!");
  }
}

void CMainDlg::StartPreview() {
  if (!m_pGBPreview) return;
  Logged(m_pGBPreview->Run(), "m_pMCPreview->Run() in StartPreview");
  m_PreviewStatus = 2;
}

void CMainDlg::StopPreview() {
  if (!m_pGBPreview || m_PreviewStatus == 0) return;
  Logged(m_pGBPreview->Stop(), "m_pMCPreview->Stop() in StopPreview");
  m_PreviewStatus = 0;
}

void CMainDlg::PausePreview() {
  if (!m_pGBPreview || m_PreviewStatus != 2) return;
  Logged(m_pGBPreview->Pause(), "m_pMCPreview->Pause() in PausePreview");
  m_PreviewStatus = 1;
}

void CMainDlg::StartPositionTimer() {
  StopPositionTimer();
  m_nPositionTimer = SetTimer(kPositionTimer, kPositionPeriodMs);
}

void CMainDlg::StopPositionTimer() {
  if (m_nPositionTimer) KillTimer(m_nPositionTimer);
  m_nPositionTimer = 0;
}

// The position timer moves the slider and the read-out while the preview plays.
LRESULT CMainDlg::OnTimer(WPARAM wParam, LPARAM) {
  // KillTimer does not remove a WM_TIMER already queued, so a late tick after a pause or stop is
  // dropped by the status test.
  if (wParam == kPositionTimer && m_PreviewStatus == 2) ReadMediaPosition();
  return 0;
}

void CMainDlg::InitSeekBar() {
  m_Slider.SetPos(0);
  m_PositionText.SetWindowText("Position:00:00:00");
  m_rtDuration = 0;
  // GetDuration stands before m_bCanSeek so that the duration is read even when the file cannot be
  // seeked; ReadMediaPosition needs it to notice the end. The 0 set beforehand covers a missing
  // graph or duration, as ReadMediaPosition does not divide by 0.
  const bool seekable = m_pGBPreview && SUCCEEDED(m_pGBPreview->GetDuration(&m_rtDuration)) && m_bCanSeek;
  m_Slider.EnableWindow(seekable);
  if (!seekable) m_PositionText.SetWindowText("Can't be seeked!");
}

void CMainDlg::SetPlayLook(bool pause) {
  const int bitmap = pause ? IDB_PAUSE : IDB_PLAY;
  m_BtnPlay.SetStateBitmaps(bitmap, kMagenta, bitmap, kMagenta, bitmap, kMagenta);
  m_BtnPlay.SetHintText(pause ? "Pause" : "Play", TRUE);
}

void CMainDlg::OnBtnPausePreview() {
  LogWarning("m_PreviewStatus=%d, Click preview pause button in OnBtnPausePreview", m_PreviewStatus);
  if (m_PreviewStatus == 1) {
    StartPreview();
    StartPositionTimer();
    SetPlayLook(true);
    return;
  }
  StopPositionTimer();
  PausePreview();
  // The read-out follows the timer's ticks; paused, it shows where it stopped.
  UpdatePosition(0);
  SetPlayLook(false);
  TakePausedFrameSnapshot();
}

// One scratch file is created at the first snapshot, reused for later ones and removed by the
// destructor. Failing to create it only skips the picture; the preview stays paused.
void CMainDlg::TakePausedFrameSnapshot() {
  if (!m_pGBPreview || !m_pMDPreview) return;
  if (m_szPauseImagePath.empty()) {
    try {
      m_szPauseImagePath = CreateScratchFile("pause", ".bmp");
    } catch (const std::exception& e) {
      LogWarning("No scratch file for the paused frame: %s", e.what());
      return;
    }
  }
  std::error_code ec;
  // Without this a failed write would leave the previous frame to be shown as the current one.
  fs::remove(m_szPauseImagePath, ec);
  REFERENCE_TIME now = 0;
  Logged(m_pGBPreview->GetCurrentPosition(&now), "m_pMSPreview->GetCurrentPosition(&rtNow) in OnBtnPausePreview");
  // Graph times count units of 100 ns and the frame reader wants seconds: 25,000,000 gives 2.5.
  Logged(m_pMDPreview->WriteBitmapBits(static_cast<double>(now) * 1e-7, m_nPreviewWidth, m_nPreviewHeight,
                                       m_szPauseImagePath),
         "m_pMDPreview->WriteBitmapBits((double)rtNow, width, height, str) in OnBtnPausePreview");
  ShowPictureInScreen(m_szPauseImagePath);
}

// Stretches the picture to the pane's size in an off-screen bitmap that OnPaint copies from. An
// unreadable file returns before anything is freed, so the previous picture stays.
bool CMainDlg::ShowPictureInScreen(const fs::path& picture) {
  HBITMAP source = ReadBitmapFile(picture);
  if (!source) return false;
  RECT pane;
  m_Screen.GetClientRect(&pane);
  const int width = pane.right - pane.left, height = pane.bottom - pane.top;
  if (m_hScreenDC) DeleteDC(m_hScreenDC);
  if (m_hScreenBitmap) DeleteObject(m_hScreenBitmap);
  HDC paneDC = GetDC(m_Screen.GetSafeHwnd());
  // Made from the pane's DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // that would lose the colours.
  m_hScreenBitmap = CreateCompatibleBitmap(paneDC, width, height);
  m_hScreenDC = CreateCompatibleDC(paneDC);
  ReleaseDC(m_Screen.GetSafeHwnd(), paneDC);
  SelectObject(m_hScreenDC, m_hScreenBitmap);

  BITMAP facts{};
  GetObject(source, sizeof facts, &facts);
  HDC sourceDC = CreateCompatibleDC(m_hScreenDC);
  HGDIOBJ previous = SelectObject(sourceDC, source);
  SetStretchBltMode(m_hScreenDC, HALFTONE);
  StretchBlt(m_hScreenDC, 0, 0, width, height, sourceDC, 0, 0, facts.bmWidth, facts.bmHeight, SRCCOPY);
  SelectObject(sourceDC, previous);
  DeleteDC(sourceDC);
  DeleteObject(source);
  m_Screen.Invalidate(FALSE);
  return true;
}

// Serves more than the button: OnGraphNotify calls it at EC_COMPLETE, and ReleasePreview before it
// lets go of the graph. It does not return early on status 0, because ReadMediaPosition may
// already have stopped the graph at the end and the button and pane still need resetting.
void CMainDlg::OnBtnStopPreview() {
  if (!m_pGBPreview) return;
  StopPositionTimer();
  StopPreview();
  m_nPreviewItem = -1;
  OAFilterState state;
  // Waits up to 500 ms for the stop to take effect before the position is changed.
  LoggedPlain(m_pGBPreview->GetState(500, &state), "m_pMCPreview->GetState(500, &fs) in OnBtnStopPreview");
  REFERENCE_TIME start = 0;
  LoggedPlain(m_pGBPreview->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              "m_pMSPreview->SetPositions(&pos, AM_SEEKING_AbsolutePositioning ,\t\t\t\t\t\t\t\t\t\t\tNULL, "
              "AM_SEEKING_NoPositioning) in OnBtnStopPreview");
  // Cues the new position by pausing until data has arrived and then stopping, so the graph stands
  // at the start.
  LoggedPlain(m_pGBPreview->StopWhenReady(), "m_pMCPreview->StopWhenReady() in OnBtnStopPreview");
  // The pane shows its background picture while stopped, not the cued frame.
  m_pGBPreview->put_Visible(OAFALSE);
  ReadMediaPosition();
  SetPlayLook(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  DrawPreviewScreenBackground();
  Invalidate(FALSE);
}

void CMainDlg::ReadMediaPosition() {
  if (!m_pGBPreview) return;
  REFERENCE_TIME now = 0;
  Logged(m_pGBPreview->GetCurrentPosition(&now), "m_pMSPreview->GetCurrentPosition(&rtNow) in ReadMediaPosition");
  // Multiplied before dividing, in whole numbers: 150,000,000 of 600,000,000 gives 25, where
  // dividing first would give 0.
  m_Slider.SetPos(m_rtDuration ? static_cast<int>(now * 100 / m_rtDuration) : 0);
  if (now != m_rtDuration) {
    UpdatePosition(now);
    return;
  }
  StopPositionTimer();
  StopPreview();
  REFERENCE_TIME start = 0;
  Logged(m_pGBPreview->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
         "m_pMSPreview->SetPositions(&pos, AM_SEEKING_AbsolutePositioning , \t\t\t\tNULL, AM_SEEKING_NoPositioning) "
         "in ReadMediaPosition");
  Logged(m_pGBPreview->StopWhenReady(), "m_pMCPreview->StopWhenReady() in ReadMediaPosition");
  m_Slider.SetPos(0);
  UpdatePosition(0);
}

void CMainDlg::UpdatePosition(REFERENCE_TIME t) {
  if (!m_pGBPreview) return;
  // 0 stands for the graph's current position, which callers use after a pause or a rewind. The
  // text is cut to whole seconds, so 2.9 seconds reads as 2.
  if (t == 0) {
    const HRESULT hr = m_pGBPreview->GetCurrentPosition(&t);
    Logged(hr, "m_pMSPreview->GetCurrentPosition(&rtNow) in UpdatePosition");
    if (FAILED(hr)) return;
  }
  m_PositionText.SetWindowText("Position:" + FormatDuration(static_cast<int>(t / kUnitsPerSecond)));
}

// A drag sends many scroll messages. The first saves the graph state and pauses, each one seeks,
// and TB_ENDTRACK restores the state; a graph that was paused before needs no call. With a length
// of 600,000,000 units, slider position 30 seeks to 180,000,000, or 18 seconds.
void CMainDlg::HandleTrackbar(int scrollCode) {
  if (!m_pGBPreview) return;
  const int p = m_Slider.GetPos();
  if (g_bSeekStart) {
    m_pGBPreview->GetState(10, &g_SavedGraphState);
    g_bSeekStart = 0;
    // Paused directly and not through PausePreview, so m_PreviewStatus keeps the user's own
    // choice; the last line relies on it to renew the still picture only for a preview the user
    // had paused.
    m_pGBPreview->Pause();
  }
  REFERENCE_TIME t = m_rtDuration * p / 100;
  Logged(m_pGBPreview->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
         "m_pMSPreview->SetPositions(&rtNew, AM_SEEKING_AbsolutePositioning,\t\t\t\t\t\t\t\t\t\t\t\t\tNULL,   "
         "AM_SEEKING_NoPositioning)) in HandleTrackbar");
  if (scrollCode == TB_ENDTRACK) {
    if (g_SavedGraphState == State_Stopped) m_pGBPreview->Stop();
    if (g_SavedGraphState == State_Running) m_pGBPreview->Run();
    g_bSeekStart = 1;
  }
  UpdatePosition(t);
  if (m_PreviewStatus == 1) TakePausedFrameSnapshot();
}

LRESULT CMainDlg::OnGraphNotify() {
  if (!m_pGBPreview) return 0;
  LRESULT result = 0;
  LONG code;
  LONG_PTR first, second;
  // One posted message can stand for several events, so the queue is emptied; the 0 means not to
  // wait. The graph is tested again in case handling an event has released it.
  while (m_pGBPreview && SUCCEEDED(m_pGBPreview->GetEvent(&code, &first, &second, 0))) {
    if (code == EC_COMPLETE) OnBtnStopPreview();
    if (m_pGBPreview) result = m_pGBPreview->FreeEventParams(code, first, second);
  }
  return result;
}

// The order is fixed: stop while the graph exists, end its notifications, then hide the video
// window and detach it from the pane before the graph is destroyed. Afterwards both pointers are
// null, and a second call finds nothing to do.
void CMainDlg::ReleasePreview() {
  if (m_PreviewStatus != 0) OnBtnStopPreview();
  if (m_pGBPreview) {
    m_pGBPreview->SetNotifyWindow(nullptr, 0, 0);
    m_pGBPreview->put_Visible(OAFALSE);
    m_pGBPreview->put_Owner(nullptr);
  }
  m_pGBPreview.reset();
  m_pMDPreview.reset();
}

void CMainDlg::DrawPreviewScreenBackground() {
  const fs::path background = PicturePath("ScreenBackground.bmp");
  const bool loaded = ShowPictureInScreen(background);
  LogWarning("hr=%d load screen background bmp in DrawPreviewScreenBackground!", loaded ? S_OK : E_FAIL);
}

LRESULT CMainDlg::OnPaint(WPARAM, LPARAM) {
  if (IsIconic()) return Default();
  // While playing, the video window paints itself and the stored picture must not cover it.
  if (m_PreviewStatus != 2 && m_hScreenDC) {
    RECT pane;
    m_Screen.GetClientRect(&pane);
    HDC paneDC = GetDC(m_Screen.GetSafeHwnd());
    BitBlt(paneDC, 0, 0, pane.right - pane.left, pane.bottom - pane.top, m_hScreenDC, 0, 0, SRCCOPY);
    ReleaseDC(m_Screen.GetSafeHwnd(), paneDC);
  }
  return Default();
}

LRESULT CMainDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }
