// Template 156: the captionless loading note shown while files are added.
#include "app/control_ids.h"
#include "app/dialog_templates.h"

const DialogTemplate& LoadingDialogTemplate() {
  static const DialogTemplate t{
      IDD_LOADING_DIALOG,
      "",
      0, 0, 143, 22,
      WS_POPUP | WS_BORDER,
      "Tahoma",
      8,
      {
          {IDC_STATIC_LOADING, WindowKind::Static, "", 4, 7, 135, 9, WS_VISIBLE | SS_CENTER},
      }};
  return t;
}
