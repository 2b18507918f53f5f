// libFuzzer target: one picture reader over arbitrary bytes. The format is
// fixed when the target is built (VP_FUZZ_FORMAT). For GIF the first byte
// chooses the frame (0 to 15), so that frames laid over the ones before them
// are read too; the rest is the file.
#include <cstddef>
#include <cstdint>

#include <tiffio.h>

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

namespace {

constexpr bool kFrameFromInput = VP_FUZZ_FORMAT == kImageGif;
constexpr std::uint8_t kFrameBits = 0x0F;

}  // namespace

// The libraries' own warnings would fill the log at thousands of inputs a
// second.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RasterImage image(0);
  if (kFrameFromInput) {
    if (size == 0) return 0;
    image.info.frameToLoad = data[0] & kFrameBits;
    ++data;
    --size;
  }
  MemoryImageStream stream(data, size);
  if (image.ReadFormat(&stream, VP_FUZZ_FORMAT)) {
    // Points spread over the bottom and top rows and the first and last
    // columns show whether the reader made the picture it claims; walking
    // whole rows of a picture millions of pixels wide takes seconds an input.
    constexpr std::int64_t kPoints = 64;
    const std::int64_t width = image.Width(), height = image.Height();
    volatile unsigned sum = 0;
    for (std::int64_t i = 0; i <= kPoints; ++i) {
      const LONG x = static_cast<LONG>((width - 1) * i / kPoints);
      const LONG y = static_cast<LONG>((height - 1) * i / kPoints);
      for (LONG row : {LONG{0}, image.Height() - 1})
        sum = sum + image.PixelColorAt(x, row).rgbRed + image.AlphaAt(x, row);
      for (LONG column : {LONG{0}, image.Width() - 1}) sum = sum + image.PixelColorAt(column, y).rgbRed;
    }
  }
  return 0;
}
