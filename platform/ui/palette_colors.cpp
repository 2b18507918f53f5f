/*
 * Looks up the colour a Qt palette holds for a system colour index. A fixed table pairs each
 * supported index with a palette group and role, and the search takes the first entry that
 * matches. An index without an entry gives no value, so the caller needs a fallback of its own.
 */
#include "platform/ui/palette_colors.h"

#include <QPalette>

#include <array>

namespace {

struct PaletteRole {
  int index;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// Several indices may share a role, as the button face and both menu colours do. Grey text is the
// one entry from the Disabled group: it is the ordinary Text role as a disabled widget shows it.
constexpr std::array kPaletteRoles = {
    PaletteRole{COLOR_BTNFACE, QPalette::Active, QPalette::Window},
    PaletteRole{COLOR_MENU, QPalette::Active, QPalette::Window},
    PaletteRole{COLOR_MENUBAR, QPalette::Active, QPalette::Window},
    PaletteRole{COLOR_WINDOW, QPalette::Active, QPalette::Base},
    PaletteRole{COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text},
    PaletteRole{COLOR_MENUTEXT, QPalette::Active, QPalette::WindowText},
    PaletteRole{COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText},
    PaletteRole{COLOR_HIGHLIGHT, QPalette::Active, QPalette::Highlight},
    PaletteRole{COLOR_HIGHLIGHTTEXT, QPalette::Active, QPalette::HighlightedText},
    PaletteRole{COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark},
    PaletteRole{COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light},
    PaletteRole{COLOR_3DLIGHT, QPalette::Active, QPalette::Midlight},
    PaletteRole{COLOR_3DDKSHADOW, QPalette::Active, QPalette::Shadow},
    PaletteRole{COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text},
    PaletteRole{COLOR_INFOBK, QPalette::Active, QPalette::ToolTipBase},
    PaletteRole{COLOR_INFOTEXT, QPalette::Active, QPalette::ToolTipText},
};

}  // namespace

std::optional<COLORREF> PaletteSysColor(const QPalette& palette, int index) {
  for (const PaletteRole& entry : kPaletteRoles) {
    if (entry.index != index) continue;
    const QColor c = palette.color(entry.group, entry.role);
    // COLORREF has no alpha, so a translucent palette colour loses its transparency here.
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
  }
  return std::nullopt;
}
