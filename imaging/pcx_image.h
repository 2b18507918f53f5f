// The ZSoft PCX codec: run-length encoded files with packed pixels or bit
// planes and either palette in; 1-, 4-, 8- and 24-bit pictures (32-bit planes
// with alpha) out.
#pragma once

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

class PcxImage : public RasterImage {
 public:
  PcxImage() : RasterImage(kImagePcx) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);

  static void PlanesToIndexes(BYTE* line, const BYTE* planeData, std::size_t bytesPerLine, int planes, int bits);
  static void UnpackPixels(BYTE* line, const BYTE* data, std::size_t bytesPerLine, int planes, int bits);
  static void PutRunByte(int value, int& lastValue, int& runCount, ImageStream* stream);
  static void EncodeLine(const BYTE* bytes, std::size_t length, ImageStream* stream);
  static void ExtractPlane(const BYTE* indexes, std::size_t count, BYTE* line, int plane);
};
