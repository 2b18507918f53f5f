/*
 * Runs the application's three small dialogs. The About box and the decoder dialog bind their
 * controls, then fill in texts and link URLs once the windows exist. The loading note instead
 * stays up while other code works: it disables its owner and the main window, and m_bShown records
 * that they still have to be enabled again.
 */
#include "app/small_dialogs.h"

#include "app/control_ids.h"
#include "app/dialog_templates.h"
#include "app/link_file.h"
#include "app/settings.h"
#include "platform/skin/skin.h"

void SetUpLink(CUrlLink& link, const char* key) {
  std::string url;
  if (ReadLinkUrl(key, url) == 0) link.SetLinkUrl(url);
  link.SetUnderlineMode(1);
}

namespace {

// A row's index is also the index into m_ProductLinks. DoDataExchange binds by it and OnInitDialog
// sets the URL by it, so both loops and the array size must follow the table's length.
struct ProductLink {
  int id;
  const char* key;
};
// In the order the About box reads them.
constexpr ProductLink kProductLinks[] = {
    {IDC_LINK_PRODUCT3, "Product Clipa"},
    {IDC_LINK_PRODUCT2, "Product Sonora"},
    {IDC_LINK_PRODUCT1, "Product Tessaly"},
};

// The leading space separates this sentence from the reason that MissingDecoderText puts in front
// of it.
constexpr const char* kDecoderPackages =
    " The system's FFmpeg decoder packages (libavcodec) supply the decoders; read more:";

struct MissingDecoder {
  HRESULT result;
  const char* text;
};
constexpr MissingDecoder kMissingDecoders[] = {
    {VFW_S_VIDEO_NOT_RENDERED, "Its video stream has no decoder on this system."},
    {VFW_S_AUDIO_NOT_RENDERED, "Its audio stream has no decoder on this system."},
    {VFW_S_PARTIAL_RENDER, "Some of its audio and video streams have no decoder on this system."},
    {VFW_E_CANNOT_RENDER, "None of its streams has a decoder on this system."},
};

}  // namespace

// ---- CAboutDlg ---------------------------------------------------------------

CAboutDlg::CAboutDlg(Window* parent) : Dialog(AboutDialogTemplate(), parent) {}

void CAboutDlg::DoDataExchange(DataExchange* dx) {
  DDX_Control(dx, IDC_STATIC_VERSION, m_VersionLabel);
  DDX_Control(dx, IDC_LINK_HOMEPAGE, m_HomeLink);
  DDX_Control(dx, IDC_LINK_ORDER, m_OrderLink);
  DDX_Control(dx, IDC_LINK_SUPPORT, m_SupportLink);
  for (int i = 0; i < 3; ++i) DDX_Control(dx, kProductLinks[i].id, m_ProductLinks[i]);
}

BOOL CAboutDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  m_VersionLabel.SetWindowText(VersionCaption);
  SetUpLink(m_HomeLink, "Home page");
  SetUpLink(m_OrderLink, "Order");
  SetUpLink(m_SupportLink, "Support");
  std::string skinPage;
  ReadLinkUrl("Skin magic", skinPage);
  // ExcludeFromSkin takes a window handle, so the links must already be bound to their controls
  // here.
  for (CUrlLink* link : {&m_HomeLink, &m_OrderLink, &m_SupportLink}) ExcludeFromSkin(link->GetSafeHwnd());
  for (int i = 0; i < 3; ++i) SetUpLink(m_ProductLinks[i], kProductLinks[i].key);
  for (CUrlLink& link : m_ProductLinks) ExcludeFromSkin(link.GetSafeHwnd());
  return TRUE;
}

// ---- CDecoderInfoDlg ---------------------------------------------------------

std::string MissingDecoderText(HRESULT renderResult) {
  // A listed result gives its own sentence followed by the package hint. A result outside the
  // table, such as a general failure code, is taken to mean an unusable file and gets the text
  // below without the hint.
  for (const MissingDecoder& m : kMissingDecoders)
    if (m.result == renderResult) return m.text + std::string(kDecoderPackages);
  return "The file is damaged or is not a Windows Media file; the supported formats are listed here:";
}

CDecoderInfoDlg::CDecoderInfoDlg(Window* parent, HRESULT renderResult)
    : Dialog(DecoderInfoTemplate(), parent), renderResult_(renderResult) {}

// The buttons have handlers of their own because OnOK and OnCancel are empty here, which leaves
// these entries to end the dialog. The map is built on the first call and continues into the base
// class's map.
const MessageMap* CDecoderInfoDlg::GetMessageMap() const {
  static const MessageMap map(Dialog::GetMessageMap(), {
                                                           OnCommand(IDC_BTN_DECODER_OK, &CDecoderInfoDlg::OnBtnOk),
                                                           OnCommand(IDC_BTN_DECODER_CANCEL, &CDecoderInfoDlg::OnBtnCancel),
                                                           OnMessage(WM_CLOSE, &CDecoderInfoDlg::OnClose),
                                                       });
  return &map;
}

void CDecoderInfoDlg::DoDataExchange(DataExchange* dx) { DDX_Control(dx, IDC_LINK_DECODER, m_DecoderLink); }

BOOL CDecoderInfoDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  GetDlgItem(IDC_STATIC_DECODER_DETAIL)->SetWindowText(MissingDecoderText(renderResult_));
  SetUpLink(m_DecoderLink, "Download decoder");
  ExcludeFromSkin(m_DecoderLink.GetSafeHwnd());
  return TRUE;
}

LRESULT CDecoderInfoDlg::OnClose(WPARAM, LPARAM) {
  EndDialog(IDCANCEL);
  return 0;
}

// ---- CLoadingDlg -------------------------------------------------------------

CLoadingDlg::CLoadingDlg(Window* parent) : Dialog(LoadingDialogTemplate(), parent) {}

// May be called again while the window exists: the window and the subclassed text are then kept
// and only the owner is updated.
BOOL CLoadingDlg::Create(Window* parent) {
  m_pOwner = parent ? parent->GetTopLevelParent() : nullptr;
  if (!GetSafeHwnd() && !Dialog::Create(m_pOwner)) return FALSE;
  if (!m_Text.GetSafeHwnd()) m_Text.SubclassDlgItem(IDC_STATIC_LOADING, this);
  return GetSafeHwnd() != nullptr;
}

// The owner and the main window can be the same window, which then just gets the same state twice.
void CLoadingDlg::EnableOwners(BOOL enable) {
  if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->EnableWindow(enable);
  if (Window* main = GetMainWindow(); main && main->GetSafeHwnd()) main->EnableWindow(enable);
}

// The note stays hidden while it is centred. The owners are disabled just before m_bShown becomes
// 1, so from then on DestroyWindow knows it has to enable them.
void CLoadingDlg::ShowLoading() {
  Create(GetMainWindow());
  ShowWindow(SW_HIDE);
  m_bShown = 0;
  CenterWindow();
  Invalidate(TRUE);
  EnableOwners(FALSE);
  m_bShown = 1;
  ShowWindow(SW_SHOW);
  m_Text.SetWindowText("Loading media files,please wait...");
  Invalidate(TRUE);
}

// Clearing the flag first keeps DestroyWindow from enabling the owners a second time. They are
// enabled and shown before the note goes, so that one of them can take over the activation.
void CLoadingDlg::HideLoading() {
  m_bShown = 0;
  EnableOwners(TRUE);
  if (Window* main = GetMainWindow(); main && main->GetSafeHwnd()) main->ShowWindow(SW_SHOW);
  if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->ShowWindow(SW_SHOW);
  DestroyWindow();
}

// Covers a note destroyed without HideLoading, which would otherwise leave its owner disabled. The
// text control is released while its window still exists. Returns FALSE when there is no window to
// destroy.
BOOL CLoadingDlg::DestroyWindow() {
  if (m_bShown && m_pOwner) EnableOwners(TRUE);
  m_bShown = 0;
  if (m_Text.GetSafeHwnd()) m_Text.UnsubclassWindow();
  return GetSafeHwnd() ? Dialog::DestroyWindow() : FALSE;
}
