// CCursorListCtrl: a list view with its own cursor, whose items each carry
// a pair of strings the control owns. A press only gives it the focus.
#pragma once

#include <string>
#include <utility>

#include "platform/ui/controls.h"
#include "platform/ui/cursors.h"

class CCursorListCtrl : public ListView {
 public:
  using StringPair = std::pair<std::string, std::string>;

  // Ends the window while this object can still free the items' strings.
  ~CCursorListCtrl() override { DestroyWindow(); }

  // The cursor shown over the list; null for the default one. The caller
  // keeps it alive.
  void SetListCursor(HCURSOR cursor) { m_cursor = cursor; }
  // Inserts an item whose data is a new pair of the two strings.
  int InsertItemWithStrings(int item, const std::string& text, const std::string& first, const std::string& second);
  // The item's pair, or null.
  const StringPair* GetItemStrings(int item) const;

 protected:
  const MessageMap* GetMessageMap() const override;

 private:
  LRESULT OnSetCursor(WPARAM, LPARAM);
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  LRESULT OnDestroy(WPARAM, LPARAM);
  LRESULT OnDeleteItem(WPARAM, LPARAM);
  LRESULT OnDeleteAllItems(WPARAM, LPARAM);
  void FreeStrings(int item);
  void FreeAllStrings();

  HCURSOR m_cursor = nullptr;
};
