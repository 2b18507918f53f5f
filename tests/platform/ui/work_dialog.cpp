/*
 * Builds a test dialog and records what its handlers saw in public fields. The first timer tick
 * calls onceShown, from which a test can press Start. OnStart then loops inside its own handler
 * and pumps messages, so the timer, painting and Cancel are served while it runs. Cancel posts
 * WM_STOPWORK, a later pump delivers it to OnStopWork, and the stopArrived flag set there ends the
 * loop, after which OnStart closes the dialog.
 */
#include "tests/platform/ui/work_dialog.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/sys/message_pump.h"

namespace {

// Two thumbnails: a blue and an orange square with a magenta (transparent) rim.
PixelSurface Thumbnail(std::uint32_t colour) {
  // The fill is the same magenta that OnInitDialog passes as the mask colour. The loops recolour x
  // 3 to 36 and y 3 to 26, a 34 by 24 block, which leaves a rim three pixels wide.
  PixelSurface s(40, 30, 0xFFFF00FFu);
  for (int y = 3; y < 27; ++y)
    for (int x = 3; x < 37; ++x) s.row(y)[x] = colour;
  return s;
}

}  // namespace

const DialogTemplate& WorkDialogTemplate() {
  static const DialogTemplate t{
      200,
      "Work dialog",
      0, 0, 260, 200,
      WS_POPUP | WS_CAPTION | WS_SYSMENU,
      "Tahoma",
      8,
      {
          {kStartButton, WindowKind::Button, "Start", 10, 10, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
          {kCancelButton, WindowKind::Button, "Cancel", 80, 10, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
          {kProgress, WindowKind::ProgressBar, "", 10, 32, 240, 10, WS_VISIBLE},
          {kList, WindowKind::ListView, "", 10, 48, 150, 100,
           WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER},
          {kCombo, WindowKind::ComboBox, "", 170, 48, 80, 60, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
           {"4:3", "16:9"}},
          {kSlider, WindowKind::Slider, "", 170, 70, 80, 16, WS_VISIBLE | WS_TABSTOP},
          {kCheckA, WindowKind::Button, "Burn", 170, 92, 80, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
          {kCheckB, WindowKind::Button, "Shutdown", 170, 108, 80, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
          {kLabel, WindowKind::Static, "Ready", 10, 156, 150, 12, WS_VISIBLE},
          {kOwnerDrawn, WindowKind::Button, "", 170, 130, 80, 20, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
      }};
  return t;
}

void WorkDialog::DoDataExchange(DataExchange* dx) {
  DDX_Control(dx, kProgress, progress);
  DDX_Control(dx, kList, list);
  DDX_Control(dx, kCombo, combo);
  DDX_Control(dx, kSlider, slider);
  DDX_Control(dx, kOwnerDrawn, face);
}

void FaceButton::DrawItem(DRAWITEMSTRUCT* item) {
  ++paints;
  lastState = item->itemState;
  FillSolidRect(item->hDC, &item->rcItem, (item->itemState & ODS_SELECTED) ? RGB(128, 0, 0) : RGB(0, 160, 0));
  SetBkMode(item->hDC, TRANSPARENT);
  SetTextColor(item->hDC, RGB(255, 255, 255));
  RECT text = item->rcItem;
  DrawText(item->hDC, "Owner", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

BOOL WorkDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  progress.SetRange(1, 100);
  slider.SetRange(0, 100);
  slider.SetTicFreq(5);
  slider.SetPageSize(5);
  combo.SetCurSel(1);
  images_ = ImageList_Create(40, 30, ILC_COLOR24 | ILC_MASK, 2, 1);
  // The order of the two images matters: the rows name them by index 0 and 1, and OnCustomDrawList
  // uses the row number as the image index.
  ImageList_AddSurface(images_, Thumbnail(0xFF2050C0u), RGB(255, 0, 255));
  ImageList_AddSurface(images_, Thumbnail(0xFFE08020u), RGB(255, 0, 255));
  list.SetImageList(images_, LVSIL_SMALL);
  RECT client;
  list.GetClientRect(&client);
  list.InsertColumn(0, "", LVCFMT_CENTER, client.right - 10);
  list.InsertItem(0, "first.wmv", 0);
  list.InsertItem(1, "second.wmv", 1);
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  SetTimer(kTickTimer, 50);
  return TRUE;
}

const MessageMap* WorkDialog::GetMessageMap() const {
  static const MessageMap map(Dialog::GetMessageMap(),
                              {
                                  OnCommand(kStartButton, &WorkDialog::OnStart),
                                  OnCommand(kCancelButton, &WorkDialog::OnCancelButton),
                                  OnControl(CBN_SELCHANGE, kCombo, &WorkDialog::OnComboChange),
                                  OnMessage(WM_STOPWORK, &WorkDialog::OnStopWork),
                                  OnMessage(WM_TIMER, &WorkDialog::OnTimer),
                                  OnMessage(WM_HSCROLL, &WorkDialog::OnHScroll),
                                  OnMessage(WM_CTLCOLORSTATIC, &WorkDialog::OnCtlColorStatic),
                                  OnNotify(NM_CUSTOMDRAW, kList, &WorkDialog::OnCustomDrawList),
                              });
  return &map;
}

void WorkDialog::OnStart() {
  using Clock = std::chrono::steady_clock;
  working = true;
  const auto start = Clock::now();
  bool ranDuringWork = false;
  // Ends on the stop flag or after one second, whichever comes first. OnStopWork can run and set
  // the flag during the loop only because PumpMessages dispatches it. After 370 ms of work the bar
  // stands at 37.
  while (!stopArrived && Clock::now() - start < std::chrono::seconds(1)) {
    PumpMessages();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    progress.SetPos(static_cast<int>(ms / 10));
    // The flag is set before the call, so duringWork runs at most once per run of the handler.
    // Waiting past 150 ms leaves the 50 ms timer time to tick while working is true.
    if (!ranDuringWork && ms > 150 && duringWork) {
      ranDuringWork = true;
      duringWork();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  workMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  working = false;
  GetDlgItem(kLabel)->SetWindowText(stopArrived ? "Stopped" : "Done");
  // EndDialog is called while this handler is still on the stack. Setting handlerReturned after it
  // lets the caller of DoModal see whether the modal call came back only once the handler had
  // finished.
  EndDialog(IDOK);
  handlerReturned = true;
}

// Posting lets the click handler return before the stop is handled; the 1 is the mark OnStopWork
// looks for.
void WorkDialog::OnCancelButton() { PostMessage(WM_STOPWORK, 1, 0); }

void WorkDialog::OnComboChange() { ++comboChanges; }

LRESULT WorkDialog::OnStopWork(WPARAM wParam, LPARAM) {
  // A stop that arrives while no work runs stores false, so it does not count as having stopped
  // the handler.
  stopArrived = working;
  stopWasPosted = wParam == 1;
  return 0;
}

LRESULT WorkDialog::OnTimer(WPARAM id, LPARAM) {
  if (id != kTickTimer) return 0;
  ++ticks;
  if (working) ++ticksDuringWork;
  if (!shownOnce_ && onceShown) {
    // Set before the call, so a tick delivered while onceShown is still running cannot start it
    // again.
    shownOnce_ = true;
    onceShown();
  }
  return 0;
}

LRESULT WorkDialog::OnHScroll(WPARAM wParam, LPARAM) {
  ++scrollMessages;
  lastScrollCode = LOWORD(static_cast<DWORD>(wParam));
  return Default();
}

LRESULT WorkDialog::OnCtlColorStatic(WPARAM wParam, LPARAM lParam) {
  if (reinterpret_cast<HWND>(lParam) != GetDlgItem(kLabel)->GetSafeHwnd()) return 0;
  auto hdc = reinterpret_cast<HDC>(wParam);
  SetTextColor(hdc, kLabelText);
  SetBkMode(hdc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void WorkDialog::OnCustomDrawList(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  // The list sends the per-row stage only when the control-wide stage answers CDRF_NOTIFYITEMDRAW.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return;
  const int i = static_cast<int>(draw->nmcd.dwItemSpec);
  HDC hdc = draw->nmcd.hdc;
  RECT icon, label;
  list.GetItemRect(i, &icon, LVIR_ICON);
  list.GetItemRect(i, &label, LVIR_LABEL);
  ImageList_Draw(images_, i, hdc, icon.left, icon.top, ILD_TRANSPARENT);
  const bool selected = list.GetItemState(i, LVIS_SELECTED);
  // Selection wins over striping: row 1 is kOddRow at rest and kSelectedRow when selected.
  FillSolidRect(hdc, &label, selected ? kSelectedRow : (i % 2 ? kOddRow : RGB(255, 255, 255)));
  SetBkMode(hdc, TRANSPARENT);
  RECT text{label.left + 13, label.top + 1, label.right, label.bottom};
  const std::string row = list.GetItemText(i) + "\r\nrow " + std::to_string(i);
  DrawText(hdc, row.c_str(), -1, &text, DT_WORDBREAK | DT_VCENTER);
  *result = CDRF_SKIPDEFAULT;
}
