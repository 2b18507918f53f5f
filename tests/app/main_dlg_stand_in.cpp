// Until the main window's own file joins the build, the run's tests use this
// bare main window: the controls the run reads, "Start now" and the stop
// message, and nothing else.
#include "app/main_dlg.h"
#include "app/progress_dlg.h"

namespace {

const DialogTemplate& BareMainTemplate() {
  static const DialogTemplate t{
      102,
      "Vantor Plyvex",
      0, 0, 300, 120,
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
      "Tahoma",
      8,
      {
          {1002, WindowKind::Static, "Used space 00.00%", 10, 10, 120, 10},
          {1033, WindowKind::ProgressBar, "", 10, 22, 200, 8},
          {1025, WindowKind::Edit, "", 10, 34, 200, 12, WS_VISIBLE | ES_AUTOHSCROLL},
          {1027, WindowKind::ComboBox, "", 10, 50, 200, 60, WS_VISIBLE | CBS_DROPDOWNLIST},
          {1028, WindowKind::Edit, "", 10, 66, 120, 12},
          {1042, WindowKind::Button, "Add Letterbox to Keep Aspect", 10, 82, 150, 10, WS_VISIBLE | BS_AUTOCHECKBOX},
          {1021, WindowKind::Button, "Start now", 220, 90, 60, 14, WS_VISIBLE | BS_PUSHBUTTON},
      }};
  return t;
}

}  // namespace

CMainDlg::CMainDlg(Window* parent) : Dialog(BareMainTemplate(), parent) {}

void CMainDlg::DoDataExchange(DataExchange*) {}

BOOL CMainDlg::OnInitDialog() { return Dialog::OnInitDialog(); }

LRESULT CMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_STOPCONVERT) StopConvert();
  return Dialog::WindowProc(message, wParam, lParam);
}

BOOL CMainDlg::DestroyWindow() { return Dialog::DestroyWindow(); }

void CMainDlg::OnOK() {}

void CMainDlg::OnCancel() {}

const MessageMap* CMainDlg::GetMessageMap() const {
  static const MessageMap map(Dialog::GetMessageMap(), {OnCommand(1021, &CMainDlg::OnBtnStartconvert)});
  return &map;
}

void CMainDlg::ReleasePreview() {}
