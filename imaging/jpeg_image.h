// The JPEG codec over libjpeg: greyscale, RGB and CMYK files in, greyscale
// and RGB files out, through stream, error and progress managers of its own.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

class JpegImage : public RasterImage {
 public:
  JpegImage() : RasterImage(kImageJpeg) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);
};
