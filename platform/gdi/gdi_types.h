// The handles, records and constants of the drawing layer, in the vocabulary
// the program's code is written in. Handles point at our own objects
// (gdi_objects.h); a null handle is "none".
#pragma once

#include "platform/sys/win_types.h"

// Names the drawing layer's handles, records and constants so that other code can pass them around
// without the object definitions. The structs are only declared here, and a handle is a plain
// pointer to one, so copying or comparing a handle needs nothing more, while reading through it
// needs the full type. The records carry descriptions in and out of the Create* and Get* calls.
// The constants work as indexes, single choices or bit flags, depending on their group. Two
// converters bridge the COLORREF byte order and that of surface pixels.
struct GdiObject;
struct Bitmap;
struct Brush;
struct Pen;
struct Font;
struct Region;
struct Palette;
struct IconImage;
struct DeviceContext;

using HGDIOBJ = GdiObject*;
using HBITMAP = Bitmap*;
using HBRUSH = Brush*;
using HPEN = Pen*;
using HFONT = Font*;
using HRGN = Region*;
using HPALETTE = Palette*;
using HICON = IconImage*;
using HCURSOR = IconImage*;
using HDC = DeviceContext*;

// A device-dependent bitmap as GetObject describes it.
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  // Bytes in one row of pixels, as opposed to bmWidth, which counts pixels.
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};

// A font description; 60 bytes, the layout stored files keep.
constexpr int LF_FACESIZE = 32;
struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  // Zero-filled, so a copy of at most LF_FACESIZE - 1 = 31 bytes stays terminated.
  char lfFaceName[LF_FACESIZE] = {};
};
// Five 4-byte numbers, eight single bytes and 32 name bytes make 20 + 8 + 32 = 60, with no
// padding. A new or widened field would shift what stored fonts hold, and this stops the build.
static_assert(sizeof(LOGFONT) == 60);

struct TEXTMETRIC {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
};

struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  // As wide as a pointer, because the Windows API lets pattern brushes pass a handle or an address
  // here; hatched brushes put an HS_ value in it.
  std::uintptr_t lbHatch = 0;
};

struct LOGPEN {
  UINT lopnStyle = 0;
  // A pen has one width, and in the Windows API it is x that holds it; y is not used.
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};

// GetIconInfo fills both bitmap handles with fresh copies that the receiver has to delete, while
// CreateIconIndirect leaves the ones it is given with the caller.
struct ICONINFO {
  BOOL fIcon = TRUE;
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  HBITMAP hbmMask = nullptr;
  HBITMAP hbmColor = nullptr;
};

struct PALETTEENTRY {
  BYTE peRed = 0;
  BYTE peGreen = 0;
  BYTE peBlue = 0;
  BYTE peFlags = 0;
};

// A logical palette: palNumEntries entries follow from palPalEntry on.
struct LOGPALETTE {
  WORD palVersion = 0x300;
  WORD palNumEntries = 0;
  // The array is declared with one entry but runs on past the struct, so the memory must be sized
  // by hand: 8 bytes cover the first entry, and 256 entries need 8 + 255 * 4 = 1028.
  PALETTEENTRY palPalEntry[1];
};

// Pixel colour of a COLORREF and back (the surface keeps 0xFFRRGGBB).
constexpr std::uint32_t PixelOf(COLORREF c) {
  // A COLORREF has red in its lowest byte and a pixel has blue there, so the two ends swap:
  // RGB(255, 128, 0) is 0x000080FF and becomes 0xFFFF8000. The top byte is forced to opaque
  // whatever the COLORREF held there.
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF ColorRefOf(std::uint32_t pixel) {
  // The casts keep the low byte of each shift, which drops the alpha: 0xFFFF8000 gives back
  // 0x000080FF. A pixel that was not opaque therefore does not survive the round trip through
  // PixelOf.
  return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
             static_cast<BYTE>(pixel));
}

// RGB leaves the top byte zero, so no real colour equals this. Test for it before converting:
// PixelOf would turn it into opaque white.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// GetObject kinds.
constexpr LONG OBJ_PEN = 1;
// These numbers do not follow the order of GdiKind, so a kind has to be mapped to them and cannot
// be cast.
constexpr LONG OBJ_BRUSH = 2;
constexpr LONG OBJ_DC = 3;
constexpr LONG OBJ_PAL = 5;
constexpr LONG OBJ_FONT = 6;
constexpr LONG OBJ_BITMAP = 7;
constexpr LONG OBJ_REGION = 8;
constexpr LONG OBJ_MEMDC = 10;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
// Brushes, pens and fonts share one range of indexes, so an index alone tells which type of object
// comes back. The range has gaps, such as 9.
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
// The same value under a second name; a switch cannot have a case for both.
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Brush and pen styles.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;
// Hatch patterns of hatched brushes.
constexpr int HS_HORIZONTAL = 0;
// The patterns run from 0 to 5 without a gap, which lets a single comparison with HS_DIAGCROSS
// check an unsigned hatch number.
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// Binary raster operations of pens.
constexpr int R2_BLACK = 1;
// Each code less one is a truth table of four bits, where bit 2 * pen + destination is the result.
// R2_COPYPEN gives 12, binary 1100: set exactly where the pen is set. R2_XORPEN gives 6, binary
// 0110: set where pen and destination differ.
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Mapping modes (only the text mode maps).
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// DIB colour usage.
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// Clip results.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;
// How CombineRgn joins two regions.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x2;
constexpr UINT ETO_CLIPPED = 0x4;

// DrawText flags.
constexpr UINT DT_TOP = 0x0;
// Top and left are zero, so they cannot be tested with a mask; they hold when the centre, right
// and bottom bits are absent.
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_EDITCONTROL = 0x2000;

// Font weights, character sets and qualities.
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE NONANTIALIASED_QUALITY = 3;

// DrawState kinds and states.
constexpr UINT DST_ICON = 0x3;
constexpr UINT DST_BITMAP = 0x4;
constexpr UINT DSS_NORMAL = 0x0;
// Lies above the low four bits, which DrawState masks out to find the kind, so a state and a kind
// combine with |.
constexpr UINT DSS_DISABLED = 0x20;

// DrawIconEx flags.
constexpr UINT DI_MASK = 0x1;
constexpr UINT DI_IMAGE = 0x2;
// Both bits together: DI_MASK | DI_IMAGE.
constexpr UINT DI_NORMAL = 0x3;

// System colours.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// Index 25 has no name here, so a table indexed by these constants needs a filler entry before
// this one.
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
