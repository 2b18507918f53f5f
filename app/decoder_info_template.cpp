// Template 164: the decoder-information dialog of a file that cannot be played.
#include "app/control_ids.h"
#include "app/dialog_templates.h"

// The template is built on the first call and every later call returns the same object, so the
// reference stays valid until the program ends. The detail line starts out empty and has an id of
// its own to be filled through, and the link line needs SS_NOTIFY because a static control reports
// no clicks without it.
const DialogTemplate& DecoderInfoTemplate() {
  static const DialogTemplate t{
      IDD_DECODER_INFO,
      "Information",
      0, 0, 240, 92,
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
      "Tahoma",
      8,
      {
          {IDC_STATIC, WindowKind::Static, "No decoder to decode this video file.", 10, 10, 220, 9,
           WS_VISIBLE | SS_LEFT},
          {IDC_STATIC_DECODER_DETAIL, WindowKind::Static, "", 10, 24, 220, 27, WS_VISIBLE | SS_LEFT},
          {IDC_LINK_DECODER, WindowKind::Static, "Supported formats and decoder packages", 10, 55, 220, 9,
           WS_VISIBLE | SS_LEFT | SS_NOTIFY},
          {IDC_BTN_DECODER_OK, WindowKind::Button, "OK", 126, 71, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
          {IDC_BTN_DECODER_CANCEL, WindowKind::Button, "Cancel", 182, 71, 50, 14,
           WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      }};
  return t;
}
