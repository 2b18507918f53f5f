// From an ImageFormat code to its codec: a local codec object decodes into
// itself and hands its buffers over, or shows the caller's picture as a view
// while it encodes.
#include <cstdlib>
#include <cstring>

#include "imaging/bmp_image.h"
#include "imaging/gif_image.h"
#include "imaging/ico_image.h"
#include "imaging/image_format.h"
#include "imaging/jpeg_image.h"
#include "imaging/pcx_image.h"
#include "imaging/png_image.h"
#include "imaging/raster_image.h"
#include "imaging/tga_image.h"
#include "imaging/tiff_image.h"
#include "imaging/wbmp_image.h"
#include "imaging/wmf_image.h"

namespace {

constexpr const char* kUnsupported = "Unsupported operation for this format";

// Multi-frame codecs take the frame to load and report the frames found even
// when reading fails.
template <class Codec, bool kMultiFrame = false>
bool ReadWith(RasterImage& image, ImageStream* stream) {
  Codec codec;
  // The codec starts with its own info, so the caller's frame choice has to be handed over before
  // reading.
  if (kMultiFrame) codec.info.frameToLoad = image.info.frameToLoad;
  if (codec.ReadImage(stream)) {
    // The codec is destroyed on return, so its buffers must move to the caller's picture first. A
    // failed read skips this.
    image.TakeBuffersFrom(codec);
    return true;
  }
  // No buffers are taken on this path, so the frame count is copied on its own.
  if (kMultiFrame) image.info.frameCount = codec.info.frameCount;
  SetLastErrorText(image.info, codec.info.lastError);
  return false;
}

template <class Codec>
bool WriteWith(RasterImage& image, ImageStream* stream) {
  Codec codec;
  // The codec encodes from the caller's buffers, which therefore have to outlive this call.
  codec.ShareBuffersOf(&image);
  bool ok = codec.WriteImage(stream);
  // The error text was set on the local codec's info and would vanish with it.
  if (!ok) SetLastErrorText(image.info, codec.info.lastError);
  return ok;
}

struct CodecEntry {
  ImageFormat format;
  bool (*read)(RasterImage&, ImageStream*);
  bool (*write)(RasterImage&, ImageStream*);
};

// Each row pairs a format code with its own instances of the two templates. GIF, ICO and TIFF pass
// true, which turns on the frame exchange in ReadWith. A format without a row here is reported as
// unsupported.
constexpr CodecEntry kCodecs[] = {
    {kImageBmp, ReadWith<BmpImage>, WriteWith<BmpImage>},
    {kImageGif, ReadWith<GifImage, true>, WriteWith<GifImage>},
    {kImageJpeg, ReadWith<JpegImage>, WriteWith<JpegImage>},
    {kImagePng, ReadWith<PngImage>, WriteWith<PngImage>},
    {kImageIco, ReadWith<IcoImage, true>, WriteWith<IcoImage>},
    {kImageTiff, ReadWith<TiffImage, true>, WriteWith<TiffImage>},
    {kImageTga, ReadWith<TgaImage>, WriteWith<TgaImage>},
    {kImagePcx, ReadWith<PcxImage>, WriteWith<PcxImage>},
    {kImageWmf, ReadWith<WmfImage>, WriteWith<WmfImage>},
    {kImageWbmp, ReadWith<WbmpImage>, WriteWith<WbmpImage>},
};

const CodecEntry* FindCodec(LONG format) {
  // A linear search, where the first matching row wins and an unknown code gives null for the
  // callers to check.
  for (const CodecEntry& entry : kCodecs)
    if (entry.format == format) return &entry;
  return nullptr;
}

}  // namespace

bool RasterImage::ReadFormat(ImageStream* stream, LONG format) {
  const CodecEntry* codec = FindCodec(format);
  if (!codec) {
    SetLastError(kUnsupported);
    return false;
  }
  return codec->read(*this, stream);
}

bool RasterImage::WriteFormat(ImageStream* stream, LONG format) {
  const CodecEntry* codec = FindCodec(format);
  if (!codec) {
    SetLastError(kUnsupported);
    return false;
  }
  return codec->write(*this, stream);
}

bool RasterImage::LoadFile(const std::filesystem::path& path, LONG format) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A file that can't be opened returns false without setting an error text.
  if (!file) return false;
  bool ok = ReadFromCFile(file, format);
  // Closed here whether or not decoding succeeded; the stream over the file is already gone by
  // then.
  std::fclose(file);
  return ok;
}

bool RasterImage::ReadFromCFile(std::FILE* file, LONG format) {
  FileImageStream stream(file, false);
  return ReadFormat(&stream, format);
}

bool RasterImage::WriteToBuffer(BYTE** buffer, std::size_t* size, LONG format) {
  // The caller's pointer must be null on entry, so that a buffer it already holds is never
  // overwritten and lost.
  if (!buffer || !size || *buffer) return false;
  MemoryImageStream stream;
  // On failure neither output has been touched; both are set only after the whole picture is
  // encoded.
  if (!WriteFormat(&stream, format)) return false;
  *size = static_cast<std::size_t>(stream.Length());
  *buffer = stream.Detach();
  return true;
}
