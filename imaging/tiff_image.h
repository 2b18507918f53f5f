// The TIFF codec over libtiff: any page of a file in, through the library's
// RGBA reader or, for the layouts it reads itself, strip by strip or tile by
// tile with the Orientation tag applied; one or more big-endian pages out.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

struct tiff;

class TiffImage : public RasterImage {
 public:
  TiffImage() : RasterImage(kImageTiff) {}
  ~TiffImage() override;
  bool ReadImage(ImageStream* stream);
  // With morePages the file stays open for the next page's call.
  bool WriteImage(ImageStream* stream, bool morePages = false);

 private:
  bool WritePage(tiff* handle, bool multiPage, int pageNumber, int pageCount);
  void ReadStrips(tiff* handle, DWORD rowsPerStrip, WORD samples, WORD bitsPerSample);
  void ReadTiles(tiff* handle);
  void ReadRgba(tiff* handle, WORD samples);
  void CloseWriter();

  tiff* writeHandle_ = nullptr;
  bool multiPage_ = false;
  int pagesWritten_ = 0;
};
