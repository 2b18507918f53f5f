// The Windows bitmap codec: files with or without the file header, core,
// 40-byte and longer headers, 1 to 32 bits, bit fields, RLE4 and RLE8, either
// row order; the writer stores uncompressed files.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

class BmpImage : public RasterImage {
 public:
  BmpImage() : RasterImage(kImageBmp) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);

 private:
  void DecodeRle(ImageStream* stream, int bits);
};
