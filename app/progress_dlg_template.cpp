/*
 * Builds the progress window's layout on the first call and returns that same object afterwards.
 */
#include "app/progress_dlg.h"

const DialogTemplate& ProgressDialogTemplate() {
  // The window style leaves out WS_VISIBLE, so BeginProgress can reset the controls before showing
  // it.
  static const DialogTemplate t{
      IDD_PROGRESS_DIALOG,
      "Vantor Plyvex",
      0, 0, 260, 66,
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
      "Tahoma",
      8,
      {
          {IDC_STATIC_STATUS, WindowKind::Static, "", 10, 8, 240, 18, WS_VISIBLE | SS_LEFT},
          {IDC_PROGRESS_BAR, WindowKind::ProgressBar, "", 10, 28, 240, 10},
          {IDC_BTN_CANCEL, WindowKind::Button, "Cancel", 105, 45, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      }};
  return t;
}
