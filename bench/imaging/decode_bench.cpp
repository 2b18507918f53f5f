// Decoding costs of the image library, each against its limit in the same run:
// - a 4000 x 3000 JPEG through the JPEG codec, against libjpeg decoding the
//   same bytes straight into a buffer: at most 1.15 times as long;
// - a 1920 x 1080 PNG through the PNG codec, against libpng reading the same
//   bytes row by row: at most 1.15 times as long.
//
//   bench_imaging_decode
// Our headers first: libjpeg defines TRUE and FALSE as macros.
#include "imaging/image_format.h"
#include "imaging/raster_image.h"

// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace {

template <typename F>
double Seconds(F run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of several rounds of each, taken in turn so that a busy machine slows
// both alike.
template <typename A, typename B>
std::pair<double, double> BestOfEach(int rounds, A ours, B limit) {
  double bestOurs = 1e30, bestLimit = 1e30;
  for (int i = 0; i < rounds; ++i) {
    bestOurs = std::min(bestOurs, Seconds(ours));
    bestLimit = std::min(bestLimit, Seconds(limit));
  }
  return {bestOurs, bestLimit};
}

bool Report(const char* what, double seconds, double limitSeconds, double allowed) {
  double ratio = seconds / limitSeconds;
  std::printf("%-44s %9.3f ms  limit %9.3f ms  ratio %6.3f (allowed %.2f)\n", what, seconds * 1e3,
              limitSeconds * 1e3, ratio, allowed);
  return ratio <= allowed;
}

// A photograph-like picture: smooth gradients with some grain.
std::vector<BYTE> Encode(LONG width, LONG height, LONG format) {
  RasterImage picture(width, height, 24, 0);
  unsigned state = 1;
  for (LONG y = 0; y < height; ++y) {
    BYTE* row = picture.Row(y);
    for (LONG x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345;
      BYTE grain = static_cast<BYTE>((state >> 16) & 15);
      row[3 * x] = static_cast<BYTE>(x * 255 / width + grain);
      row[3 * x + 1] = static_cast<BYTE>(y * 255 / height + grain);
      row[3 * x + 2] = static_cast<BYTE>((x + y) / 8 + grain);
    }
  }
  picture.info.quality = 90;
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  if (!picture.WriteToBuffer(&buffer, &size, format)) return {};
  std::vector<BYTE> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

void DecodeThroughLibrary(const std::vector<BYTE>& bytes, LONG format) {
  MemoryImageStream stream(bytes.data(), bytes.size());
  RasterImage image(0);
  if (!image.ReadFormat(&stream, format)) std::printf("decode failed: %s\n", image.LastError());
}

void DecodeWithLibjpeg(const std::vector<BYTE>& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = std::size_t{cinfo.output_width} * cinfo.output_components;
  BYTE* out = static_cast<BYTE*>(std::malloc(stride * cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(out);
}

struct MemoryReader {
  const BYTE* data;
  std::size_t left;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->left) png_error(png, "short");
  std::memcpy(out, reader->data, length);
  reader->data += length;
  reader->left -= length;
}

void DecodeWithLibpng(const std::vector<BYTE>& bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{bytes.data(), bytes.size()};
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  BYTE* out = static_cast<BYTE*>(std::malloc(rowBytes * height));
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out + rowBytes * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(out);
}

}  // namespace

int main() {
  const std::vector<BYTE> jpeg = Encode(4000, 3000, kImageJpeg);
  const std::vector<BYTE> png = Encode(1920, 1080, kImagePng);
  if (jpeg.empty() || png.empty()) {
    std::printf("could not make the test pictures\n");
    return 1;
  }
  bool ok = true;
  auto [ours, limit] =
      BestOfEach(15, [&] { DecodeThroughLibrary(jpeg, kImageJpeg); }, [&] { DecodeWithLibjpeg(jpeg); });
  ok &= Report("JPEG 4000 x 3000 decode", ours, limit, 1.15);
  std::tie(ours, limit) =
      BestOfEach(15, [&] { DecodeThroughLibrary(png, kImagePng); }, [&] { DecodeWithLibpng(png); });
  ok &= Report("PNG 1920 x 1080 decode", ours, limit, 1.15);
  return ok ? 0 : 1;
}
