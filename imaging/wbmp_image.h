// The wireless bitmap codec (type 0): one bit per pixel, 1 white, rows from
// the top, sizes as multi-byte integers of 7 bits each.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

class WbmpImage : public RasterImage {
 public:
  WbmpImage() : RasterImage(kImageWbmp) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);
};
