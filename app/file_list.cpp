// The main window's list of source files: adding, describing, thumbnails,
// row drawing, deleting and moving.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/control_ids.h"
#include "app/link_file.h"
#include "app/main_dlg.h"
#include "app/picture_fit.h"
#include "app/small_dialogs.h"
#include "app/time_text.h"
#include "controls/image_object.h"
#include "imaging/image_format.h"
#include "imaging/raster_image.h"
#include "platform/media/playability.h"
#include "platform/skin/skin.h"
#include "platform/sys/file_picker.h"
#include "platform/sys/logging.h"
#include "platform/sys/message_pump.h"
#include "platform/sys/scratch_folder.h"
#include "platform/ui/window_layer.h"

namespace fs = std::filesystem;

namespace {

// The thumbnail's size, and where it sits in the 107 x 82 row frame.
constexpr int kThumbnailWidth = 89;
constexpr int kThumbnailHeight = 68;
constexpr int kRowFrameWidth = 107;
constexpr int kRowFrameHeight = 82;
// Centres the picture in the frame: (107 - 89) / 2 = 9 across, and (82 - 68) / 2 = 7 down. Change
// these offsets together with the sizes above.
constexpr int kThumbnailLeft = 9;
constexpr int kThumbnailTop = 7;
constexpr COLORREF kSelectedRowColour = RGB(187, 190, 215);
constexpr COLORREF kOddRowColour = RGB(242, 242, 245);
constexpr COLORREF kFrameMaskColour = RGB(255, 255, 255);
// The probed size is taken as kilobytes, so 2048 is listed as 2.0M.
constexpr double kKilobytesToMegabytes = 1.0 / 1024;

// The cast drops the fraction, so 59.9 seconds is shown as 59.
std::string TimeText(double seconds) { return FormatDuration(static_cast<int>(seconds)); }

// The row's four lines; they never change after the file is added.
std::string RowText(const VideoItemData& item) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "Dimension:%d x %d   File size:%.1fM   Duration:%s\r\nFrame rate:%.3f   Frames:%.1f\r\n"
                "Start time:%s <-> End time:%s\r\n",
                item.nWidth, item.nHeight, item.dFileSizeMB, TimeText(item.dDuration).c_str(), item.dFrameRate,
                item.dFrameCount, TimeText(item.dStartTime).c_str(), TimeText(item.dEndTime).c_str());
  // The path is joined on as a string, outside the fixed buffer, so a long path is not cut off.
  return text + item.strSourceFile;
}

// The lambda takes an unsigned char because tolower is undefined for the negative values a plain
// char can hold.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

void LogResult(HRESULT hr, const char* call) { LogWarning("HRESULT hr=%d, %s ", hr, call); }

}  // namespace

// Only S_OK counts as playable. The two "not rendered" results are success codes too, so a
// SUCCEEDED test would let through a file that plays without its picture or its sound. Any other
// result first shows the decoder dialog, which blocks until it is closed.
bool isPlayBackAble(const fs::path& path) {
  const HRESULT hr = media::RenderFileResult(path);
  if (hr == S_OK) return true;
  CDecoderInfoDlg(nullptr, hr).DoModal();
  if (hr == VFW_S_VIDEO_NOT_RENDERED) LogWarning("Video Render false in isPlayBackAble");
  if (hr == VFW_S_AUDIO_NOT_RENDERED) LogWarning("Aideo Render false in isPlayBackAble");
  return false;
}

// Must run before InitFileList, which loads the back picture from the path set here and adds it to
// the image list created here. A scratch file that cannot be made is only logged, so the start
// goes on.
void CMainDlg::InitImagePaths() {
  try {
    m_szGrabImagePath = CreateScratchFile("grabImage", ".bmp");
  } catch (const std::exception& e) {
    LogWarning("No scratch file for the thumbnails: %s", e.what());
  }
  m_szBackImagePath = PicturePath("back.bmp");
  m_ImageList = ImageList_Create(kRowFrameWidth, kRowFrameHeight, ILC_COLOR24 | ILC_MASK, 4, 1);
}

void CMainDlg::InitFileList() {
  ExcludeFromSkin(m_OfferLink.GetSafeHwnd());
  SetUpLink(m_OfferLink, "special_offers");

  // Mode 1 is PAL and any other value counts as NTSC, so exactly one of the two buttons is
  // checked.
  CheckDlgButton(IDC_RADIO_PAL, m_nTVMode == 1);
  CheckDlgButton(IDC_RADIO_NTSC, m_nTVMode != 1);
  m_AspectCombo.SetCurSel(m_nAspectRatio);
  CheckDlgButton(IDC_CHECK_BURN, m_nBurnDisc);
  GetDlgItem(IDC_CHECK_DELETETEMP)->ShowWindow(m_nBurnDisc ? SW_SHOW : SW_HIDE);
  CheckDlgButton(IDC_CHECK_DELETETEMP, m_nDeleteTempFiles);
  CheckDlgButton(IDC_CHECK_SHUTDOWN, m_nShutdown);
  GetDlgItem(IDC_EDIT_TEMPFOLDER)->SetWindowText(m_strTempFolder);

  LOGFONT lf;
  lf.lfHeight = 16;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  // The list does not copy a font set with WM_SETFONT, so the handle is kept in a member and must
  // live as long as the list uses it.
  m_ListFont = CreateFontIndirect(&lf);
  m_FileList.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_ListFont), TRUE);

  RasterImage back(kImageBmp);
  HBITMAP frame = LoadImage(kRowFrameWidth, kRowFrameHeight, m_szBackImagePath, back);
  LogWarning("Load back image previewbitmap=%d in OnInitDialog", frame ? 1 : 0);
  // The frame becomes image 0, the index AddVideoItem gives to every row. White pixels in it are
  // masked out and drawn transparent.
  if (frame) ImageList_AddMasked(m_ImageList, frame, kFrameMaskColour);
  m_FileList.SetImageList(m_ImageList, LVSIL_SMALL);
  // The image list holds its own copy of the bitmap, so this handle is no longer needed.
  DeleteObject(frame);

  m_FileList.InsertColumn(0, "", LVCFMT_CENTER, 0);
  RECT client;
  m_FileList.GetClientRect(&client);
  m_FileList.SetColumnWidth(0, client.right - client.left - 10);
  m_FileList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
}

void CMainDlg::OnButtonaddfile() {
  FilePickerRequest request;
  request.open = true;
  request.filter = "WMV;ASF;ASX (*.wmv;*.asf;*.asx)|*.wmv;*.asf;*.asx||";
  request.multipleSelection = true;
  std::vector<std::string> paths;
  const bool chosen = PickFiles(request, paths);
  LogWarning("nRetValue=%d, Add media file in OnButtonaddfile", chosen ? IDOK : IDCANCEL);
  if (!chosen) return;
  m_pLoadingDlg->ShowLoading();
  for (const std::string& path : paths) {
    AddVideoItem(path);
    // Handling messages between files lets the windows repaint during a long import. Other
    // handlers can therefore run while the loop is still under way.
    PumpMessages();
  }
  // The totals are refreshed once, after the last file, and also when some of the files were
  // refused.
  UpdateUsedSpace();
  GetSourceInformation();
  m_pLoadingDlg->HideLoading();
}

// Returns 0 and adds nothing when the file is not playable, otherwise 1. Each file gets one entry
// in m_VideoItems and one list row at the same index; drawing, deleting and moving all rely on the
// two staying in step.
int CMainDlg::AddVideoItem(const std::string& path) {
  if (!isPlayBackAble(path)) return 0;
  BeginWaitCursor();
  // Zeroed first, so a value the probe does not fill in is listed as 0.
  MediaInfoRecord record{};
  m_Converter.ProbeMediaInfo(path, &record);
  EndWaitCursor();

  auto item = std::make_unique<VideoItemData>();
  item->nWidth = record.width;
  item->nHeight = record.height;
  item->dFileSizeMB = record.size * kKilobytesToMegabytes;
  item->dFrameRate = record.frameRate;
  item->strSourceFile = path;
  item->dDuration = record.duration;
  // Derived rather than counted: 25 frames per second over 60 seconds gives 1500.0.
  item->dFrameCount = record.frameRate * record.duration;
  item->dStartTime = record.startTime;
  item->dEndTime = record.startTime + record.duration;

  item->pThumbnail = std::make_shared<CImage>(POINT{0, 0});
  CImage& thumbnail = *item->pThumbnail;
  // The result needs no check here: GrabImage removes the previous picture before it starts, so
  // after a failed grab there is normally nothing to load and the default picture is used instead
  // of the last file's.
  GrabImage(path);
  if (!thumbnail.LoadByExtension(m_szGrabImagePath.string())) {
    LogWarning("Load grab image %s false!", path.c_str());
    thumbnail.LoadByExtension(PicturePath("DefaulImage.bmp").string());
    LogWarning("Load default small preview image");
  }
  // Mostly for the default picture, as a grabbed one is requested at this size already.
  if (thumbnail.HasPicture() && (thumbnail.Width() != kThumbnailWidth || thumbnail.Height() != kThumbnailHeight))
    thumbnail.Rescale(kThumbnailWidth, kThumbnailHeight, 0);

  // The text has to be made before the move below, which leaves item null.
  const std::string text = RowText(*item);
  m_VideoItems.push_back(std::move(item));
  m_FileList.InsertItem(LVIF_TEXT | LVIF_IMAGE, m_FileList.GetItemCount(), text, 0, 0, 0, 0);
  return 1;
}

// Writes a picture of the file's first video stream to m_szGrabImagePath; 1 when that worked, 0
// otherwise. The steps before it only log their results and go on. The path is taken by value
// because it is lowered further down.
int CMainDlg::GrabImage(std::string path) {
  MediaDet detector;
  LogResult(S_OK, "Create m_pMediaDetGrab object in GrabImage.");
  LogResult(detector.put_Filename(path), "Set grab filename for m_pMediaDetGrab object in GrabImage.");
  std::error_code ec;
  fs::remove(m_szGrabImagePath, ec);
  LONG streams = 0;
  LogWarning("HRESULT hr=%d, %s", detector.get_OutputStreams(&streams), "Get media stream count in GrabImage.");
  for (LONG i = 0; i < streams; ++i) {
    LogWarning("HRESULT hr=%d, %s", detector.put_CurrentStream(i), "Set current stream in GrabImage.");
    GUID major;
    LogWarning("HRESULT hr=%d, %s", detector.get_StreamType(&major), "Get the type of current stream in GrabImage.");
    if (!(major == MEDIATYPE_Video)) continue;
    AM_MEDIA_TYPE type;
    LogWarning("HRESULT hr=%d, Get the media type of current stream in GrabImage.", detector.get_StreamMediaType(&type));
    double length = 0;
    LogResult(detector.get_StreamLength(&length), "Get the length of current stream in");
    // A tenth of the way in: a 50 second stream is grabbed at 5.0 seconds.
    double grabTime = length * 0.1;
    // Lowered only now, after the detector has been given the path in its real case, so that "WMV"
    // matches the tests below as well.
    path = Lowered(path);
    if (type.subtype == MEDIASUBTYPE_Asf || path.find("asf") != std::string::npos ||
        path.find("wmv") != std::string::npos)
      grabTime = 0;
    const HRESULT hr = detector.WriteBitmapBits(grabTime, kThumbnailWidth, kThumbnailHeight, m_szGrabImagePath);
    LogResult(hr, "WriteBitmapBits in GrabImage.");
    return hr == S_OK ? 1 : 0;
  }
  MessageBox(path + " is not a video media file.");
  return 0;
}

// Paints each row itself: frame, thumbnail, background, text and focus rectangle. The closing
// CDRF_SKIPDEFAULT keeps the control from painting its own version over it.
void CMainDlg::OnCustomdrawList(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  // The control sends the per-row notifications handled below only if this first stage asks for
  // them.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return;

  const int nItem = static_cast<int>(draw->nmcd.dwItemSpec);
  LogWarning("VideoItemData index nItem=%d in OnCustomdrawList", nItem);
  HDC hdc = draw->nmcd.hdc;
  Window* focusWindow = GetFocus();
  const bool focus = focusWindow && focusWindow->GetSafeHwnd() == m_FileList.GetSafeHwnd();
  LVITEM item;
  item.mask = LVIF_IMAGE | LVIF_STATE;
  item.iItem = nItem;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  m_FileList.GetItem(&item);
  const bool selected = item.state & LVIS_SELECTED, focused = item.state & LVIS_FOCUSED;

  RECT icon;
  m_FileList.GetItemRect(nItem, &icon, LVIR_ICON);
  // The frame goes first, since the thumbnail is painted on top of it.
  ImageList_Draw(m_ImageList, item.iImage, hdc, icon.left, icon.top, ILD_TRANSPARENT);
  // A row without an entry or a thumbnail still gets its frame and text.
  if (nItem < static_cast<int>(m_VideoItems.size()) && m_VideoItems[nItem]->pThumbnail) {
    RasterImage& thumbnail = *m_VideoItems[nItem]->pThumbnail;
    if (thumbnail.HasPicture())
      thumbnail.PaintToDC(hdc, icon.left + kThumbnailLeft, icon.top + kThumbnailTop, thumbnail.Width(),
                          thumbnail.Height());
  }

  RECT label;
  m_FileList.GetItemRect(nItem, &label, LVIR_LABEL);
  COLORREF text = GetSysColor(COLOR_BTNTEXT);
  COLORREF background = nItem % 2 ? kOddRowColour : GetSysColor(COLOR_WINDOW);
  // A selected row has the strong colour only while the list has the focus; otherwise it turns to
  // the button face colour, which also replaces the odd-row stripe.
  if (selected && focus) {
    text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    background = kSelectedRowColour;
  } else if (selected) {
    background = GetSysColor(COLOR_BTNFACE);
  }
  FillSolidRect(hdc, &label, background);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, text);
  const std::string rowText = m_FileList.GetItemText(nItem);
  RECT textBox{label.left + 13, label.top + 1, label.right, label.bottom};
  DrawText(hdc, rowText.c_str(), -1, &textBox, DT_WORDBREAK | DT_VCENTER);
  if (focus && focused) DrawFocusRect(hdc, &label);
  *result = CDRF_SKIPDEFAULT;
}

void CMainDlg::OnBtnDelete() {
  // Counted before the deletion, so n == 1 below means that the list is now empty.
  const int n = m_FileList.GetItemCount();
  const int i = m_FileList.GetSelectedItem();
  if (i < 0) return;
  m_FileList.DeleteItem(i);
  // Same index as the deleted row, which keeps the entries and the rows in step.
  m_VideoItems.erase(m_VideoItems.begin() + i);
  UpdateUsedSpace();
  GetSourceInformation();
  if (n == 1) ReleasePreview();
  if (m_PreviewStatus == 1 || m_PreviewStatus == 2) {
    if (i == m_nPreviewItem) {
      ReleasePreview();
    } else if (i < m_nPreviewItem) {
      // The previewed file has moved up one row: with row 3 in preview, deleting row 1 makes it
      // row 2.
      --m_nPreviewItem;
    }
  }
  Invalidate(FALSE);
}

// Exchanges two files, where i is the selected row and j its new place. Only the texts are swapped
// in the control: every row uses the same frame image, and the thumbnails are drawn from
// m_VideoItems.
void CMainDlg::SwapItems(int i, int j) {
  std::swap(m_VideoItems[i], m_VideoItems[j]);
  const std::string first = m_FileList.GetItemText(i), second = m_FileList.GetItemText(j);
  m_FileList.SetItemText(i, 0, second);
  m_FileList.SetItemText(j, 0, first);
  // The selection goes along with the moved file.
  m_FileList.SetItemState(j, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // The preview belongs to a file and not to a row, so its index follows whichever of the two
  // files is being shown.
  if (m_PreviewStatus == 1 || m_PreviewStatus == 2) {
    if (m_nPreviewItem == i) {
      m_nPreviewItem = j;
    } else if (m_nPreviewItem == j) {
      m_nPreviewItem = i;
    }
  }
  GetSourceInformation();
  Invalidate(FALSE);
}

void CMainDlg::OnBtnMoveUp() {
  const int i = m_FileList.GetSelectedItem();
  // i <= 0 covers both no selection, which is negative, and the top row, which cannot go higher.
  if (m_FileList.GetItemCount() == 0 || i <= 0) return;
  SwapItems(i, i - 1);
}

void CMainDlg::OnBtnMoveDown() {
  const int i = m_FileList.GetSelectedItem();
  // With three rows, row 2 is the last: 2 + 1 >= 3, so it stays.
  if (m_FileList.GetItemCount() == 0 || i < 0 || i + 1 >= m_FileList.GetItemCount()) return;
  SwapItems(i, i + 1);
}
