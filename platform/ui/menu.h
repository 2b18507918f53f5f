// Pop-up menus: a menu is a list of items (commands, separators and
// submenus) behind a handle; TrackPopupMenu shows one at a screen point and
// waits until the user chose an item or dismissed it.
#pragma once

#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/ui/messages.h"

struct MenuHandle_;
using HMENU = MenuHandle_*;

// AppendMenu flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// WM_MENUCHAR answers (high word of the result).
constexpr WORD MNC_IGNORE = 0;
constexpr WORD MNC_EXECUTE = 2;

// Owner-drawn item kind of WM_MEASUREITEM and WM_DRAWITEM.
constexpr UINT ODT_MENU = 1;

// For a menu item, itemData holds the handle of the item's menu.
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  DWORD_PTR itemData = 0;
};

HMENU CreatePopupMenu();
// For MF_POPUP, id is the submenu's handle; the menu then owns the submenu.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// The command id of the item; -1 for a submenu, 0 for a separator.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
std::string GetMenuItemText(HMENU menu, int position);
// Whether the candidate is the menu itself or one of its submenus, at any depth.
bool IsMenuOrSubmenu(HMENU menu, HMENU candidate);
// The WM_MENUCHAR answer for a typed character: MNC_EXECUTE with the
// position of the first item whose '&' mnemonic it is, else MNC_IGNORE.
LRESULT MenuCharResult(HMENU menu, char typed);
// Fills the size of an owner-drawn item of the menu in the dialog font.
void MeasureMenuItem(HMENU menu, MEASUREITEMSTRUCT* item);

// Shows the menu with its top-left corner at (x, y) in screen coordinates.
// With TPM_RETURNCMD the chosen command id is returned (0 when none was);
// otherwise the choice is posted to the owner as WM_COMMAND and TRUE returned.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* unused);
