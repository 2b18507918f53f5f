// The metafile codec: a placeable Windows metafile or an enhanced metafile is
// played into a 24-bit DIB section and becomes the picture; pixels the
// metafile does not draw stay magenta, the picture's transparent colour.
// Metafiles cannot be written.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

class WmfImage : public RasterImage {
 public:
  WmfImage() : RasterImage(kImageWmf) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);
};
