/*
 * Places pictures in boxes and draws picture files there. LoadImage reads the file into the
 * caller's RasterImage, takes the place from FitImageRect without enlarging, and draws through a
 * memory DC into a new DIB section. The caller has to delete the returned bitmap, since nothing
 * here keeps its handle.
 */
#include "app/picture_fit.h"

#include "imaging/image_format.h"
#include "imaging/raster_image.h"
#include "platform/gdi/dib.h"
#include "platform/sys/logging.h"

namespace {

// Rounds to nearest for values that are not negative: MulDiv(100, 3, 7) is 303 / 7 = 43. The
// 64-bit product keeps large sizes from overflowing.
int MulDiv(int number, int numerator, int denominator) {
  return static_cast<int>((static_cast<long long>(number) * numerator + denominator / 2) / denominator);
}

}  // namespace

RECT FitImageRect(int left, int top, int right, int bottom, int w, int h, bool enlarge) {
  if (w == 0 || left == right) return RECT{};
  const int bw = right - left, bh = bottom - top;
  // A box relatively taller than the picture is limited by its width: 640 x 480 in 100 x 100 gives
  // 100 x 75 at y 12.
  if (static_cast<double>(bh) / bw > static_cast<double>(h) / w) {
    if (w > bw || enlarge) {
      // The height comes first, as it needs the old width.
      h = MulDiv(bw, h, w);
      w = bw;
    }
  } else if (h > bh || enlarge) {
    w = MulDiv(bh, w, h);
    h = bh;
  }
  const int x = left + (bw - w) / 2, y = top + (bh - h) / 2;
  return RECT{x, y, x + w, y + h};
}

HBITMAP LoadImage(int width, int height, const std::filesystem::path& path, RasterImage& picture) {
  const std::optional<ImageFormat> format = FormatFromExtension(path.string());
  if (!format) return nullptr;
  if (!picture.LoadFile(path, *format)) {
    LogWarning("Load image false in LoadImage");
    return nullptr;
  }
  LogWarning("Load image successfully in LoadImage");

  HDC screen = CreateScreenDC();
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = height;
  bmi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);

  const RECT r = FitImageRect(0, 0, width, height, picture.Width(), picture.Height(), false);
  const LONG fitWidth = r.right - r.left, fitHeight = r.bottom - r.top;
  // Rescale changes the caller's picture, so a copy is kept to restore it after drawing.
  RasterImage original(picture, true, true, true);
  if (fitWidth != picture.Width() || fitHeight != picture.Height()) picture.Rescale(fitWidth, fitHeight, 0);
  picture.StretchToDC(memory, r.left, r.top, fitWidth, fitHeight);
  picture.CopyFrom(original, true, true, true);

  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteDC(screen);
  return bitmap;
}
