/*
 * Loads a metafile by drawing it. ReadImage tries the stream as a placeable metafile, then from
 * the same start as an enhanced one; either way it gets an enhanced metafile handle and a size.
 * The size is limited, the metafile is played onto a magenta memory bitmap, and the bits are
 * fetched into the picture. Handles are freed on the way out, the metafile by a destructor and the
 * device contexts and bitmap by an explicit call.
 */
#include "imaging/wmf_image.h"

#include <algorithm>
#include <vector>

#include "platform/sys/byte_order.h"
#include "imaging/codec_error.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/text.h"

namespace {

constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kWmfHeaderBytes = 18;
constexpr LONG kMaxUnitsPerInch = 2540;
constexpr LONG kExtentFloor = 6554;
constexpr LONG kMaxSide = 4000;
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A null metafile means that the attempt failed. Whoever receives the handle must delete it. Sizes
// are 64-bit so that the products in LimitSize cannot overflow.
struct Loaded {
  HENHMETAFILE metafile = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The defaults stand when no screen context can be had.
struct ScreenResolution {
  LONG x = 96;
  LONG y = 96;
};

ScreenResolution QueryScreen() {
  ScreenResolution r;
  if (HDC screen = CreateScreenDC()) {
    r.x = GetDeviceCaps(screen, LOGPIXELSX);
    r.y = GetDeviceCaps(screen, LOGPIXELSY);
    DeleteDC(screen);
  }
  return r;
}

// A placeable metafile; nothing when any check fails.
Loaded TryPlaceable(ImageStream* stream, std::int64_t start) {
  Loaded result;
  BYTE head[kPlaceableBytes];
  if (stream->Read(head, kPlaceableBytes, 1) != 1) return result;
  if (GetLE32(head) != kPlaceableKey) return result;
  WORD checksum = 0;
  // The eleventh word must equal the XOR of the ten before it.
  for (std::size_t i = 0; i < 10; ++i) checksum ^= GetLE16(head + 2 * i);
  if (checksum != GetLE16(head + 20)) return result;
  // The bounds are signed 16-bit values; without the cast a negative edge would read as a large
  // positive one.
  const LONG left = static_cast<std::int16_t>(GetLE16(head + 6));
  const LONG top = static_cast<std::int16_t>(GetLE16(head + 8));
  const LONG right = static_cast<std::int16_t>(GetLE16(head + 10));
  const LONG bottom = static_cast<std::int16_t>(GetLE16(head + 12));
  const LONG inch = GetLE16(head + 14);
  if (inch < 1 || inch > kMaxUnitsPerInch) return result;

  BYTE header[kWmfHeaderBytes];
  if (stream->Read(header, kWmfHeaderBytes, 1) != 1) return result;
  const WORD type = GetLE16(header);
  if (type != 1 && type != 2) return result;
  // The header gives the size in 16-bit words.
  std::uint64_t bytes = std::uint64_t{GetLE32(header + 6)} * 2;
  const std::int64_t available = stream->Length() - start - static_cast<std::int64_t>(kPlaceableBytes);
  if (available < static_cast<std::int64_t>(kWmfHeaderBytes)) return result;
  // Some writers count the placeable header in the metafile's size as well.
  const std::uint64_t held = static_cast<std::uint64_t>(available);
  // With 1000 bytes after the placeable header, a stated size of 1022 is cut to 1000, while 1024
  // is refused below.
  if (bytes > held && bytes <= held + kPlaceableBytes) bytes = held;
  if (bytes > held || bytes < kWmfHeaderBytes) return result;
  std::vector<BYTE> data(static_cast<std::size_t>(bytes));
  // The metafile's own header was already read for the checks but belongs to the data, so reading
  // starts again just behind the placeable header.
  if (!stream->Seek(start + static_cast<std::int64_t>(kPlaceableBytes), 0) ||
      stream->Read(data.data(), data.size(), 1) != 1)
    return result;

  const ScreenResolution dpi = QueryScreen();
  // Units become screen pixels: 2880 units at 1440 per inch and 96 dots per inch make 192. Zero or
  // negative results are refused later, in ReadImage.
  const std::int64_t width = std::int64_t{right - left} * dpi.x / inch;
  const std::int64_t height = std::int64_t{bottom - top} * dpi.y / inch;
  // Degenerate extents are left as they are: scaling them up never ends.
  LONG xExt = static_cast<LONG>(width), yExt = static_cast<LONG>(height);
  if (xExt > 0 && yExt > 0)
    while (xExt < kExtentFloor && yExt < kExtentFloor) {
      // Both extents grow together, which keeps the aspect: 192 by 96 becomes 1920 by 960, then
      // 19200 by 9600, where the loop stops. The size reported in the result stays unscaled.
      xExt *= 10;
      yExt *= 10;
    }
  METAFILEPICT picture{MM_ANISOTROPIC, xExt, yExt, nullptr};
  result.metafile =
      SetWinMetaFileBits(static_cast<UINT>(data.size()), data.data(), nullptr, &picture);
  result.width = width;
  result.height = height;
  return result;
}

// Seeks back to the start, since the placeable attempt has moved the stream, and takes all the
// bytes up to its end as one enhanced metafile. The size comes from the header's bounds.
Loaded TryEnhanced(ImageStream* stream, std::int64_t start) {
  Loaded result;
  const std::int64_t length = stream->Length();
  if (length <= start || !stream->Seek(start, 0)) return result;
  std::vector<BYTE> data(static_cast<std::size_t>(length - start));
  if (stream->Read(data.data(), data.size(), 1) != 1) return result;
  result.metafile = SetEnhMetaFileBits(static_cast<UINT>(data.size()), data.data());
  ENHMETAHEADER header;
  if (!result.metafile || !GetEnhMetaFileHeader(result.metafile, sizeof header, &header)) {
    DeleteEnhMetaFile(result.metafile);
    result.metafile = nullptr;
    return result;
  }
  result.width = std::int64_t{header.rclBounds.right} - header.rclBounds.left;
  result.height = std::int64_t{header.rclBounds.bottom} - header.rclBounds.top;
  return result;
}

// The largest side is held to 4,000 pixels, keeping the aspect.
void LimitSize(std::int64_t& width, std::int64_t& height) {
  if (width > kMaxSide) {
    height = height * kMaxSide / width;
    width = kMaxSide;
  }
  if (height > kMaxSide) {
    width = width * kMaxSide / height;
    height = kMaxSide;
  }
}

}  // namespace

bool WmfImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    const std::int64_t start = stream->Tell();
    Loaded loaded = TryPlaceable(stream, start);
    if (!loaded.metafile) loaded = TryEnhanced(stream, start);
    if (!loaded.metafile) ThrowCodecError("corrupted WMF");
    // Deletes the metafile on each way out, thrown errors included.
    struct Holder {
      HENHMETAFILE m;
      ~Holder() { DeleteEnhMetaFile(m); }
    } holder{loaded.metafile};
    if (info.cancel) ThrowCodecError("Cancelled");
    std::int64_t fullWidth = loaded.width, fullHeight = loaded.height;
    if (fullWidth <= 0 || fullHeight <= 0) ThrowCodecError("empty WMF");
    LimitSize(fullWidth, fullHeight);
    // Checked again because limiting can round a thin side to nothing: 10000 by 2 becomes 4000 by
    // 0.
    if (fullWidth <= 0 || fullHeight <= 0) ThrowCodecError("empty WMF");
    const LONG width = static_cast<LONG>(fullWidth), height = static_cast<LONG>(fullHeight);
    // Refused before the metafile is played onto a surface of that size.
    if (static_cast<std::uint64_t>(fullWidth * fullHeight) > kMaxImagePixels) ThrowCodecError("Can't allocate memory");

    HDC screen = CreateScreenDC();
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = kBitmapInfoHeaderSize;
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section =
        memory ? CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    // Nothing calls this automatically, so each exit from here on must do so before it returns or
    // throws.
    auto release = [&] {
      if (section) DeleteObject(section);
      if (memory) DeleteDC(memory);
      if (screen) DeleteDC(screen);
    };
    if (!memory || !section) {
      release();
      return false;
    }
    HGDIOBJ old = SelectObject(memory, section);
    const RECT whole{0, 0, width, height};
    const COLORREF oldBk = SetBkColor(memory, kMagenta);
    // An empty string with ETO_OPAQUE draws no text but fills the rectangle with the background
    // colour, so untouched pixels end up magenta.
    ExtTextOut(memory, 0, 0, ETO_OPAQUE, &whole, "", 0, nullptr);
    SetBkColor(memory, oldBk);
    PlayEnhMetaFile(memory, loaded.metafile, &whole);
    // The bitmap has to be out of the context before GetDIBits reads it and before it is deleted.
    SelectObject(memory, old);
    if (info.cancel) {
      release();
      ThrowCodecError("Cancelled");
    }
    if (!Allocate(width, height, 24, kImageWmf)) {
      release();
      return false;
    }
    info.transparentColor = RGBQUAD{255, 0, 255, 0};
    BITMAPINFO out{};
    // Taken after Allocate, so GetDIBits delivers rows in the layout of the picture's own buffer.
    out.bmiHeader = header;
    const int rows = GetDIBits(memory, section, 0, static_cast<UINT>(height), info.pixels, &out,
                               DIB_RGB_COLORS);
    release();
    return rows > 0;
  });
}

bool WmfImage::WriteImage(ImageStream* stream) {
  // The message is set only when a stream was given; the result is false either way.
  if (stream) SetLastError("Save WMF not supported");
  return false;
}
