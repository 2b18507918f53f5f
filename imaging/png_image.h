// The PNG codec over libpng: every colour type and depth in (composited onto
// the file's background, or grey, except RGBA at 8 bits), palette, RGB and
// RGBA files out.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

class PngImage : public RasterImage {
 public:
  PngImage() : RasterImage(kImagePng) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);

 private:
  void WidenTwoBitPixels(BYTE* row) const;
};
