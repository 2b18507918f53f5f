// Window messages, notification codes and the records they carry. The numbers
// are the classic ones, so the program's own private messages (WM_USER and
// WM_APP based) keep their values.
#pragma once

#include "platform/sys/message_box.h"  // the command ids IDOK, IDCANCEL, ...
#include "platform/sys/win_types.h"

// Left incomplete here, so through this header a handle is an opaque pointer that can be copied
// and compared but not dereferenced. The integer aliases below are pointer-sized, so that handles
// and addresses survive a trip through them.
struct WindowHandle_;
using HWND = WindowHandle_*;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
// wParam is the buffer size with the terminator, while the answer and WM_GETTEXTLENGTH leave the
// terminator out. A caller therefore allocates the reported length plus one: "Hello" reports 5 and
// needs 6 bytes.
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Carries the device context in wParam. A nonzero answer means the background has been erased;
// BeginPaint turns a zero answer into fErase, which leaves the erasing to the painter.
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
// Numbers from here up belong to the receiving control's class, so one value has several meanings:
// WM_USER + 1 is PBM_SETRANGE to a progress bar and TBM_GETRANGEMIN to a trackbar. Sending one to
// the wrong kind of window does something else instead of failing.
constexpr UINT WM_USER = 0x0400;
// Lies above the control messages based on WM_USER and LVM_FIRST and above the reflected range
// (WM_COMMAND reflects as 0x2111), so messages numbered from here do not collide with them.
constexpr UINT WM_APP = 0x8000;

// A control's notification reflected back to the control itself: the parent
// offers WM_COMMAND, WM_NOTIFY, WM_DRAWITEM and WM_CTLCOLOR* to the child as
// WM_REFLECT_BASE + message before it handles them itself.
constexpr UINT WM_REFLECT_BASE = 0x2000;

// Virtual-key codes of WM_KEYDOWN (letters and digits are their upper-case
// characters).
constexpr WPARAM VK_BACK = 0x08;
// Key codes are not characters: VK_PRIOR to VK_DOWN (0x21 to 0x28) have the same numbers as the
// characters '!' to '('. Typed text has to be read from WM_CHAR.
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;

// Mouse-message key state (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
// The MK_ values are bits that arrive combined, so test them with &: a left press with Shift held
// gives 0x0005.
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// Command ids of the standard buttons.
constexpr int IDC_STATIC = -1;

// WM_ACTIVATE states.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// WM_SYSCOMMAND ids.
constexpr WPARAM SC_CLOSE = 0xF060;

// WM_SETICON kinds.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// WM_SETCURSOR hit-test code in the low word of lParam.
constexpr LPARAM HTCLIENT = 1;
// WM_NCLBUTTONDOWN carries the hit-test code in wParam instead, so a comparison there needs a cast
// from LPARAM.
constexpr LPARAM HTCAPTION = 2;

// Button notifications (high word of WM_COMMAND's wParam) and messages.
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr WPARAM BST_INDETERMINATE = 2;
// BST_PUSHED and BST_FOCUS are bits that BM_GETSTATE adds to the check state, which fits in the
// two bits below them. A checked button held down with the focus answers 1 + 4 + 8 = 13.
constexpr LRESULT BST_PUSHED = 4;
constexpr LRESULT BST_FOCUS = 8;

// WM_GETDLGCODE and its codes.
constexpr UINT WM_GETDLGCODE = 0x0087;
// A button answers DLGC_BUTTON combined with one of these two: 0x2010 for the default push button,
// 0x2020 otherwise.
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// Static notifications.
constexpr UINT STN_CLICKED = 0;

// Edit notifications and messages.
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EM_LIMITTEXT = 0x00C5;
// The same number as EM_LIMITTEXT, so one case label serves both names; a switch that listed both
// would not compile.
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;

// Combo-box notifications and messages.
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
// Negative, so it cannot be mistaken for an index or a length, both of which may be 0.
constexpr LRESULT CB_ERR = -1;

// Progress-bar messages.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
// PBM_SETRANGE packs both limits into the 16-bit halves of lParam. This one takes the low limit in
// wParam and the high one in lParam, each as a full int.
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
// A nonzero wParam asks for the low limit, zero for the high one.
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;

// Trackbar (slider) messages and the scroll codes of its WM_HSCROLL.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
// Packs the minimum into the low word of lParam and the maximum into the high word, each a signed
// 16-bit number. Wider limits need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
// The scroll code travels in the low word of WM_HSCROLL's wParam and the slider position in the
// high word.
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// The header of every WM_NOTIFY.
struct NMHDR {
  // The fuller notification records, such as NMCUSTOMDRAW, begin with this header. A handler can
  // read lParam as an NMHDR pointer, look at the code and only then cast to the record that the
  // code implies.
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// Common notification codes of WM_NOTIFY.
constexpr UINT NM_FIRST = 0;
// These count down from zero in an unsigned type and wrap around: NM_CLICK is 0xFFFFFFFE and
// NM_CUSTOMDRAW 0xFFFFFFF4. Keep them in a UINT when comparing, since a wider signed value of -2
// would not match.
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;

// List-view messages.
constexpr UINT LVM_FIRST = 0x1000;
// List-view messages have a block of their own, so they do not overlap the WM_USER based ones of
// progress bars and trackbars.
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETITEM = LVM_FIRST + 5;
constexpr UINT LVM_SETITEM = LVM_FIRST + 6;
constexpr UINT LVM_INSERTITEM = LVM_FIRST + 7;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 27;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 45;
constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 46;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_SETHOTITEM = LVM_FIRST + 60;
constexpr UINT LVM_GETHOTITEM = LVM_FIRST + 61;

// LVIF_ bits name the fields of an item record that count, LVIS_ bits are item states and LVNI_
// bits are search filters. The families reuse the same numbers (LVIF_TEXT, LVIS_FOCUSED and
// LVNI_FOCUSED are each 1), so the compiler will not catch a mix-up.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
// Zero means no filter; a test with & cannot detect it.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr WPARAM LVSIL_NORMAL = 0;
constexpr WPARAM LVSIL_SMALL = 1;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

// Custom-draw stages and answers.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_ITEM = 0x00010000;
// The item stages contain the bits of the plain ones: CDDS_ITEMPREPAINT is 0x00010001. Compare the
// whole stage, because testing the CDDS_PREPAINT bit alone would also match an item.
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;
// The CDRF_ answers are bits too: one answer can ask both for a call per item and for another call
// after painting.
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_FOCUS = 0x0010;

// Owner-draw item kinds, actions and states.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;

// Mouse tracking.
constexpr DWORD TME_LEAVE = 0x00000002;
// A modifier rather than a request of its own: combined with TME_LEAVE it gives 0x80000002, which
// calls off the leave tracking.
constexpr DWORD TME_CANCEL = 0x80000000;

// One message as the loop sees it before dispatch.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  POINT pt;
};

// The low word comes first: MAKEWPARAM(7, 5) is 0x00050007. Signed values have to be cast to WORD
// by the caller, which turns IDC_STATIC (-1) into 0xFFFF.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
// The cast to short restores the sign of positions left of the origin: a low word of 0xFFF6 is
// -10, not 65526. The cast to DWORD first drops the upper half of a 64-bit lParam.
constexpr short GET_X_LPARAM(LPARAM lp) { return static_cast<short>(LOWORD(static_cast<DWORD>(lp))); }
// As for x, but from the high word: 0xFFFB000A holds y = -5 and x = 10.
constexpr short GET_Y_LPARAM(LPARAM lp) { return static_cast<short>(HIWORD(static_cast<DWORD>(lp))); }
