// libFuzzer target: loading a picture from a stored archive. The first byte
// chooses the encoded form (lossless or not), the rest is the archive.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "imaging/raster_image.h"
#include "platform/archive/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  CArchive archive(in);
  RasterImage image(0);
  try {
    image.Serialize(archive, data[0] & 1);
  } catch (const CArchiveException&) {
    // A short archive is the archive's own error, raised to the caller.
  }
  if (image.HasPicture()) {
    // The bottom and top rows and the first column show whether the reader
    // made the picture it claims, without walking 2^28 pixels per input.
    volatile unsigned sum = 0;
    for (LONG y : {LONG{0}, image.Height() - 1})
      for (LONG x = 0; x < image.Width(); ++x) sum = sum + image.PixelColorAt(x, y).rgbBlue;
    for (LONG y = 0; y < image.Height(); ++y) sum = sum + image.PixelColorAt(0, y).rgbRed;
  }
  return 0;
}
