/*
 * Creates, describes and destroys the objects a context can select, and supplies the shared stock
 * set. Creators check their arguments, return null for what they refuse, and otherwise give the
 * caller an object to release with DeleteObject. Objects share a base with a kind tag, which
 * GetObject and GetObjectType switch on before casting. The base's stock flag and selection count
 * decide whether DeleteObject may free the object.
 */
#include "platform/gdi/gdi_objects.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/gdi/device_context.h"
#include "platform/gdi/raster.h"

namespace {

// Surfaces hold 32-bit pixels even for monochrome bitmaps, so this limit means 1 GiB of pixels.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;

bool SizeAllowed(int width, int height) {
  // The product is taken in 64 bits: 65536 x 65536 would not fit an int and could slip past the
  // limit.
  return width > 0 && height > 0 && std::int64_t{width} * height <= kMaxBitmapPixels;
}

template <typename T>
T* MakeStock(T* object) {
  // This flag is what makes DeleteObject leave the shared object alone.
  object->stock = true;
  return object;
}

LOGFONT StockLogFont(const char* face, LONG height, LONG weight) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  // strncpy fills the unused part with zeros, so the names used here, all shorter than the limit,
  // end up terminated.
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

template <typename T>
int CopyOut(const T& value, int size, void* buffer) {
  if (!buffer) return sizeof(T);
  if (size < static_cast<int>(sizeof(T))) return 0;
  std::memcpy(buffer, &value, sizeof(T));
  return sizeof(T);
}

void LoadMonochromeBits(Bitmap& bitmap, const BYTE* bits) {
  // Rows of 1-bit pixels, most significant bit first, padded to 16 bits; 1 is white.
  std::size_t stride = ((static_cast<std::size_t>(bitmap.surface.width) + 15) / 16) * 2;
  for (int y = 0; y < bitmap.surface.height; ++y) {
    const BYTE* row = bits + y * stride;
    std::uint32_t* out = bitmap.surface.row(y);
    for (int x = 0; x < bitmap.surface.width; ++x)
      out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
  }
}

void LoadColourBits(Bitmap& bitmap, const BYTE* bits) {
  // Rows of blue, green, red, unused bytes.
  for (int y = 0; y < bitmap.surface.height; ++y) {
    std::uint32_t* out = bitmap.surface.row(y);
    // bits runs on across rows without a reset, as these rows have no padding.
    for (int x = 0; x < bitmap.surface.width; ++x, bits += 4)
      out[x] = 0xFF000000u | (std::uint32_t{bits[2]} << 16) | (std::uint32_t{bits[1]} << 8) | bits[0];
  }
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // Must come before SizeAllowed, which would refuse a zero size; here it yields a 1 x 1
  // monochrome bitmap instead.
  if (width == 0 || height == 0) return new Bitmap(1, 1, true);
  if (!SizeAllowed(width, height) || planes != 1) return nullptr;
  auto* bitmap = new Bitmap(width, height, bitsPerPixel == 1);
  // bits must hold all rows, since no length is given. At depths other than 1 and 32 it is not
  // read.
  if (bits && bitsPerPixel == 1) LoadMonochromeBits(*bitmap, static_cast<const BYTE*>(bits));
  if (bits && bitsPerPixel == 32) LoadColourBits(*bitmap, static_cast<const BYTE*>(bits));
  return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (!hdc) return nullptr;
  if (width == 0 || height == 0) return new Bitmap(1, 1, true);
  if (!SizeAllowed(width, height)) return nullptr;
  // The context decides the depth, so the same size can give a monochrome or a colour bitmap
  // depending on hdc.
  return new Bitmap(width, height, IsMonochromeDC(hdc));
}

HBRUSH CreateSolidBrush(COLORREF color) { return new Brush(BS_SOLID, color & 0xFFFFFF); }

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  // Only solid and null styles pass, so FillWith can treat a brush that isn't BS_NULL as one plain
  // colour.
  if (!lb || (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL)) return nullptr;
  return new Brush(lb->lbStyle, lb->lbColor & 0xFFFFFF);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) return nullptr;
  // Widths below 1 become 1, the thinnest line LineTo draws.
  return new Pen(style, width < 1 ? 1 : width, color & 0xFFFFFF);
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return nullptr;
  // The entries run on past the record's own first one.
  const auto* entries = reinterpret_cast<const PALETTEENTRY*>(
      reinterpret_cast<const BYTE*>(palette) + offsetof(LOGPALETTE, palPalEntry));
  // The entries are copied, so the caller may free its record; until then it must really hold
  // palNumEntries of them.
  return new Palette(std::vector<PALETTEENTRY>(entries, entries + palette->palNumEntries));
}

// The objects are built on the first call and shared by all later ones, so equal indexes return
// equal pointers.
HGDIOBJ GetStockObject(int index) {
  // The order must follow the constants from WHITE_BRUSH to NULL_BRUSH, because the index is used
  // directly.
  static Brush* const brushes[] = {
      MakeStock(new Brush(BS_SOLID, RGB(255, 255, 255))), MakeStock(new Brush(BS_SOLID, RGB(192, 192, 192))),
      MakeStock(new Brush(BS_SOLID, RGB(128, 128, 128))), MakeStock(new Brush(BS_SOLID, RGB(64, 64, 64))),
      MakeStock(new Brush(BS_SOLID, RGB(0, 0, 0))),       MakeStock(new Brush(BS_NULL, 0))};
  static Pen* const pens[] = {MakeStock(new Pen(PS_SOLID, 1, RGB(255, 255, 255))),
                              MakeStock(new Pen(PS_SOLID, 1, RGB(0, 0, 0))),
                              MakeStock(new Pen(PS_NULL, 1, 0))};
  static Font* const oemFixed = MakeStock(new Font(StockLogFont("Courier", 12, FW_NORMAL)));
  static Font* const ansiFixed = MakeStock(new Font(StockLogFont("Courier", 13, FW_NORMAL)));
  static Font* const ansiVar = MakeStock(new Font(StockLogFont("MS Sans Serif", 13, FW_NORMAL)));
  static Font* const system = MakeStock(new Font(StockLogFont("System", 16, FW_BOLD)));
  // A negative height asks for the character height, a positive one for the cell height including
  // internal leading.
  static Font* const gui = MakeStock(new Font(StockLogFont("MS Shell Dlg", -11, FW_NORMAL)));
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return brushes[index];
  if (index >= WHITE_PEN && index <= NULL_PEN) return pens[index - WHITE_PEN];
  switch (index) {
    case OEM_FIXED_FONT: return oemFixed;
    case ANSI_FIXED_FONT: return ansiFixed;
    case ANSI_VAR_FONT: return ansiVar;
    case SYSTEM_FONT: return system;
    case DEFAULT_GUI_FONT: return gui;
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  // Tested before the selection count, so deleting a stock object reports success even while it is
  // selected, and frees nothing.
  if (object->stock) return TRUE;
  // A context still points at a selected object, so freeing it would leave that pointer dangling.
  if (object->selections > 0) return FALSE;
  delete object;
  return TRUE;
}

// Returns the bytes written, the size needed when buffer is null, or 0 for a failure or a kind
// without a record.
int GetObject(HGDIOBJ object, int size, void* buffer) {
  if (!object) return 0;
  switch (object->kind) {
    case GdiKind::Bitmap: {
      auto* b = static_cast<Bitmap*>(object);
      BITMAP bm;
      bm.bmWidth = b->surface.width;
      bm.bmHeight = b->surface.height;
      if (b->dibSection) {
        bm.bmBitsPixel = b->dibHeader.biBitCount;
        // DIB section rows round up to 32 bits, while monochrome bitmaps below round to 16: at
        // width 10, a 24-bit section has 32 bytes per row and a monochrome bitmap 2.
        bm.bmWidthBytes = static_cast<LONG>(((b->surface.width * bm.bmBitsPixel + 31) / 32) * 4);
        // Points at the bitmap's own storage, not a copy, so it is good only while the bitmap
        // exists.
        bm.bmBits = b->dibBits.data();
      } else {
        bm.bmBitsPixel = b->monochrome ? 1 : 32;
        bm.bmWidthBytes = b->monochrome ? ((b->surface.width + 15) / 16) * 2 : b->surface.width * 4;
      }
      return CopyOut(bm, size, buffer);
    }
    case GdiKind::Font: return CopyOut(static_cast<Font*>(object)->logfont, size, buffer);
    case GdiKind::Pen: {
      auto* p = static_cast<Pen*>(object);
      // LOGPEN carries the width in the x of a POINT; y is set to 0.
      LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
      return CopyOut(lp, size, buffer);
    }
    case GdiKind::Brush: {
      auto* b = static_cast<Brush*>(object);
      LOGBRUSH lb{b->style, b->color, 0};
      return CopyOut(lb, size, buffer);
    }
    case GdiKind::Region:
    case GdiKind::Palette: return 0;
  }
  return 0;
}

DWORD GetObjectType(HGDIOBJ object) {
  if (!object) return 0;
  switch (object->kind) {
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Font: return OBJ_FONT;
    case GdiKind::Region: return OBJ_REGION;
    case GdiKind::Palette: return OBJ_PAL;
  }
  return 0;
}

const PixelSurface* GetBitmapSurface(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  // Picks up what the caller wrote through the section's bits. Later writes need another call
  // before the surface is read.
  if (bitmap->dibSection) ImportDibSection(*bitmap);
  // The surface still belongs to the bitmap, so the pointer must not be used after DeleteObject
  // frees it.
  return &bitmap->surface;
}
