// Template 100: the About box.
#include "app/control_ids.h"
#include "app/dialog_templates.h"

namespace {

// SS_NOTIFY makes a static control report clicks to its parent; without it the links would be
// plain text that the dialog never hears from.
constexpr DWORD kLink = WS_VISIBLE | SS_LEFT | SS_NOTIFY;

}  // namespace

// The template is built on the first call and the same constant object is returned afterwards, so
// the reference stays valid until the program exits.
const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate t{
      IDD_ABOUTBOX,
      "About Vantor Plyvex",
      0, 0, 250, 172,
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
      "Tahoma",
      8,
      {
          {IDC_STATIC_VERSION, WindowKind::Static, "", 10, 10, 230, 12, WS_VISIBLE | SS_LEFT},
          {IDC_STATIC, WindowKind::Static,
           "Windows Media files to DVD-Video: MPEG-2 video, AC-3 sound, a title per file and a chapter "
           "every five minutes, authored and burned in one run.",
           10, 26, 230, 26, WS_VISIBLE | SS_LEFT},
          {IDC_STATIC, WindowKind::Static, "Copyright (C) Vantor Software. All rights reserved.", 10, 55, 230, 9,
           WS_VISIBLE | SS_LEFT},
          {IDC_LINK_HOMEPAGE, WindowKind::Static, "Home page", 10, 72, 70, 9, kLink},
          {IDC_LINK_ORDER, WindowKind::Static, "Online order", 90, 72, 70, 9, kLink},
          {IDC_LINK_SUPPORT, WindowKind::Static, "Technical support", 170, 72, 70, 9, kLink},
          {IDC_STATIC, WindowKind::Button, "More from Vantor Software", 7, 88, 236, 56, WS_VISIBLE | BS_GROUPBOX},
          {IDC_LINK_PRODUCT1, WindowKind::Static, "Vantor Tessaly: photo slide shows on DVD", 15, 100, 220, 9, kLink},
          {IDC_LINK_PRODUCT2, WindowKind::Static, "Vantor Sonora: audio CDs from your sound files", 15, 113, 220, 9,
           kLink},
          {IDC_LINK_PRODUCT3, WindowKind::Static, "Vantor Clipa: cut and join video clips", 15, 126, 220, 9, kLink},
          {IDOK, WindowKind::Button, "OK", 190, 151, 53, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
      }};
  return t;
}
