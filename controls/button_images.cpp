/*
 * Derives button pictures by reading a source through memory contexts and writing a recoloured
 * copy pixel by pixel. The grey and darker variants share one path for bitmaps and one for icons,
 * and differ only in the colour function passed in. Results belong to the caller, and a failed
 * step releases what was made before it returns null. The mask works differently: two block
 * transfers build it and then alter the source bitmap itself.
 */
#include "controls/button_images.h"

#include <functional>

namespace {

using ColorChange = std::function<COLORREF(COLORREF)>;

COLORREF Darker(COLORREF color) { return DarkenColor(color, kDarkerFactor); }

// A memory context with the bitmap selected, released on leaving.
class SelectedBitmap {
 public:
  SelectedBitmap(HDC compatible, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatible)) {
    if (dc_) previous_ = SelectObject(dc_, bitmap);
  }
  ~SelectedBitmap() {
    // The old bitmap goes back in before the context is deleted. GDI lets a bitmap be in only one
    // context at a time and will not delete one that is still selected, so users of this class let
    // it go out of scope first.
    if (!dc_) return;
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  HDC dc() const { return dc_; }
  // False also when the bitmap could not be selected, for example because another context holds
  // it.
  explicit operator bool() const { return dc_ && previous_; }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// Copies the picture pixel by pixel, row by row, changing every pixel for
// which keep() is false.
bool CopyChanged(HBITMAP from, HBITMAP to, int width, int height, const std::function<bool(COLORREF)>& keep,
                 const ColorChange& change) {
  HDC screen = CreateScreenDC();
  bool copied = false;
  {
    SelectedBitmap source(screen, from), target(screen, to);
    if (source && target) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const COLORREF c = GetPixel(source.dc(), x, y);
          SetPixel(target.dc(), x, y, keep(c) ? c : change(c));
        }
      }
      copied = true;
    }
  }
  DeleteDC(screen);
  return copied;
}

HBITMAP ChangedBitmap(HBITMAP source, int width, int height, COLORREF transparent, const ColorChange& change) {
  if (!source || width <= 0 || height <= 0) return nullptr;
  HDC screen = CreateScreenDC();
  // Made compatible with the screen, since a fresh memory context holds a monochrome bitmap and
  // would yield a monochrome copy.
  HBITMAP copy = screen ? CreateCompatibleBitmap(screen, width, height) : nullptr;
  DeleteDC(screen);
  if (!copy) return nullptr;
  if (!CopyChanged(source, copy, width, height, [transparent](COLORREF c) { return c == transparent; }, change)) {
    DeleteObject(copy);
    return nullptr;
  }
  return copy;
}

HICON ChangedIcon(HICON source, const ColorChange& change) {
  ICONINFO info;
  if (!source || !GetIconInfo(source, &info)) return nullptr;
  // The hotspot of an icon is its centre, so doubling it gives the size: 16 means 32 pixels.
  const int width = static_cast<int>(info.xHotspot * 2), height = static_cast<int>(info.yHotspot * 2);
  BITMAP format;
  HICON icon = nullptr;
  HBITMAP colour = nullptr;
  // A monochrome icon has no colour bitmap; GetObject then fails and the result is null.
  if (GetObject(info.hbmColor, sizeof(format), &format)) {
    colour = CreateBitmap(width, height, format.bmPlanes, format.bmBitsPixel, nullptr);
    if (colour && CopyChanged(info.hbmColor, colour, width, height, [](COLORREF c) { return c == RGB(0, 0, 0); },
                              change)) {
      // Copying the whole structure carries over the mask, the hotspot and the icon flag; only the
      // colour bitmap is replaced.
      ICONINFO made = info;
      made.hbmColor = colour;
      icon = CreateIconIndirect(&made);
    }
  }
  // GetIconInfo hands out new bitmaps that the caller must delete. CreateIconIndirect copies its
  // input, so the recoloured bitmap can go as well.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  if (colour) DeleteObject(colour);
  return icon;
}

}  // namespace

COLORREF GreyColor(COLORREF color) {
  // Pure red gives 0.299 * 255 = 76.2, so 76 in each channel.
  const auto grey = static_cast<BYTE>(0.299 * GetRValue(color) + 0.587 * GetGValue(color) + 0.114 * GetBValue(color));
  return RGB(grey, grey, grey);
}

COLORREF DarkenColor(COLORREF color, double factor) {
  // Written as a negation so that a NaN factor is refused too.
  if (!(factor > 0.0 && factor <= 1.0)) return color;
  // With factor 0.25, 200 becomes 150 and 255 becomes 191; factor 1 gives black.
  auto darken = [factor](BYTE c) { return static_cast<BYTE>(c - factor * c); };
  return RGB(darken(GetRValue(color)), darken(GetGValue(color)), darken(GetBValue(color)));
}

HBITMAP CreateGreyBitmap(HBITMAP source, int width, int height, COLORREF transparent) {
  return ChangedBitmap(source, width, height, transparent, GreyColor);
}

HBITMAP CreateDarkerBitmap(HBITMAP source, int width, int height, COLORREF transparent) {
  return ChangedBitmap(source, width, height, transparent, Darker);
}

HICON CreateGreyIcon(HICON source) { return ChangedIcon(source, GreyColor); }

HICON CreateDarkerIcon(HICON source) { return ChangedIcon(source, Darker); }

HBITMAP CreateMaskBitmap(HBITMAP bitmap, int width, int height, COLORREF transparent) {
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  if (!mask) return nullptr;
  HDC screen = CreateScreenDC();
  bool made = false;
  {
    SelectedBitmap colour(screen, bitmap), monochrome(screen, mask);
    if (colour && monochrome) {
      // Colour to monochrome: pixels of the source's background colour turn white.
      SetBkColor(colour.dc(), transparent);
      // This transfer must come first: the next one wipes out the transparent colour that the mask
      // is made from.
      BitBlt(monochrome.dc(), 0, 0, width, height, colour.dc(), 0, 0, SRCCOPY);
      // Monochrome to colour: white becomes the background colour (black),
      // black the text colour (white); AND then blackens the transparent pixels.
      SetTextColor(colour.dc(), RGB(255, 255, 255));
      SetBkColor(colour.dc(), RGB(0, 0, 0));
      // Where the mask was black the AND is with white and keeps the pixel; where it was white the
      // AND is with black and clears it.
      BitBlt(colour.dc(), 0, 0, width, height, monochrome.dc(), 0, 0, SRCAND);
      made = true;
    }
  }
  DeleteDC(screen);
  if (!made) {
    DeleteObject(mask);
    return nullptr;
  }
  return mask;
}
