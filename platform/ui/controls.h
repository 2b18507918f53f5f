// The standard controls as objects: typed calls that send the controls'
// messages. Bind one to a template's control with DDX_Control or
// SubclassDlgItem; derive from one to handle its messages.
#pragma once

#include <string>

#include "platform/ui/image_list.h"
#include "platform/ui/list_view.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// The methods need a bound window, since they send to m_hWnd. A derived class draws itself by
// overriding DrawItem; OnChildNotify brings it the parent's WM_DRAWITEM.
class Button : public Window {
 public:
  int GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0)); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  // The low 16 bits hold the button's own style and the high ones the general WS_ bits: 0x50010009
  // gives 0x0009.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }

  // An owner-drawn button paints itself here, from its parent's WM_DRAWITEM.
  virtual void DrawItem(DRAWITEMSTRUCT* item) {}
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Adds nothing to Window; it gives static controls a type of their own to bind to.
class StaticText : public Window {};

class EditBox : public Window {
 public:
  void LimitText(int count) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count)); }
  int GetLimitText() const { return static_cast<int>(::SendMessage(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
};

class ComboBox : public Window {
 public:
  // Returns the new entry's index, or a negative value on failure. The control gets a pointer into
  // text, not a string object.
  int AddString(const std::string& text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  int GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
  // -1 when nothing is selected.
  int GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }
  // An index of -1 clears the selection.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  // Asks for the length first and then the text; empty when the control reports an error for the
  // index.
  std::string GetLBText(int index) const;
};

class Slider : public Window {
 public:
  int GetPos() const { return static_cast<int>(::SendMessage(m_hWnd, TBM_GETPOS, 0, 0)); }
  // The position travels in lParam; TRUE in wParam asks for a redraw.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  // Two messages set the limits. The first passes FALSE, so a requested redraw happens once, after
  // both are in place.
  void SetRange(int low, int high, BOOL redraw = FALSE) {
    SendMessage(TBM_SETRANGEMIN, FALSE, low);
    SendMessage(TBM_SETRANGEMAX, redraw, high);
  }
  int GetRangeMin() const { return static_cast<int>(::SendMessage(m_hWnd, TBM_GETRANGEMIN, 0, 0)); }
  int GetRangeMax() const { return static_cast<int>(::SendMessage(m_hWnd, TBM_GETRANGEMAX, 0, 0)); }
  // A tick mark at each multiple of frequency: 10 over a range of 0 to 100 puts marks ten apart.
  void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
  // The distance moved by a page step; the result is the previous size.
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
};

class ProgressBar : public Window {
 public:
  // Both limits share one lParam, low in the low word: SetRange(0, 100) sends 0x00640000. Limits
  // beyond 16 bits need SetRange32.
  void SetRange(short low, short high) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(low), static_cast<WORD>(high)));
  }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(::SendMessage(m_hWnd, PBM_GETPOS, 0, 0)); }
  // wParam picks the limit that is returned: TRUE the low one, FALSE the high one.
  void GetRange(int& low, int& high) const {
    low = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, TRUE, 0));
    high = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, FALSE, 0));
  }
};

// Items and columns are addressed by zero-based index, and column 0 is the item's own text. Calls
// that need more than two values pass an LVITEM or LVCOLUMN record, filled in the .cpp file.
class ListView : public Window {
 public:
  int GetItemCount() const { return static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }
  // The mask says which of the other arguments count. Returns the index the item got, which can
  // differ from the one asked for in a sorted list, or -1.
  int InsertItem(UINT mask, int item, const std::string& text, UINT state, UINT stateMask, int image,
                 LPARAM param);
  int InsertItem(int item, const std::string& text, int image = 0);
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // subItem 0 reads the item's own text, higher numbers the further columns.
  std::string GetItemText(int item, int subItem = 0) const;
  BOOL SetItemText(int item, int subItem, const std::string& text);
  // The caller fills in the mask and the indices first, and for text also a buffer and its size in
  // cchTextMax.
  BOOL GetItem(LVITEM* item) const { return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  // To select an item, pass LVIS_SELECTED as both state and mask; a state of 0 with the same mask
  // deselects it.
  BOOL SetItemState(int item, UINT state, UINT mask);
  // Returns the state bits named in mask.
  UINT GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(::SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
  }
  // The search begins after start, so -1 includes item 0, and passing the last result back walks
  // through the matches until -1.
  int GetNextItem(int start, UINT flags) const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
  }
  // The first selected item, -1 when none.
  int GetSelectedItem() const { return GetNextItem(-1, LVNI_SELECTED); }
  // code names the part of the item to measure, such as its icon or label; the result lands in
  // rect.
  BOOL GetItemRect(int item, RECT* rect, int code) const;
  int InsertColumn(int column, const std::string& heading, int format, int width);
  BOOL SetColumnWidth(int column, int width) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width)); }
  // wParam 0 applies no mask, so the whole extended style is replaced. To add a bit, include the
  // ones already set.
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style))); }
  // kind tells which list is set, such as the small or the normal icons. Returns the list it
  // replaces.
  HIMAGELIST SetImageList(HIMAGELIST list, int kind) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
  }
  int SetHotItem(int item) { return static_cast<int>(SendMessage(LVM_SETHOTITEM, static_cast<WPARAM>(item))); }
  BOOL EnsureVisible(int item) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item))); }
};
