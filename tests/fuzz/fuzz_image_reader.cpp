// libFuzzer target: one picture reader over arbitrary bytes. The format is
// fixed when the target is built (VP_FUZZ_FORMAT).
#include <cstddef>
#include <cstdint>

#include <tiffio.h>

#include "imaging/raster_image.h"

// The libraries' own warnings would fill the log at thousands of inputs a
// second.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryImageStream stream(data, size);
  RasterImage image(0);
  if (image.ReadFormat(&stream, VP_FUZZ_FORMAT)) {
    // The bottom and top rows and the first column show whether the reader
    // made the picture it claims, without walking 2^28 pixels per input.
    volatile unsigned sum = 0;
    for (LONG y : {LONG{0}, image.Height() - 1})
      for (LONG x = 0; x < image.Width(); ++x) sum = sum + image.PixelColorAt(x, y).rgbRed + image.AlphaAt(x, y);
    for (LONG y = 0; y < image.Height(); ++y) sum = sum + image.PixelColorAt(0, y).rgbRed;
  }
  return 0;
}
