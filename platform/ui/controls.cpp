/*
 * Turns typed calls into control messages. The methods fill a record or buffer on their own stack,
 * pass its address in lParam and unpack the result. SendMessage returns after the control has
 * handled the message, so these locals live long enough.
 */
#include "platform/ui/controls.h"

#include <vector>

// The parent passes its WM_DRAWITEM back here, with lParam pointing to the draw record. Returning
// true reports it as handled; other messages go to the base class.
bool Button::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return Window::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  *result = TRUE;
  return true;
}

std::string ComboBox::GetLBText(int index) const {
  const LRESULT length = ::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // A negative length is the control's error answer, as for an index outside the list.
  if (length < 0) return {};
  // One more byte for the terminator: a text of 5 characters needs 6.
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
  ::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  return buffer.data();
}

int ListView::InsertItem(UINT mask, int item, const std::string& text, UINT state, UINT stateMask, int image,
                         LPARAM param) {
  // pszText is a pointer to writable characters, so a copy is lent instead of the caller's const
  // string.
  std::string copy = text;
  LVITEM record;
  record.mask = mask;
  record.iItem = item;
  record.state = state;
  record.stateMask = stateMask;
  record.pszText = copy.data();
  record.iImage = image;
  record.lParam = param;
  return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&record)));
}

int ListView::InsertItem(int item, const std::string& text, int image) {
  // The mask names text and image as valid, so the zeros for state and param are placeholders.
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0);
}

std::string ListView::GetItemText(int item, int subItem) const {
  // Texts are fetched into a fixed 4096-byte buffer; cchTextMax tells the control that limit. The
  // zero fill gives an empty string if nothing is written.
  std::vector<char> buffer(4096, '\0');
  LVITEM record;
  record.iSubItem = subItem;
  record.pszText = buffer.data();
  record.cchTextMax = static_cast<int>(buffer.size());
  ::SendMessage(m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record));
  return buffer.data();
}

BOOL ListView::SetItemText(int item, int subItem, const std::string& text) {
  std::string copy = text;
  LVITEM record;
  record.iSubItem = subItem;
  record.pszText = copy.data();
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record)));
}

BOOL ListView::SetItemState(int item, UINT state, UINT mask) {
  LVITEM record;
  record.state = state;
  // The mask selects the state bits to change; bits outside it keep their value.
  record.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record)));
}

BOOL ListView::GetItemRect(int item, RECT* rect, int code) const {
  // The message takes the wanted part of the item in rect->left and overwrites it with the answer,
  // so rect must not be null.
  rect->left = code;
  return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

int ListView::InsertColumn(int column, const std::string& heading, int format, int width) {
  std::string copy = heading;
  LVCOLUMN record;
  record.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  record.fmt = format;
  record.cx = width;
  record.pszText = copy.data();
  record.iSubItem = column;
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&record)));
}
