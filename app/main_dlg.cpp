// The main window: its construction, controls, message routing, output
// settings, button faces and destruction.
#include "app/main_dlg.h"

#include <system_error>

#include "app/control_ids.h"
#include "app/dialog_templates.h"
#include "app/power_save_guard.h"
#include "app/progress_dlg.h"
#include "app/small_dialogs.h"
#include "burning/recorders.h"
#include "platform/gdi/resources.h"
#include "platform/skin/skin.h"
#include "platform/sys/file_picker.h"
#include "platform/sys/string_resources.h"

namespace fs = std::filesystem;

namespace {

constexpr COLORREF kBlueKey = RGB(0, 0, 255);
constexpr COLORREF kMagentaKey = RGB(255, 0, 255);
constexpr int kDiscLabelLimit = 32;

// How SetupButtons gives each owner-drawn button its face.
struct ButtonFace {
  COwnerDrawButton CMainDlg::*button;
  int icon;        // an icon face, else the three state bitmaps
  int bitmaps[3];  // hover, rest, pressed
  COLORREF key;    // the bitmaps' transparent colour
  const char* hint;
  bool border;
};

// An entry with a zero icon must fill all three bitmaps, repeating one when the look does not
// change with the state, as Play and Stop do.
constexpr ButtonFace kButtonFaces[] = {
    {&CMainDlg::m_BtnAdd, IDI_ADDFILE, {}, 0, "Add Video files", true},
    {&CMainDlg::m_BtnDelete, IDI_DELETE, {}, 0, "Delete", true},
    {&CMainDlg::m_BtnMoveUp, IDI_MOVEUP, {}, 0, "Move Up", true},
    {&CMainDlg::m_BtnMoveDown, IDI_MOVEDOWN, {}, 0, "Move Down", true},
    {&CMainDlg::m_BtnAbout, 0, {IDB_ABOUT_HOVER, IDB_ABOUT_REST, IDB_ABOUT_PRESSED}, kBlueKey, "About", false},
    {&CMainDlg::m_BtnHelp, 0, {IDB_HELP_HOVER, IDB_HELP_REST, IDB_HELP_PRESSED}, kBlueKey, "Help", false},
    {&CMainDlg::m_BtnHome, 0, {IDB_HOME_HOVER, IDB_HOME_REST, IDB_HOME_PRESSED}, kBlueKey, "Home", false},
    {&CMainDlg::m_BtnOrder, 0, {IDB_ORDER_HOVER, IDB_ORDER_REST, IDB_ORDER_PRESSED}, kBlueKey, "Buy now", false},
    {&CMainDlg::m_BtnPlay, 0, {IDB_PLAY, IDB_PLAY, IDB_PLAY}, kMagentaKey, "Play", false},
    {&CMainDlg::m_BtnStop, 0, {IDB_STOP, IDB_STOP, IDB_STOP}, kMagentaKey, "Stop", true},
    {&CMainDlg::m_BtnSelectTempFolder, IDI_FOLDER, {}, 0, "Select temp folder", true},
    {&CMainDlg::m_BtnStart, 0, {IDB_START_HOVER, IDB_START_REST, IDB_START_PRESSED}, kMagentaKey, "Start now",
     false},
};

// The "DVD Recorders:" combo as the recorder search fills it.
class RecorderCombo : public RecorderListView {
 public:
  explicit RecorderCombo(CMainDlg& dialog) : dialog_(dialog) {}
  void InsertEntry(int index, const std::string& text) override {
    dialog_.m_RecorderCombo.SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.c_str()));
  }
  void SelectEntry(int index) override { dialog_.m_RecorderCombo.SetCurSel(index); }
  // Clears the flag itself, because greying the check box sends no click that would run
  // OnCheckBurn.
  void DisableBurning() override {
    dialog_.m_RecorderCombo.EnableWindow(FALSE);
    dialog_.GetDlgItem(IDC_CHECK_BURN)->EnableWindow(FALSE);
    dialog_.m_nBurnDisc = 0;
  }

 private:
  CMainDlg& dialog_;
};

}  // namespace

CMainDlg::CMainDlg(Window* parent)
    : Dialog(MainDialogTemplate(), parent), m_pPowerSaveGuard(new CPowerSaveGuard) {
  m_hIcon = LoadIconResource(IDR_MAINFRAME);
}

// Frees what DestroyWindow has not already freed: that method nulls the guard and the loading
// dialog after deleting them, and deleting null does nothing.
CMainDlg::~CMainDlg() {
  delete m_pPowerSaveGuard;
  delete m_pLoadingDlg;
  if (m_ImageList) ImageList_Destroy(m_ImageList);
  if (m_ListFont) DeleteObject(m_ListFont);
  // The DC goes before the bitmap, which ShowPictureInScreen leaves selected in it.
  if (m_hScreenDC) DeleteDC(m_hScreenDC);
  if (m_hScreenBitmap) DeleteObject(m_hScreenBitmap);
  if (m_hIcon) DestroyIcon(m_hIcon);
  RemoveScratchFiles();
}

// Built on the first call and shared from then on; the entries hold member pointers, not objects,
// so one map can serve any instance.
const MessageMap* CMainDlg::GetMessageMap() const {
  static const MessageMap map(
      Dialog::GetMessageMap(),
      {
          OnMessage(WM_SYSCOMMAND, &CMainDlg::OnSysCommand),
          OnMessage(WM_PAINT, &CMainDlg::OnPaint),
          OnMessage(WM_QUERYDRAGICON, &CMainDlg::OnQueryDragIcon),
          OnMessage(WM_CLOSE, &CMainDlg::OnClose),
          OnCommand(IDC_BTN_ABOUT, &CMainDlg::OnBtnAbout),
          OnCommand(IDC_BTN_HELP, &CMainDlg::OnBtnHelp),
          OnCommand(IDC_BTN_HOME, &CMainDlg::OnBtnHome),
          OnCommand(IDC_BTN_ORDER, &CMainDlg::OpenOrderLink),
          OnCommand(IDC_RADIO_PAL, &CMainDlg::OnRadioPal),
          OnCommand(IDC_RADIO_NTSC, &CMainDlg::OnRadioNtsc),
          OnControl(CBN_SELCHANGE, IDC_COMBO_ASPECT, &CMainDlg::OnSelchangeComboAspect),
          OnCommand(IDC_BTN_SELECT_TEMPFOLDER, &CMainDlg::OnBtnSelectTempFolder),
          OnControl(CBN_SELCHANGE, IDC_COMBO_RECORDER, &CMainDlg::OnSelchangeComboRecorder),
          OnControl(EN_CHANGE, IDC_EDIT_LABEL, &CMainDlg::OnChangeEditLabel),
          OnCommand(IDC_CHECK_DELETETEMP, &CMainDlg::OnCheckDeleteTemp),
          OnCommand(IDC_CHECK_BURN, &CMainDlg::OnCheckBurn),
          OnCommand(IDC_CHECK_SHUTDOWN, &CMainDlg::OnCheckShutdown),
          OnCommand(IDC_BUTTON_ADDFILE, &CMainDlg::OnButtonaddfile),
          OnCommand(IDC_BTN_DELETE, &CMainDlg::OnBtnDelete),
          OnCommand(IDC_BTN_MOVEUP, &CMainDlg::OnBtnMoveUp),
          OnCommand(IDC_BTN_MOVEDOWN, &CMainDlg::OnBtnMoveDown),
          OnCommand(IDC_BTN_PLAY, &CMainDlg::OnBtnPlayPreview),
          OnCommand(IDC_BTN_STOP, &CMainDlg::OnBtnStopPreview),
          OnCommand(IDC_BTN_STARTCONVERT, &CMainDlg::OnBtnStartconvert),
          OnCommand(IDC_CHECK_LETTERBOX, &CMainDlg::OnCheckLetterbox),
          OnNotify(NM_CUSTOMDRAW, IDC_LIST_FILES, &CMainDlg::OnCustomdrawList),
          OnMessage(WM_TIMER, &CMainDlg::OnTimer),
      });
  return &map;
}

namespace {

// The list's and the preview's buttons, which a running run's message
// pumping must not act on.
bool IsListOrPreviewButton(int id) {
  for (int button : {IDC_BUTTON_ADDFILE, IDC_BTN_DELETE, IDC_BTN_MOVEUP, IDC_BTN_MOVEDOWN, IDC_BTN_PLAY, IDC_BTN_STOP})
    if (id == button) return true;
  return false;
}

}  // namespace

// While a run is busy, commands from the list and preview buttons end here with 0, whatever their
// notification code, because only the low word, the control id, is looked at. The Start button is
// not among them, so its click still reaches OnBtnStartconvert. The cases that break do their work
// and then let the base class see the message too.
LRESULT CMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && IsRunBusy() && IsListOrPreviewButton(LOWORD(static_cast<DWORD>(wParam)))) return 0;
  switch (message) {
    case WM_HSCROLL: HandleTrackbar(LOWORD(static_cast<DWORD>(wParam))); break;
    case WM_STOPCONVERT: StopConvert(); break;
    case WM_GRAPHNOTIFY: OnGraphNotify(); break;
    case WM_HELP: return 1;
    default: break;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CMainDlg::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_FILES, m_FileList);
  DDX_Control(dx, IDC_STATIC_USEDSPACE, m_UsedSpaceText);
  DDX_Control(dx, IDC_PROGRESS_USEDSPACE, m_UsedSpaceGauge);
  DDX_Control(dx, IDC_STATIC_SCREEN, m_Screen);
  DDX_Control(dx, IDC_STATIC_POSITION, m_PositionText);
  DDX_Control(dx, IDC_SLIDER_POSITION, m_Slider);
  DDX_Control(dx, IDC_BUTTON_ADDFILE, m_BtnAdd);
  DDX_Control(dx, IDC_BTN_DELETE, m_BtnDelete);
  DDX_Control(dx, IDC_BTN_MOVEUP, m_BtnMoveUp);
  DDX_Control(dx, IDC_BTN_MOVEDOWN, m_BtnMoveDown);
  DDX_Control(dx, IDC_BTN_PLAY, m_BtnPlay);
  DDX_Control(dx, IDC_BTN_STOP, m_BtnStop);
  DDX_Control(dx, IDC_BTN_ABOUT, m_BtnAbout);
  DDX_Control(dx, IDC_BTN_HELP, m_BtnHelp);
  DDX_Control(dx, IDC_BTN_HOME, m_BtnHome);
  DDX_Control(dx, IDC_BTN_ORDER, m_BtnOrder);
  DDX_Control(dx, IDC_BTN_STARTCONVERT, m_BtnStart);
  DDX_Control(dx, IDC_BTN_SELECT_TEMPFOLDER, m_BtnSelectTempFolder);
  DDX_Control(dx, IDC_COMBO_ASPECT, m_AspectCombo);
  DDX_Control(dx, IDC_COMBO_RECORDER, m_RecorderCombo);
  DDX_Control(dx, IDC_STATIC_OFFER, m_OfferLink);
  DDX_Text(dx, IDC_EDIT_LABEL, m_strDiscLabel);
  // Names neither control nor text, so it must stay directly behind the DDX_Text whose label it
  // limits to 32 characters.
  DDV_MaxChars(dx, kDiscLabelLimit);
}

// The base call comes first because the steps after it work on the control members, which need
// their windows by then.
BOOL CMainDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDefaultSkinName("Dialog");
  SkinWindow(GetSafeHwnd(), "Dialog");
  SetupButtons();
  if (const std::string about = LoadStringResource(IDS_ABOUTBOX); !about.empty())
    AppendSystemMenuItem(IDM_ABOUTBOX, about);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  InitImagePaths();
  RecorderCombo recorders(*this);
  EnumerateRecorders(recorders);
  LoadSettings();
  CreateProgressDlg();
  // The range is in MB, so a position is simply a size: 2241 stands at half of 4482.
  m_UsedSpaceGauge.SetRange32(0, kDvdCapacityMB);
  // Slider positions are percentages of the clip; ReadMediaPosition and HandleTrackbar calculate
  // with the same fixed 100, so a new range has to be changed there as well.
  m_Slider.SetRange(0, 100);
  m_Slider.SetTicFreq(5);
  m_Slider.SetPageSize(5);
  SetupButtons();
  InitFileList();
  // The video window becomes a child of this pane; with the style set, painting the pane does not
  // draw over it.
  m_Screen.ModifyStyle(0, WS_CLIPCHILDREN);
  ExcludeFromSkin(m_Screen.GetSafeHwnd());
  m_pLoadingDlg = new CLoadingDlg;
  return TRUE;
}

// A nonzero icon picks the icon branch, which also takes the button out of skinning; otherwise the
// three bitmaps are passed with one shared key colour. The last step loads the stopped preview's
// background into the pane.
void CMainDlg::SetupButtons() {
  for (const ButtonFace& face : kButtonFaces) {
    COwnerDrawButton& button = this->*face.button;
    if (face.icon) {
      button.SetIconIds(face.icon, 0);
      ExcludeFromSkin(button.GetSafeHwnd());
    } else {
      button.SetStateBitmaps(face.bitmaps[0], face.key, face.bitmaps[1], face.key, face.bitmaps[2], face.key);
      if (!face.border) button.EnableBorder(FALSE, FALSE);
      button.SetHoverCursor(IDC_CURSOR_HAND, FALSE);
    }
    button.SetHintText(face.hint, TRUE);
  }
  DrawPreviewScreenBackground();
}

// Sets the mark only: BM_SETCHECK sends no click notification, so no handler runs and the caller
// must set the matching member. An id without a control is ignored.
void CMainDlg::CheckDlgButton(int id, int check) {
  if (Window* button = GetDlgItem(id)) button->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}

bool CMainDlg::IsDlgButtonChecked(int id) const {
  Window* button = GetDlgItem(id);
  return button && button->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

// Enter and Esc arrive here as OK and Cancel; since the base versions are not called, neither key
// ends the dialog. That is why OnClose names Dialog::OnCancel explicitly: the override would leave
// the window open.
void CMainDlg::OnOK() { EmptyHandler(); }
void CMainDlg::OnCancel() { EmptyHandler(); }

LRESULT CMainDlg::OnClose(WPARAM, LPARAM) {
  Dialog::OnCancel();
  return 0;
}

LRESULT CMainDlg::OnSysCommand(WPARAM wParam, LPARAM lParam) {
  // Windows uses the low four bits of the command for itself, so they are masked off: 0xF063
  // becomes 0xF060. IDM_ABOUTBOX must therefore have these bits clear.
  if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg(this).DoModal();
    return 0;
  }
  return Default();
}

// The order matters. The settings are saved first because the working folder is read from its
// edit, and the preview is released while the pane that owns its video window still exists. The
// pointers are nulled for the destructor, which deletes them again.
BOOL CMainDlg::DestroyWindow() {
  SaveSettings();
  ReleasePreview();
  DestroyProgressDlg();
  m_VideoItems.clear();
  delete m_pPowerSaveGuard;
  m_pPowerSaveGuard = nullptr;
  delete m_pLoadingDlg;
  m_pLoadingDlg = nullptr;
  return Dialog::DestroyWindow();
}

void CMainDlg::RemoveScratchFiles() {
  // The error_code form keeps remove from throwing on a file error, which matters as this runs in
  // the destructor; a file that is already gone is no error.
  std::error_code ec;
  for (const fs::path& file : {m_szGrabImagePath, m_szPauseImagePath})
    if (!file.empty()) fs::remove(file, ec);
}

// ---- the output settings ------------------------------------------------------

void CMainDlg::OnRadioPal() {
  m_nTVMode = 1;
  // Both radio buttons are set by hand, since the template gives them BS_RADIOBUTTON, which does
  // not change its mark on a click.
  CheckDlgButton(IDC_RADIO_PAL, 1);
  CheckDlgButton(IDC_RADIO_NTSC, 0);
}

void CMainDlg::OnRadioNtsc() {
  m_nTVMode = 2;
  CheckDlgButton(IDC_RADIO_NTSC, 1);
  CheckDlgButton(IDC_RADIO_PAL, 0);
}

void CMainDlg::OnSelchangeComboAspect() {
  const int selection = m_AspectCombo.GetCurSel();
  // The index is the setting: 0 is 4:3 and 1 is 16:9, in the template's order. With nothing
  // selected GetCurSel gives -1 and the ratio stays.
  if (selection == 0 || selection == 1) m_nAspectRatio = selection;
}

void CMainDlg::OnBtnSelectTempFolder() {
  FolderPickerRequest request;
  request.title = "Select output folder";
  request.initialFolder = m_strTempFolder;
  std::string folder;
  // A cancelled picker changes nothing; the empty test also protects back(), which needs at least
  // one character.
  if (!PickFolder(request, folder) || folder.empty()) return;
  // The folder is kept with a closing slash, so names can be appended directly: /tmp/dvd becomes
  // /tmp/dvd/, and / stays as it is.
  if (folder.back() != '/') folder += '/';
  m_strTempFolder = folder;
  GetDlgItem(IDC_EDIT_TEMPFOLDER)->SetWindowText(m_strTempFolder);
}

void CMainDlg::OnSelchangeComboRecorder() {
  const int selection = m_RecorderCombo.GetCurSel();
  if (selection >= 0 && selection < RecorderCount) SelectedRecorder = selection;
}

// Each change runs the whole exchange, so m_strDiscLabel follows the typing and the length limit
// is checked at once.
void CMainDlg::OnChangeEditLabel() { UpdateData(TRUE); }

void CMainDlg::OnCheckDeleteTemp() { m_nDeleteTempFiles = IsDlgButtonChecked(IDC_CHECK_DELETETEMP) ? 1 : 0; }

void CMainDlg::OnCheckBurn() {
  m_nBurnDisc = IsDlgButtonChecked(IDC_CHECK_BURN) ? 1 : 0;
  // Hiding the box does not clear m_nDeleteTempFiles; the value chosen earlier is kept.
  GetDlgItem(IDC_CHECK_DELETETEMP)->ShowWindow(m_nBurnDisc ? SW_SHOW : SW_HIDE);
}

void CMainDlg::OnCheckShutdown() { m_nShutdown = IsDlgButtonChecked(IDC_CHECK_SHUTDOWN) ? 1 : 0; }

void CMainDlg::OnCheckLetterbox() { m_bLetterbox = IsDlgButtonChecked(IDC_CHECK_LETTERBOX); }
