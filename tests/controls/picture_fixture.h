// Small pictures and memory contexts for the drawing-object tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "controls/image_object.h"
#include "imaging/image_format.h"
#include "platform/archive/archive.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile_recorder.h"
#include "tests/platform/gdi/canvas.h"

// A memory context over a 32-bit bitmap filled with one colour, read back
// as 0xRRGGBB.
class MemoryCanvas : public Canvas {
 public:
  MemoryCanvas(int width, int height, std::uint32_t fill = 0xFFFFFF) : Canvas(width, height) {
    Fill(0xFF000000u | fill);
  }
  std::uint32_t rgb(int x, int y) const { return at(x, y) & 0xFFFFFFu; }
};

// Fills a 24-bit picture of the object: red on the left half, blue on the
// right; with alpha, the alpha of each pixel is its column times 8.
inline void MakePicture(CImage& image, LONG width, LONG height, bool withAlpha) {
  image.Allocate(width, height, 24, kImageBmp);
  image.info.paintingEnabled = 1;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x)
      image.SetPixelColorAt(x, y, x < width / 2 ? RGBQUAD{0, 0, 255, 0} : RGBQUAD{255, 0, 0, 0});
  if (!withAlpha) return;
  image.CreateAlphaChannel();
  image.info.alphaEnabled = 1;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) image.SetAlphaAt(x, y, static_cast<BYTE>(x * 8));
}

inline std::string Stored(CObject& object) {
  std::ostringstream out;
  CArchive archive(out);
  object.Serialize(archive);
  return out.str();
}

inline std::uint32_t LE32(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

// A recorded metafile of one filled shape, without an outline, covering
// its whole picture.
inline HENHMETAFILE FilledShape(bool ellipse, int width, int height, COLORREF colour) {
  CMetaFileDC recorder;
  recorder.CreateEnhanced(RECT{0, 0, width, height});
  recorder.SelectPen(PS_NULL, 0, 0);
  recorder.SelectBrush(BS_SOLID, colour);
  if (ellipse) {
    recorder.Ellipse(0, 0, width, height);
  } else {
    recorder.Rectangle(0, 0, width, height);
  }
  return recorder.CloseEnhanced();
}
