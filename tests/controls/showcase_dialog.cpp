/*
 * Fills a dialog with four owner-drawn buttons, two links and a label, each set up differently.
 * The constructor stores the link targets, DoDataExchange ties the members to the template's
 * controls, and OnInitDialog then adds pictures, hints and final sizes.
 */
#include "tests/controls/showcase_dialog.h"

namespace {

constexpr DWORD kOwnerDrawn = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr COLORREF kBitmapKey = RGB(0, 0, 255);  // the program's button bitmaps' transparent colour

const DialogTemplate kShowcase{
    405, "Controls", 0, 0, 240, 110, WS_POPUP | WS_CAPTION | WS_SYSMENU, "Tahoma", 8,
    {{kAboutButton, WindowKind::Button, "", 6, 6, 54, 15, kOwnerDrawn},
     {kAddButton, WindowKind::Button, "", 70, 4, 27, 25, kOwnerDrawn},
     {kStartButton, WindowKind::Button, "Start", 106, 6, 50, 15, kOwnerDrawn},
     {kBurnButton, WindowKind::Button, "Burn", 166, 6, 50, 15, kOwnerDrawn | WS_DISABLED},
     {kHomeLink, WindowKind::Static, "Home page", 6, 44, 100, 10, WS_VISIBLE},
     {kMailLink, WindowKind::Static, "Write to us", 6, 60, 100, 10, WS_VISIBLE},
     {kTitleLabel, WindowKind::Static, "Vantor Plyvex", 120, 44, 100, 14, WS_VISIBLE}}};

}  // namespace

ShowcaseDialog::ShowcaseDialog() : Dialog(kShowcase) {
  home.SetLinkUrl("https://example.org/");
  mail.SetLinkUrl("mailto:support@example.org");
}

void ShowcaseDialog::DoDataExchange(DataExchange* dx) {
  DDX_Control(dx, kAboutButton, about);
  DDX_Control(dx, kAddButton, add);
  DDX_Control(dx, kStartButton, start);
  DDX_Control(dx, kBurnButton, burn);
  DDX_Control(dx, kHomeLink, home);
  DDX_Control(dx, kMailLink, mail);
  DDX_Control(dx, kTitleLabel, title);
}

BOOL ShowcaseDialog::OnInitDialog() {
  // The steps below need the members tied to their windows, so the base class goes first.
  Dialog::OnInitDialog();
  // The ids stand for hover, rest and pressed, so 132 shows while the mouse is away.
  about.SetStateBitmaps(133, kBitmapKey, 132, kBitmapKey, 134, kBitmapKey);
  about.EnableBorder(FALSE);
  about.SetHoverCursor(158);
  about.SetHintText("About Vantor Plyvex");
  add.SetIconIds(152, BTNST_AUTO_GRAY);
  add.SetHintText("Add files");
  start.SetHintText("Start now");
  burn.SetHintText("Burn");
  for (COwnerDrawButton* b : {&about, &add, &start, &burn}) b->UseParentBackground(FALSE);
  // The picture buttons at the size of their pictures.
  RECT r;
  about.GetWindowRect(&r);
  ScreenToClient(&r);
  about.MoveWindow(r.left, r.top, 80, 24);
  add.GetWindowRect(&r);
  ScreenToClient(&r);
  // The grab test counts its sample in this button from an offset of 4, which fits a 32-pixel
  // picture centred here: (40 - 32) / 2.
  add.MoveWindow(r.left, r.top, 40, 40);
  mail.MarkVisited(TRUE);
  return TRUE;
}
