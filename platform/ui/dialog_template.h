// Dialog templates: a dialog written once as data. Rectangles are in dialog
// units: a horizontal unit is a quarter, a vertical unit an eighth of the
// dialog font's base character cell.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/window.h"

struct ControlTemplate {
  ControlTemplate(int id_, WindowKind kind_, std::string text_, int x_, int y_, int cx_, int cy_,
                  DWORD style_ = WS_VISIBLE, std::vector<std::string> items_ = {})
      : id(id_), kind(kind_), text(std::move(text_)), x(x_), y(y_), cx(cx_), cy(cy_), style(style_),
        items(std::move(items_)) {}

  int id = IDC_STATIC;
  WindowKind kind = WindowKind::Static;
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = WS_VISIBLE;  // WS_CHILD is implied
  std::vector<std::string> items;  // the entries a combo box comes with
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  std::string fontFace = "Tahoma";
  int fontPoints = 8;
  std::vector<ControlTemplate> controls;
};

// The base character cell of the dialog font, in pixels.
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;

// Converts a rectangle in dialog units to pixels.
RECT DialogUnitsToPixels(int x, int y, int cx, int cy);
