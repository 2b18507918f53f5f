/*
 * Reads the image that info.frameToLoad picks from an icon file, and writes a picture out as an
 * icon of one image. Reading goes from the directory to the chosen entry, whose first eight bytes
 * decide between the PNG reader and the bitmap reader. A bitmap entry is taken in stream order,
 * header, palette, colour rows, then mask, so a step that leaves the stream at the wrong byte
 * spoils those after it. Writing lays the parts down in the same order.
 */
#include "imaging/ico_image.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/byte_order.h"
#include "imaging/codec_error.h"

namespace {

constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An entry's size byte of 0 stands for 256 pixels.
LONG EntrySize(BYTE stored) { return stored == 0 ? 256 : stored; }

// One bit a pixel, rounded up to whole 32-bit words: width 32 gives 63 / 32 * 4 = 4 bytes, width
// 33 gives 8.
std::size_t MaskRowBytes(LONG width) { return (static_cast<std::size_t>(width) + 31) / 32 * 4; }

// The directory's guess at the depth, for entries whose own header names
// none that an icon can have.
WORD DirectoryDepth(BYTE colorCount, WORD bitCount) {
  // A count of 0 covers 256 colours and more, since the byte cannot hold 256, so the answer is at
  // least 8: a bit count of 0 gives 8, one of 24 stays 24.
  if (colorCount == 0) return bitCount > 8 ? bitCount : 8;
  if (colorCount <= 2) return 1;
  if (colorCount <= 16) return 4;
  return 8;
}

// Many writers leave the directory's bit count at 0: the entry's own header
// is the one that describes its rows.
WORD EntryDepth(const BITMAPINFOHEADER& own, BYTE colorCount, WORD directoryBits) {
  switch (own.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      return own.biBitCount;
    default:
      return DirectoryDepth(colorCount, directoryBits);
  }
}

}  // namespace

bool IcoImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    BYTE directory[kDirectoryBytes];
    if (stream->Read(directory, kDirectoryBytes, 1) != 1) return false;
    if (GetLE16(directory) != 0 || GetLE16(directory + 2) != 1) return false;
    const int count = GetLE16(directory + 4);
    // Set before the index is checked, so the number of images is stored even when frameToLoad is
    // out of range.
    info.frameCount = count;
    std::vector<BYTE> entries(kEntryBytes * count);
    if (count && stream->Read(entries.data(), entries.size(), 1) != 1) return false;
    if (info.frameToLoad < 0 || info.frameToLoad >= count) return false;

    const BYTE* raw = entries.data() + kEntryBytes * info.frameToLoad;
    Entry entry;
    entry.width = EntrySize(raw[0]);
    entry.height = EntrySize(raw[1]);
    entry.colorCount = raw[2];
    entry.bitCount = GetLE16(raw + 6);
    entry.bytes = GetLE32(raw + 8);
    entry.offset = GetLE32(raw + 12);

    BYTE signature[sizeof kPngSignature] = {};
    if (!stream->Seek(entry.offset, 0)) return false;
    // A read that falls short is no failure here: the entry goes on to the bitmap reader, which
    // checks its own header.
    if (stream->Read(signature, sizeof signature, 1) == 1 &&
        std::memcmp(signature, kPngSignature, sizeof signature) == 0)
      return ReadPngEntry(stream, entry);
    return ReadBitmapEntry(stream, entry);
  });
}

bool IcoImage::ReadBitmapEntry(ImageStream* stream, const Entry& entry) {
  BYTE rawHeader[kBitmapInfoHeaderSize] = {};
  stream->Seek(entry.offset, 0);
  if (stream->Read(rawHeader, sizeof rawHeader, 1) != 1) ThrowCodecError("Error reading icon");
  const BITMAPINFOHEADER own = LoadInfoHeader(rawHeader);
  if (own.biCompression != BI_RGB) ThrowCodecError("Unsupported icon compression");
  const WORD depth = EntryDepth(own, entry.colorCount, entry.bitCount);
  // The size comes from the directory, because the header's height counts the colour rows and the
  // mask rows together.
  if (!Allocate(entry.width, entry.height, depth, kImageIco)) ThrowCodecError("Can't allocate memory");
  // Longer headers are stepped over whole, so a biSize of 108 puts the palette at offset + 108; a
  // biSize below the part already read counts as that part.
  const DWORD headerBytes = std::max<DWORD>(own.biSize, kBitmapInfoHeaderSize);
  stream->Seek(static_cast<std::int64_t>(entry.offset) + headerBytes, 0);
  ReadPalette(stream, own.biClrUsed);

  const std::size_t width = Width(), height = Height();
  std::memset(info.pixels, 0, header.biSizeImage);
  if (depth == 32) {
    std::vector<BYTE> colour(width * height * 4);
    stream->Read(colour.data(), 1, colour.size());
    if (!alphaChannel) CreateAlphaChannel();
    bool anyAlpha = false;
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        // Four bytes a pixel need no row padding. In a picture 16 wide, pixel (2, 1) starts at (16
        // + 2) * 4 = 72; its first three bytes go to the row and the fourth to alphaChannel[18].
        const BYTE* p = colour.data() + (y * width + x) * 4;
        std::memcpy(Row(static_cast<LONG>(y)) + 3 * x, p, 3);
        alphaChannel[y * width + x] = p[3];
        anyAlpha = anyAlpha || p[3] != 0;
      }
    // Graded alpha says more than the mask; only pictures whose alpha bytes
    // were all left at 0 take their transparency from the mask.
    if (anyAlpha) return true;
    // With the all-zero channel gone, ApplyMask makes a new one that starts opaque; kept, it would
    // leave the whole picture transparent.
    DeleteAlphaChannel();
  } else {
    stream->Read(info.pixels, 1, header.biSizeImage);
  }
  // Starts as zeros, so mask bits the stream does not supply mean opaque.
  std::vector<BYTE> mask(MaskRowBytes(Width()) * height);
  stream->Read(mask.data(), 1, mask.size());
  ApplyMask(mask.data());
  return true;
}

// The file's palette holds its header's colour count, or a full table for
// the depth; entries past the picture's own table are passed over.
void IcoImage::ReadPalette(ImageStream* stream, DWORD fileEntries) {
  if (!PaletteBytes()) return;
  const DWORD stored = fileEntries ? fileEntries : PaletteEntries();
  const DWORD kept = std::min(stored, PaletteEntries());
  stream->Read(PaletteData(), 4, kept);
  // The colour rows start after the last stored entry. With 20 stored and room for 16, the skip is
  // 4 * 4 = 16 bytes.
  if (stored > kept) stream->Seek(static_cast<std::int64_t>(stored - kept) * 4, 1);
}

// Mask bits of 1 are transparent. An alpha channel made only for the mask
// goes again when the mask has no transparent pixel.
void IcoImage::ApplyMask(const BYTE* mask) {
  // A channel that was there before holds the picture's own alpha and must survive a mask without
  // transparent pixels.
  const bool madeHere = !alphaChannel;
  if (madeHere) {
    CreateAlphaChannel();
    FillAlpha(255);
  }
  bool any = false;
  const std::size_t rowBytes = MaskRowBytes(Width());
  // The leftmost pixel is the highest bit: x = 10 tests byte 1 with 0x80 >> 2 = 0x20.
  for (LONG y = 0; y < Height(); ++y)
    for (LONG x = 0; x < Width(); ++x)
      if (mask[y * rowBytes + x / 8] & (0x80 >> (x % 8))) {
        SetAlphaAt(x, y, 0);
        any = true;
      }
  if (madeHere && !any) DeleteAlphaChannel();
}

bool IcoImage::ReadPngEntry(ImageStream* stream, const Entry& entry) {
  const std::int64_t length = stream->Length();
  const std::int64_t available = length < 0 ? 0 : std::max<std::int64_t>(0, length - entry.offset);
  // The entry's stated size is capped by what the stream holds after its offset: offset 900 in a
  // stream of 1000 bytes gives at most 100. An unknown length counts as nothing available.
  std::vector<BYTE> bytes(static_cast<std::size_t>(std::min<std::int64_t>(entry.bytes, available)));
  stream->Seek(entry.offset, 0);
  if (!bytes.empty() && stream->Read(bytes.data(), bytes.size(), 1) != 1)
    ThrowCodecError("Error reading icon");
  MemoryImageStream png(bytes.data(), bytes.size());
  RasterImage picture(kImagePng);
  if (!picture.ReadFormat(&png, kImagePng)) {
    SetLastError(picture.LastError());
    return false;
  }
  // These describe the icon's directory, not the PNG inside it, so they are put back once the
  // buffers have moved over.
  const LONG frames = info.frameCount, frame = info.frameToLoad;
  TakeBuffersFrom(picture);
  info.format = kImageIco;
  info.frameCount = frames;
  info.frameToLoad = frame;
  return true;
}

std::vector<BYTE> IcoImage::BuildMask() const {
  const std::size_t rowBytes = MaskRowBytes(Width());
  std::vector<BYTE> mask(rowBytes * Height(), 0);
  // The fourth palette byte counts as alpha just when the palette has alpha; in ordinary palettes
  // it is 0 and would turn the whole picture clear.
  const bool paletteAlpha = PaletteEntries() && PaletteHasAlpha();
  const bool keyed = info.transparentIndex != -1;
  const RGBQUAD key = TransparentColor();
  for (LONG y = 0; y < Height(); ++y)
    for (LONG x = 0; x < Width(); ++x) {
      RGBQUAD colour = PixelColorAt(x, y);
      bool clear = (alphaChannel && AlphaAt(x, y) == 0) ||
                   (paletteAlpha && colour.rgbReserved == 0) || (keyed && SameQuad(colour, key));
      if (clear) mask[y * rowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
  return mask;
}

bool IcoImage::WriteImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    if (Width() > 255 || Height() > 255) ThrowCodecError("Can't save this image as icon");
    const std::size_t width = Width(), height = Height();
    const bool alpha32 = BitCount() == 24 && alphaChannel;
    std::vector<BYTE> colour;
    WORD bits = BitCount();
    if (alpha32) {
      bits = 32;
      colour.resize(width * height * 4);
      for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
          BYTE* p = colour.data() + (y * width + x) * 4;
          std::memcpy(p, Row(static_cast<LONG>(y)) + 3 * x, 3);
          p[3] = alphaChannel[y * width + x];
        }
    } else {
      colour.assign(info.pixels, info.pixels + header.biSizeImage);
    }
    const std::vector<BYTE> mask = BuildMask();

    // Fields not set below stay 0, which for the compression field means BI_RGB, the one value
    // ReadBitmapEntry takes.
    BYTE head[kDirectoryBytes + kEntryBytes + kBitmapInfoHeaderSize] = {};
    PutLE16(head + 2, 1);
    PutLE16(head + 4, 1);
    BYTE* entry = head + kDirectoryBytes;
    entry[0] = static_cast<BYTE>(width);
    entry[1] = static_cast<BYTE>(height);
    // 256 entries wrap to 0, which DirectoryDepth reads as 8 bits or more.
    entry[2] = static_cast<BYTE>(PaletteEntries() & 0xFF);
    PutLE16(entry + 6, bits);
    // A 16 by 16 picture with alpha takes 1024 colour bytes, 64 mask bytes and the header's 40, so
    // 1128.
    PutLE32(entry + 8, static_cast<std::uint32_t>(colour.size() + PaletteBytes() + mask.size() +
                                                  kBitmapInfoHeaderSize));
    PutLE32(entry + 12, kDirectoryBytes + kEntryBytes);
    BYTE* bih = entry + kEntryBytes;
    PutLE32(bih, kBitmapInfoHeaderSize);
    PutLE32(bih + 4, static_cast<std::uint32_t>(width));
    PutLE32(bih + 8, static_cast<std::uint32_t>(2 * height));
    PutLE16(bih + 12, 1);
    PutLE16(bih + 14, bits);
    PutLE32(bih + 20, static_cast<std::uint32_t>(colour.size()));
    stream->Write(head, 1, sizeof head);
    if (PaletteBytes()) stream->Write(PaletteData(), 1, PaletteBytes());
    stream->Write(colour.data(), 1, colour.size());
    stream->Write(mask.data(), 1, mask.size());
    return true;
  });
}
