#include "platform/gdi/sys_colors.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<COLORREF, 31> kClassicColours = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // unused slot 25
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

bool InTable(int index) { return index >= 0 && index < static_cast<int>(kClassicColours.size()); }

SysColorSource g_source = nullptr;

}  // namespace

COLORREF GetSysColor(int index) {
  if (!InTable(index)) return RGB(0, 0, 0);
  if (g_source) {
    if (std::optional<COLORREF> colour = g_source(index)) return *colour;
  }
  return kClassicColours[index];
}

SysColorSource SetSysColorSource(SysColorSource source) { return std::exchange(g_source, source); }

HBRUSH GetSysColorBrush(int index) {
  static const auto brushes = [] {
    std::array<Brush*, kClassicColours.size()> b{};
    for (std::size_t i = 0; i < b.size(); ++i) {
      b[i] = new Brush(BS_SOLID, kClassicColours[i]);
      b[i]->stock = true;
    }
    return b;
  }();
  if (!InTable(index)) return nullptr;
  // The look may have changed since the brush was last handed out.
  brushes[index]->color = GetSysColor(index);
  return brushes[index];
}
