/*
 * Loads bitmap, icon and cursor files into new Bitmap and IconImage objects, and writes pixel
 * surfaces back in the same formats. A reader takes the whole file into a buffer, wraps it in a
 * ByteReader, and tests each range with Has before taking fields or rows from it. Headers are
 * copied out first, then the DIB helpers decode the rows into surfaces. The writers build the
 * complete file in a ByteWriter and touch the disk last, so a refused picture leaves an existing
 * file as it was.
 */
#include "platform/gdi/picture_files.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/gdi/dib_rows.h"

namespace {

constexpr WORD kIconType = 1;
constexpr WORD kCursorType = 2;
// Three 16-bit words: zero, the type, and the number of pictures.
constexpr std::size_t kIconDirectorySize = 6;
constexpr std::size_t kIconEntrySize = 16;

// Gives nullopt when the file cannot be opened. An empty file gives an empty buffer, which the
// callers' first Has test turns down.
std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Little-endian fields read from a byte buffer with bounds checks.
class ByteReader {
 public:
  explicit ByteReader(const std::vector<BYTE>& bytes) : bytes_(bytes) {}
  // The offset is compared first so that the subtraction cannot wrap; adding offset and count
  // could overflow for large values taken from a file.
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // Goes from the last byte to the first, so the bytes 28 01 give 0x01 and then 0x0128. Nothing is
  // tested here: callers establish the range with Has beforehand.
  DWORD Le(std::size_t offset, int size) const {
    DWORD v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | bytes_[offset + i];
    return v;
  }
  WORD U16(std::size_t offset) const { return static_cast<WORD>(Le(offset, 2)); }
  DWORD U32(std::size_t offset) const { return Le(offset, 4); }
  const BYTE* At(std::size_t offset) const { return bytes_.data() + offset; }

 private:
  // Held by reference, so the buffer must outlive the reader and every pointer At returns.
  const std::vector<BYTE>& bytes_;
};

class ByteWriter {
 public:
  void U8(unsigned v) { bytes.push_back(static_cast<BYTE>(v)); }
  void U16(unsigned v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(DWORD v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // A positive height declares the rows bottom-up, which is why both writers below go from the
  // last row to the first. Icons pass twice the picture height here.
  void InfoHeader(int width, int height, int bits, DWORD imageSize) {
    U32(kBitmapInfoHeaderSize);
    U32(static_cast<DWORD>(width));
    U32(static_cast<DWORD>(height));
    U16(1);
    U16(static_cast<unsigned>(bits));
    U32(BI_RGB);
    U32(imageSize);
    U32(0);
    U32(0);
    U32(0);
    U32(0);
  }
  std::vector<BYTE> bytes;
};

// A BITMAPINFO (header and palette) read field by field from the buffer.
struct DibHeader {
  std::vector<BYTE> info;
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// Copies the header and palette into a buffer of their own, so later code can alter the header
// without touching the file's bytes.
std::optional<DibHeader> ReadDibHeader(const ByteReader& r, std::size_t offset) {
  if (!r.Has(offset, kBitmapInfoHeaderSize)) return std::nullopt;
  BITMAPINFOHEADER h = ReadBitmapInfoHeader(r.At(offset));
  const DWORD size = h.biSize;
  if (size < kBitmapInfoHeaderSize) return std::nullopt;
  // Files may carry a longer header. Its extra fields are dropped and the size is set to match,
  // because the palette is placed straight after the short header in the copy.
  h.biSize = kBitmapInfoHeaderSize;
  int colours = DibPaletteSize(h);
  // Uses the size stated in the file, not the shortened one, since the file's palette comes after
  // its full header.
  std::size_t paletteOffset = offset + size;
  if (!r.Has(paletteOffset, static_cast<std::size_t>(colours) * 4)) return std::nullopt;
  DibHeader out;
  out.info.resize(kBitmapInfoHeaderSize + static_cast<std::size_t>(colours) * 4);
  std::memcpy(out.info.data(), &h, sizeof h);
  std::memcpy(out.info.data() + kBitmapInfoHeaderSize, r.At(paletteOffset), static_cast<std::size_t>(colours) * 4);
  return out;
}

// The caller owns the result. The dimensions are read before the picture is moved into the bitmap.
Bitmap* BitmapOf(PixelSurface picture, bool mono) {
  auto* b = new Bitmap(picture.width, picture.height, mono);
  b->surface = std::move(picture);
  return b;
}

struct IconEntry {
  int width = 0;
  int height = 0;
  POINT hotspot;
  std::size_t offset = 0;
};

std::optional<IconPicture> ReadIconPicture(const ByteReader& r, std::size_t offset) {
  std::optional<DibHeader> header = ReadDibHeader(r, offset);
  if (!header) return std::nullopt;
  // The header's height counts the colour rows and the mask rows.
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(header->info.data());
  if (h->biHeight <= 0 || h->biHeight % 2) return std::nullopt;
  // Changes the copied header in place, so the format read next describes the colour rows alone: a
  // stored height of 64 becomes a 32-row picture.
  h->biHeight /= 2;
  std::optional<DibFormat> colour = ReadDibFormat(header->bmi(), DIB_RGB_COLORS);
  if (!colour) return std::nullopt;
  // The mask shares the colour picture's size and row order but has one bit per pixel; a set bit
  // decodes to white, meaning transparent.
  DibFormat mask = *colour;
  mask.bits = 1;
  mask.palette = {0xFF000000u, 0xFFFFFFFFu};
  mask.stride = DibStride(mask.width, 1);
  // The header size is read from the file again because the copy's was overwritten. With a 40-byte
  // header and 16 palette entries the colour rows start 40 + 64 = 104 bytes after the picture's
  // offset.
  std::size_t colourOffset = offset + r.U32(offset) + colour->palette.size() * 4;
  std::size_t maskOffset = colourOffset + colour->stride * colour->height;
  // One test covers both pictures, as the colour rows end where the mask rows begin.
  if (!r.Has(maskOffset, mask.stride * mask.height)) return std::nullopt;
  IconPicture p{DecodeDibPicture(*colour, r.At(colourOffset)), DecodeDibPicture(mask, r.At(maskOffset))};
  if (colour->bits == 32) {
    // Pictures with an alpha channel are transparent where it is low.
    for (int y = 0; y < colour->height; ++y) {
      const BYTE* row = DibRow(*colour, r.At(colourOffset), y);
      // Alpha can only add transparency: pixels the stored mask already marks stay marked.
      for (int x = 0; x < colour->width; ++x)
        if (row[4 * x + 3] < 128) p.mask.row(y)[x] = 0xFFFFFFFFu;
    }
  }
  // Transparent pixels become black, which leaves a destination's colour unchanged under OR or
  // XOR. This runs after the alpha pass so that it sees the final mask.
  for (std::size_t i = 0; i < p.color.pixels.size(); ++i)
    if (p.mask.pixels[i] & 0xFFFFFF) p.color.pixels[i] = 0xFF000000u;
  return p;
}

// Takes the nearest source pixel without blending, so a mask stays pure black and white. Going
// from 32 to 16 columns, column 5 reads column 10; from 16 to 32, it reads column 2. The products
// are 64-bit to avoid overflow.
PixelSurface Scaled(const PixelSurface& s, int width, int height) {
  if (s.width == width && s.height == height) return s;
  PixelSurface out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.row(y)[x] = s.row(static_cast<int>(std::int64_t{y} * s.height / height))[
          static_cast<int>(std::int64_t{x} * s.width / width)];
  return out;
}

// An exact match wins at once; otherwise the largest area does, the earlier entry on a tie. A
// requested size of 0 matches no entry, since stored zeros were read as 256. The result points
// into entries and is null only when that is empty.
const IconEntry* ChooseEntry(const std::vector<IconEntry>& entries, int width, int height) {
  const IconEntry* best = nullptr;
  for (const IconEntry& e : entries) {
    if (e.width == width && e.height == height) return &e;
    if (!best || e.width * e.height > best->width * best->height) best = &e;
  }
  return best;
}

}  // namespace

HBITMAP ReadBitmapFile(const std::filesystem::path& path) {
  std::optional<std::vector<BYTE>> bytes = ReadWholeFile(path);
  if (!bytes) return nullptr;
  ByteReader r(*bytes);
  if (!r.Has(0, kBitmapFileHeaderSize) || r.U16(0) != kBitmapFileType) return nullptr;
  std::optional<DibHeader> header = ReadDibHeader(r, kBitmapFileHeaderSize);
  if (!header) return nullptr;
  std::optional<DibFormat> f = ReadDibFormat(header->bmi(), DIB_RGB_COLORS);
  // The pixel position comes from the file header, so a gap between palette and pixels is allowed.
  std::size_t bitsOffset = r.U32(10);
  if (!f || !r.Has(bitsOffset, f->stride * f->height)) return nullptr;
  return BitmapOf(DecodeDibPicture(*f, r.At(bitsOffset)), false);
}

HICON ReadIconFile(const std::filesystem::path& path, int width, int height) {
  std::optional<std::vector<BYTE>> bytes = ReadWholeFile(path);
  if (!bytes) return nullptr;
  ByteReader r(*bytes);
  if (!r.Has(0, kIconDirectorySize) || r.U16(0) != 0) return nullptr;
  WORD type = r.U16(2);
  std::size_t count = r.U16(4);
  if ((type != kIconType && type != kCursorType) || count == 0 ||
      !r.Has(kIconDirectorySize, count * kIconEntrySize))
    return nullptr;
  std::vector<IconEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = kIconDirectorySize + i * kIconEntrySize;
    IconEntry e;
    // The directory keeps each dimension in one byte, where 0 stands for 256.
    e.width = r.At(at)[0] ? r.At(at)[0] : 256;
    e.height = r.At(at)[1] ? r.At(at)[1] : 256;
    // These two words are a hot spot in cursor files only; for icons the value is read but not
    // used.
    e.hotspot = POINT{r.U16(at + 4), r.U16(at + 6)};
    e.offset = r.U32(at + 12);
    entries.push_back(e);
  }
  const IconEntry* entry = ChooseEntry(entries, width, height);
  std::optional<IconPicture> picture = ReadIconPicture(r, entry->offset);
  if (!picture) return nullptr;
  // A size of 0 falls back to the decoded picture's own, not to what the directory entry claims.
  int w = width ? width : picture->color.width, h = height ? height : picture->color.height;
  auto* icon = new IconImage;
  icon->isIcon = type == kIconType;
  // Icons get their centre. A cursor's hot spot is scaled with the picture: x = 8 in a 32-pixel
  // picture becomes 16 at 64 pixels.
  icon->hotspot = icon->isIcon ? POINT{w / 2, h / 2}
                               : POINT{static_cast<LONG>(entry->hotspot.x * w / picture->color.width),
                                       static_cast<LONG>(entry->hotspot.y * h / picture->color.height)};
  icon->color = BitmapOf(Scaled(picture->color, w, h), false);
  icon->mask = BitmapOf(Scaled(picture->mask, w, h), true);
  return icon;
}

bool WriteBitmapFile(const std::filesystem::path& path, const PixelSurface& picture) {
  // Rows are padded to a multiple of four bytes: three pixels take 9 bytes and a stride of 12, so
  // the padding loop adds 3.
  std::size_t stride = DibStride(picture.width, 24);
  DWORD imageSize = static_cast<DWORD>(stride * picture.height);
  ByteWriter w;
  w.U16(kBitmapFileType);
  w.U32(kBitmapFileHeaderSize + kBitmapInfoHeaderSize + imageSize);
  w.U32(0);
  w.U32(kBitmapFileHeaderSize + kBitmapInfoHeaderSize);
  w.InfoHeader(picture.width, picture.height, 24, imageSize);
  for (int y = picture.height - 1; y >= 0; --y) {
    const std::uint32_t* row = picture.row(y);
    for (int x = 0; x < picture.width; ++x) {
      // Bytes go out as blue, green, red.
      w.U8(row[x] & 0xFF);
      w.U8((row[x] >> 8) & 0xFF);
      w.U8((row[x] >> 16) & 0xFF);
    }
    for (std::size_t pad = picture.width * 3; pad < stride; ++pad) w.U8(0);
  }
  return WriteWholeFile(path, w.bytes);
}

bool WriteIconFile(const std::filesystem::path& path, const std::vector<IconPicture>& pictures,
                   bool cursor, POINT hotspot) {
  if (pictures.empty()) return false;
  ByteWriter w;
  w.U16(0);
  w.U16(cursor ? kCursorType : kIconType);
  w.U16(static_cast<unsigned>(pictures.size()));
  // The first picture follows the directory directly; each later one starts where the one before
  // it ends.
  DWORD offset = static_cast<DWORD>(kIconDirectorySize + kIconEntrySize * pictures.size());
  // Must equal the bytes the second loop writes per picture (header, colour rows, padded mask
  // rows), or the directory's offsets and sizes will be wrong.
  auto sizeOf = [](const IconPicture& p) {
    return static_cast<DWORD>(kBitmapInfoHeaderSize + p.color.width * 4 * p.color.height +
                              DibStride(p.color.width, 1) * p.color.height);
  };
  for (const IconPicture& p : pictures) {
    if (p.color.width > 256 || p.color.height > 256) return false;
    // 256 becomes 0 here, which ReadIconFile turns back into 256.
    w.U8(p.color.width & 0xFF);
    w.U8(p.color.height & 0xFF);
    w.U8(0);
    w.U8(0);
    // The hot spot is given in pixels of the first picture and scaled for the others: 16 in a
    // 32-wide first picture is stored as 32 for a 64-wide one. Icons store 1 plane and 32 bits in
    // these words.
    w.U16(cursor ? static_cast<unsigned>(hotspot.x * p.color.width / pictures[0].color.width) : 1);
    w.U16(cursor ? static_cast<unsigned>(hotspot.y * p.color.height / pictures[0].color.height) : 32);
    w.U32(sizeOf(p));
    w.U32(offset);
    offset += sizeOf(p);
  }
  for (const IconPicture& p : pictures) {
    w.InfoHeader(p.color.width, p.color.height * 2, 32, static_cast<DWORD>(p.color.width * 4 * p.color.height));
    for (int y = p.color.height - 1; y >= 0; --y) {
      for (int x = 0; x < p.color.width; ++x) {
        std::uint32_t c = p.color.row(y)[x];
        bool transparent = p.mask.row(y)[x] & 0xFFFFFF;
        w.U8(transparent ? 0 : c & 0xFF);
        w.U8(transparent ? 0 : (c >> 8) & 0xFF);
        w.U8(transparent ? 0 : (c >> 16) & 0xFF);
        // Alpha is written as 0 or 255 only, so the reader's limit of 128 gives back the same
        // mask.
        w.U8(transparent ? 0 : 255);
      }
    }
    std::size_t maskStride = DibStride(p.color.width, 1);
    for (int y = p.color.height - 1; y >= 0; --y) {
      std::vector<BYTE> row(maskStride, 0);
      for (int x = 0; x < p.color.width; ++x)
        if (p.mask.row(y)[x] & 0xFFFFFF) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
      for (BYTE b : row) w.U8(b);
    }
  }
  return WriteWholeFile(path, w.bytes);
}
