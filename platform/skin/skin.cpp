/*
 * Imitates a skin with one built-in Qt palette. StartSkinning installs two hooks, one that skins
 * dialogs as they are created and one that answers system colour queries; SkinWindow and
 * ExcludeFromSkin then switch single windows, sharing one state with the set of excluded handles.
 */
#include "platform/skin/skin.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <fstream>
#include <set>

#include "platform/gdi/sys_colors.h"
#include "platform/ui/palette_colors.h"
#include "platform/ui/window.h"

namespace {

struct SkinState {
  bool started = false;
  std::string defaultName;
  std::set<HWND> excluded;
};

SkinState& State() {
  static SkinState state;
  return state;
}

QPalette SteelPalette() {
  QPalette p = QApplication::palette();
  p.setColor(QPalette::Window, QColor(0xD8, 0xDE, 0xE8));
  p.setColor(QPalette::Button, QColor(0xC4, 0xCC, 0xDA));
  p.setColor(QPalette::Base, QColor(0xF4, 0xF6, 0xFA));
  p.setColor(QPalette::Highlight, QColor(0x4A, 0x61, 0x84));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::WindowText, QColor(0x1E, 0x24, 0x30));
  p.setColor(QPalette::ButtonText, QColor(0x1E, 0x24, 0x30));
  return p;
}

// A palette whose every colour is the widget's own, so nothing of a skinned
// parent reaches it.
QPalette ExplicitPalette(const QPalette& base) {
  QPalette p;
  for (int g = 0; g < QPalette::NColorGroups; ++g) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = static_cast<QPalette::ColorGroup>(g);
      const auto role = static_cast<QPalette::ColorRole>(r);
      p.setColor(group, role, base.color(group, role));
    }
  }
  return p;
}

QWidget* WidgetOf(HWND hwnd) {
  Window* w = Window::FromHandle(hwnd);
  return w ? w->Widget() : nullptr;
}

// With the skin on, the system colours are the skin's.
std::optional<COLORREF> SkinSysColor(int index) { return PaletteSysColor(SteelPalette(), index); }

// Until a default name is set, new dialogs keep their normal look.
void SkinDialog(HWND hwnd) {
  if (!State().defaultName.empty()) SkinWindow(hwnd, State().defaultName);
}

}  // namespace

bool StartSkinning() {
  if (!State().started) {
    State().started = true;
    SetDialogCreatedHook(SkinDialog);
    SetSysColorSource(SkinSysColor);
  }
  return true;
}

// Only checks that the file opens; its contents have no effect on the colours.
bool LoadSkin(const std::filesystem::path& file) { return std::ifstream(file, std::ios::binary).good(); }

bool SetDefaultSkinName(const std::string& name) {
  // The name is kept even when skinning has not started and the result is false, so it applies
  // once StartSkinning is called.
  State().defaultName = name;
  return State().started;
}

// The name is ignored: every skin gives the same palette. Skinning a window also lifts its earlier
// exclusion.
bool SkinWindow(HWND hwnd, const std::string&) {
  QWidget* w = WidgetOf(hwnd);
  if (!w || !State().started) return false;
  w->setPalette(SteelPalette());
  // Qt does not normally paint a child widget's background, so the palette's window colour would
  // not show without this.
  w->setAutoFillBackground(true);
  State().excluded.erase(hwnd);
  return true;
}

bool ExcludeFromSkin(HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return false;
  // An own palette stops the skinned parent's from reaching the window.
  w->setPalette(ExplicitPalette(QApplication::palette()));
  State().excluded.insert(hwnd);
  return true;
}

// Judges by the window colour alone, so a child that inherits a skinned parent's palette counts as
// skinned too.
bool IsSkinned(HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  return w && State().started && !State().excluded.count(hwnd) &&
         w->palette().color(QPalette::Window) == SteelPalette().color(QPalette::Window);
}
