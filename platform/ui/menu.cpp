/*
 * Keeps menus in a process-wide table keyed by handle and builds a Qt menu from one only when it
 * is shown. Functions given a handle look it up first, so one that is unknown or destroyed gets a
 * failure or empty answer. AppendMenu links submenus into a tree, which Fill, DestroyMenu and
 * IsMenuOrSubmenu walk recursively. TrackPopupMenu waits for a choice, then returns its id or
 * posts it to the owner.
 */
#include "platform/ui/menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <cctype>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// Has no content, because only its address matters: that address is the HMENU.
struct MenuHandle_ {};

namespace {

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;
  HMENU submenu = nullptr;
};

// Records are allocated singly on the heap, so the handle's address stays the same when the table
// grows.
struct MenuRecord {
  MenuHandle_ handle;
  std::vector<MenuItem> items;
};

std::unordered_map<HMENU, std::unique_ptr<MenuRecord>>& Menus() {
  static std::unordered_map<HMENU, std::unique_ptr<MenuRecord>> menus;
  return menus;
}

MenuRecord* Find(HMENU menu) {
  auto it = Menus().find(menu);
  return it == Menus().end() ? nullptr : it->second.get();
}

// The pointer leads into the item vector, so it holds only until the menu is appended to or
// destroyed.
const MenuItem* ItemAt(HMENU menu, int position) {
  MenuRecord* r = Find(menu);
  if (!r || position < 0 || position >= static_cast<int>(r->items.size())) return nullptr;
  return &r->items[static_cast<std::size_t>(position)];
}

// The character after the first single '&' of the text, or 0.
char Mnemonic(const std::string& text) {
  // A doubled "&&" is a literal ampersand and is skipped as a pair: "Save && &Exit" gives 'e'. An
  // '&' at the very end has no character after it and is ignored.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    ++i;
  }
  return 0;
}

void Fill(QMenu& qmenu, const MenuRecord& record) {
  for (const MenuItem& item : record.items) {
    if (item.flags & MF_SEPARATOR) {
      qmenu.addSeparator();
      continue;
    }
    const QString text = QString::fromStdString(item.text);
    if (MenuRecord* sub = Find(item.submenu)) {
      Fill(*qmenu.addMenu(text), *sub);
      continue;
    }
    QAction* action = qmenu.addAction(text);
    // The id travels with the action, so TrackPopupMenu can read it back from whichever action was
    // chosen.
    action->setData(QVariant::fromValue<qulonglong>(item.id));
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    action->setCheckable(item.flags & MF_CHECKED);
    action->setChecked(item.flags & MF_CHECKED);
  }
}

}  // namespace

HMENU CreatePopupMenu() {
  auto record = std::make_unique<MenuRecord>();
  // Taken before the record is moved into the table; the move passes on ownership, not the
  // object's address.
  HMENU handle = &record->handle;
  Menus().emplace(handle, std::move(record));
  return handle;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  MenuRecord* r = Find(menu);
  if (!r) return FALSE;
  MenuItem item{flags, id, text ? text : "", nullptr};
  if (flags & MF_POPUP) {
    item.submenu = reinterpret_cast<HMENU>(id);
    // Refuses a menu inside itself. Once B is in A, adding A to B fails, because the recursive
    // walks would otherwise never end.
    if (!Find(item.submenu) || IsMenuOrSubmenu(item.submenu, menu)) return FALSE;
    // The argument was a handle, not a command id.
    item.id = 0;
  }
  r->items.push_back(std::move(item));
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  MenuRecord* r = Find(menu);
  if (!r) return FALSE;
  for (const MenuItem& item : r->items) {
    // A submenu that was already destroyed is not found, so this call simply returns FALSE.
    if (item.submenu) DestroyMenu(item.submenu);
  }
  Menus().erase(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Find(menu) != nullptr; }

int GetMenuItemCount(HMENU menu) {
  MenuRecord* r = Find(menu);
  return r ? static_cast<int>(r->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  const MenuItem* item = ItemAt(menu, position);
  if (!item) return static_cast<UINT>(-1);
  return item->submenu ? static_cast<UINT>(-1) : static_cast<UINT>(item->id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  const MenuItem* item = ItemAt(menu, position);
  return item ? item->submenu : nullptr;
}

std::string GetMenuItemText(HMENU menu, int position) {
  const MenuItem* item = ItemAt(menu, position);
  return item ? item->text : std::string();
}

bool IsMenuOrSubmenu(HMENU menu, HMENU candidate) {
  MenuRecord* r = Find(menu);
  if (!r || !candidate) return false;
  if (menu == candidate) return true;
  for (const MenuItem& item : r->items) {
    if (item.submenu && IsMenuOrSubmenu(item.submenu, candidate)) return true;
  }
  return false;
}

LRESULT MenuCharResult(HMENU menu, char typed) {
  MenuRecord* r = Find(menu);
  const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
  // A zero character must be ruled out, since Mnemonic also returns 0 for items without one.
  for (std::size_t i = 0; r && wanted && i < r->items.size(); ++i) {
    if (Mnemonic(r->items[i].text) == wanted) return MAKELONG(static_cast<WORD>(i), MNC_EXECUTE);
  }
  return MAKELONG(0, MNC_IGNORE);
}

void MeasureMenuItem(HMENU menu, MEASUREITEMSTRUCT* item) {
  MenuRecord* r = Find(menu);
  if (!r || !item) return;
  std::string text;
  for (const MenuItem& entry : r->items) {
    // Only this menu's own items are searched, and the last one with the id wins. If none matches,
    // an empty text is measured.
    if (entry.id == item->itemID) text = entry.text;
  }
  HDC hdc = CreateCompatibleDC(nullptr);
  SelectObject(hdc, WindowFont(nullptr));
  SIZE extent;
  TEXTMETRIC metrics;
  const bool measured = GetTextExtentPoint32(hdc, text.c_str(), -1, &extent) && GetTextMetrics(hdc, &metrics);
  DeleteDC(hdc);
  // Room for a check mark before the text and a margin after it.
  constexpr int kCheckRoom = 20, kMargin = 8, kLeading = 6;
  // A text 50 wide and 13 high gives an item of 78 by 19.
  item->itemWidth = static_cast<UINT>((measured ? extent.cx : 0) + kCheckRoom + kMargin);
  item->itemHeight = static_cast<UINT>((measured ? metrics.tmHeight : 13) + kLeading);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  MenuRecord* r = Find(menu);
  if (!r) return FALSE;
  QMenu qmenu;
  Fill(qmenu, *r);
  // The call blocks until the menu closes. The actions belong to qmenu, so the id must be read
  // before this function ends; a dismissed menu yields 0.
  QPointer<QAction> chosen = qmenu.exec(QPoint(x, y));
  const UINT_PTR id = chosen ? static_cast<UINT_PTR>(chosen->data().toULongLong()) : 0;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  // Posted rather than sent, so the owner handles the command later from its message queue.
  if (id) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  return TRUE;
}
