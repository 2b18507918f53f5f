/*
 * Ties a heap-allocated string pair to each inserted item through the item's data value. The
 * handlers for deleting one item, deleting all and destroying the window free the pairs before the
 * default handling removes the items.
 */
#include "controls/cursor_list_ctrl.h"

const MessageMap* CCursorListCtrl::GetMessageMap() const {
  static const MessageMap map(ListView::GetMessageMap(),
                              {OnMessage(WM_SETCURSOR, &CCursorListCtrl::OnSetCursor),
                               OnMessage(WM_LBUTTONDOWN, &CCursorListCtrl::OnLButtonDown),
                               OnMessage(WM_DESTROY, &CCursorListCtrl::OnDestroy),
                               OnMessage(LVM_DELETEITEM, &CCursorListCtrl::OnDeleteItem),
                               OnMessage(LVM_DELETEALLITEMS, &CCursorListCtrl::OnDeleteAllItems)});
  return &map;
}

int CCursorListCtrl::InsertItemWithStrings(int item, const std::string& text, const std::string& first,
                                           const std::string& second) {
  auto* strings = new StringPair(first, second);
  const int index = InsertItem(LVIF_TEXT | LVIF_PARAM, item, text, 0, 0, 0, reinterpret_cast<LPARAM>(strings));
  // No item took the pair over, so it is freed here.
  if (index < 0) delete strings;
  return index;
}

// The pointer stays valid only until the item is deleted. The data value is taken to be a pair, so
// items must not carry any other data.
const CCursorListCtrl::StringPair* CCursorListCtrl::GetItemStrings(int item) const {
  LVITEM lv;
  lv.mask = LVIF_PARAM;
  lv.iItem = item;
  return GetItem(&lv) ? reinterpret_cast<const StringPair*>(lv.lParam) : nullptr;
}

// Leaves the item pointing at freed memory, so the item must be removed straight afterwards. An
// item without a pair is harmless, as deleting null does nothing.
void CCursorListCtrl::FreeStrings(int item) { delete GetItemStrings(item); }

void CCursorListCtrl::FreeAllStrings() {
  for (int item = 0; item < GetItemCount(); ++item) FreeStrings(item);
}

LRESULT CCursorListCtrl::OnSetCursor(WPARAM, LPARAM) {
  if (!m_cursor) return Default();
  SetCursor(m_cursor);
  return TRUE;
}

LRESULT CCursorListCtrl::OnLButtonDown(WPARAM, LPARAM) {
  if (GetFocus() != this) SetFocus();
  // Skipping the default handling keeps a press from selecting or dragging an item.
  return 0;
}

LRESULT CCursorListCtrl::OnDestroy(WPARAM, LPARAM) {
  FreeAllStrings();
  return Default();
}

LRESULT CCursorListCtrl::OnDeleteItem(WPARAM wParam, LPARAM) {
  FreeStrings(static_cast<int>(wParam));
  return Default();
}

LRESULT CCursorListCtrl::OnDeleteAllItems(WPARAM, LPARAM) {
  FreeAllStrings();
  return Default();
}
