// The Truevision Targa codec: colour-mapped, true-colour and greyscale files,
// raw or run-length encoded, at 8, 15, 16, 24 and 32 bits in; raw 8-, 24- and
// 32-bit files out.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

struct TgaHeader;
struct TgaRunState;

class TgaImage : public RasterImage {
 public:
  TgaImage() : RasterImage(kImageTga) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);

 private:
  void ReadRawPixels(BYTE* row, const TgaHeader& header, ImageStream* stream, LONG count, BYTE* alphaRow,
                     LONG firstColumn);
  void ReadRlePixels(BYTE* row, const TgaHeader& header, ImageStream* stream, LONG count, BYTE* alphaRow,
                     TgaRunState& run);
  void StorePixel(BYTE* row, BYTE* alphaRow, LONG x, const BYTE* value, int depth);
};
