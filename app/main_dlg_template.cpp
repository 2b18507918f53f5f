// Template 102: the main window. The file list and the preview share the top,
// the output settings fill a group below them, and the link buttons and
// "Start now" stand at the bottom.
#include "app/control_ids.h"
#include "app/dialog_templates.h"

namespace {

// The system draws nothing for these buttons, so they carry no caption here; their faces and hints
// come from SetupButtons.
constexpr DWORD kOwnerDrawn = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
// An automatic check box flips its mark before the click is reported, so a handler such as
// OnCheckBurn reads the new state. The two radio buttons are not automatic; OnRadioPal and
// OnRadioNtsc move their marks.
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// ES_AUTOHSCROLL lets the text scroll sideways; without it typing would stop at the edge of the
// box, too short for a long folder path.
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

}  // namespace

// Positions and sizes are dialog units, which scale with the Tahoma 8 font, not pixels. The pane
// ends at 363 + 230 = 593, leaving 7 of the 600 units free as on the left, and the list buttons
// advance by 27, their width of 24 plus a gap of 3. A combo's height covers its dropped-down list,
// hence 60 on a one-line box. The order of the entries is the Tab order. NTSC has no tab stop; the
// arrow keys reach it from PAL, whose WS_GROUP opens the group.
const DialogTemplate& MainDialogTemplate() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order of the aspect strings must not change, because OnSelchangeComboAspect stores
  // the selected index as the setting. IDC_STATIC is shared by several labels and cannot pick out
  // one of them; a control the dialog works with needs an id of its own.
  static const DialogTemplate t{
      IDD_MAIN_DIALOG,
      "Vantor Plyvex",
      0, 0, 600, 394,
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER,
      "Tahoma",
      8,
      {
          {IDC_LIST_FILES, WindowKind::ListView, "", 7, 6, 347, 210,
           WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
               LVS_NOCOLUMNHEADER},
          {IDC_BUTTON_ADDFILE, WindowKind::Button, "", 7, 220, 24, 22, kOwnerDrawn},
          {IDC_BTN_DELETE, WindowKind::Button, "", 34, 220, 24, 22, kOwnerDrawn},
          {IDC_BTN_MOVEUP, WindowKind::Button, "", 61, 220, 24, 22, kOwnerDrawn},
          {IDC_BTN_MOVEDOWN, WindowKind::Button, "", 88, 220, 24, 22, kOwnerDrawn},
          {IDC_STATIC_USEDSPACE, WindowKind::Static, "Used space 00.00%", 122, 221, 150, 9, kText},
          {IDC_PROGRESS_USEDSPACE, WindowKind::ProgressBar, "", 122, 233, 200, 8, WS_VISIBLE},
          {IDC_STATIC, WindowKind::Static, "4500M", 326, 232, 28, 9, kText},

          {IDC_STATIC_SCREEN, WindowKind::Static, "", 363, 6, 230, 159, WS_VISIBLE | SS_BLACKFRAME},
          {IDC_SLIDER_POSITION, WindowKind::Slider, "", 363, 168, 230, 15,
           WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS},
          {IDC_STATIC_POSITION, WindowKind::Static, "Position: 00:00:00", 363, 191, 120, 9, kText},
          {IDC_BTN_PLAY, WindowKind::Button, "", 546, 185, 22, 20, kOwnerDrawn},
          {IDC_BTN_STOP, WindowKind::Button, "", 571, 185, 22, 20, kOwnerDrawn},

          {IDC_STATIC, WindowKind::Button, "Output Settings", 7, 248, 586, 106, WS_VISIBLE | BS_GROUPBOX},
          {IDC_STATIC, WindowKind::Static, "TV System:", 15, 260, 80, 9, kText},
          {IDC_RADIO_PAL, WindowKind::Button, "PAL(Europe, Africa, Australia, South America, China)", 15, 271,
           270, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_RADIOBUTTON},
          {IDC_RADIO_NTSC, WindowKind::Button, "NTSC(US, Canada, Central America, Japan )", 15, 283, 270, 10,
           WS_VISIBLE | BS_RADIOBUTTON},
          {IDC_STATIC, WindowKind::Static, "Aspect Ratio:", 15, 300, 52, 9, kText},
          {IDC_COMBO_ASPECT, WindowKind::ComboBox, "", 68, 297, 50, 60,
           WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, {"4:3", "16:9"}},
          {IDC_CHECK_LETTERBOX, WindowKind::Button, "Add Letterbox to Keep Aspect", 132, 299, 150, 10, kCheck},
          {IDC_STATIC, WindowKind::Static, "Temp Folder:", 15, 315, 80, 9, kText},
          {IDC_EDIT_TEMPFOLDER, WindowKind::Edit, "", 15, 327, 243, 13, kEdit},
          {IDC_BTN_SELECT_TEMPFOLDER, WindowKind::Button, "", 262, 324, 22, 20, kOwnerDrawn},

          {IDC_STATIC, WindowKind::Static, "DVD Recorders:", 300, 260, 100, 9, kText},
          {IDC_COMBO_RECORDER, WindowKind::ComboBox, "", 300, 271, 285, 60,
           WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST},
          {IDC_STATIC, WindowKind::Static, "DVD Label:", 300, 290, 100, 9, kText},
          {IDC_EDIT_LABEL, WindowKind::Edit, "", 300, 301, 285, 13, kEdit},
          {IDC_CHECK_BURN, WindowKind::Button, "Burn to DVD disc", 300, 321, 110, 10, kCheck},
          {IDC_CHECK_DELETETEMP, WindowKind::Button, "Delete temporary files", 420, 321, 130, 10, kCheck},
          {IDC_CHECK_SHUTDOWN, WindowKind::Button, "Shutdown computer when finished", 300, 336, 180, 10, kCheck},

          {IDC_BTN_ABOUT, WindowKind::Button, "", 7, 365, 54, 15, kOwnerDrawn},
          {IDC_BTN_HELP, WindowKind::Button, "", 65, 365, 54, 15, kOwnerDrawn},
          {IDC_BTN_HOME, WindowKind::Button, "", 123, 365, 54, 15, kOwnerDrawn},
          {IDC_BTN_ORDER, WindowKind::Button, "", 181, 365, 54, 15, kOwnerDrawn},
          {IDC_STATIC_OFFER, WindowKind::Static, "More video tools from the makers of Vantor Plyvex", 245, 368,
           200, 9, kText},
          {IDC_BTN_STARTCONVERT, WindowKind::Button, "", 512, 361, 81, 23, kOwnerDrawn},
      }};
  return t;
}
