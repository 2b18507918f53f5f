/*
 * Reads one chosen page of a TIFF into a bottom-up picture and writes pictures as single or
 * multiple pages, with libtiff doing its I/O through an ImageStream. Reading collects the page's
 * tags, picks a route (strips, 16-bit tiles or libtiff's RGBA conversion), allocates to suit,
 * fills the rows as if the page were stored top-left, and then turns or flips the result to match
 * its orientation. Writing keeps the handle open between calls, so pages must be added in order,
 * and the call without further pages finishes the file. An error while writing closes the handle
 * and ends that sequence.
 */
#include "imaging/tiff_image.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/codec_error.h"

namespace {

ImageStream* StreamOf(thandle_t client) { return static_cast<ImageStream*>(client); }

// Client I/O over an ImageStream, with the library's 64-bit sizes.
tmsize_t TiffReadProc(thandle_t client, void* buffer, tmsize_t size) {
  // With an item size of 1 the stream's count is a byte count, as libtiff expects; the size test
  // keeps a negative size from turning into a huge unsigned one.
  return size <= 0 ? 0 : static_cast<tmsize_t>(StreamOf(client)->Read(buffer, 1, static_cast<std::size_t>(size)));
}

tmsize_t TiffWriteProc(thandle_t client, void* buffer, tmsize_t size) {
  return size <= 0 ? 0 : static_cast<tmsize_t>(StreamOf(client)->Write(buffer, 1, static_cast<std::size_t>(size)));
}

toff_t TiffSeekProc(thandle_t client, toff_t offset, int origin) {
  ImageStream* stream = StreamOf(client);
  if (!stream->Seek(static_cast<std::int64_t>(offset), origin)) return 0;
  if (origin == SEEK_SET) return offset;
  if (origin == SEEK_CUR || origin == SEEK_END) return static_cast<toff_t>(stream->Tell());
  return 0;
}

int TiffCloseProc(thandle_t) { return 0; }  // the stream's owner closes it
toff_t TiffSizeProc(thandle_t client) { return static_cast<toff_t>(StreamOf(client)->Length()); }
// libtiff takes a mapped file's tiles straight from the bytes; read through
// the procedures it rounds raw tile buffers up and refuses small
// uncompressed tiles.
int TiffMapProc(thandle_t client, void** base, toff_t* size) {
  const std::span<const BYTE> bytes = StreamOf(client)->Contents();
  // Returning 0 tells libtiff that nothing is mapped, and it falls back on the read and seek
  // procedures.
  if (bytes.empty()) return 0;
  *base = const_cast<BYTE*>(bytes.data());
  *size = static_cast<toff_t>(bytes.size());
  return 1;
}
void TiffUnmapProc(thandle_t, void*, toff_t) {}  // the stream owns the bytes

TIFF* OpenTiffClient(ImageStream* stream, const char* name, const char* mode) {
  // The stream itself is the client handle that libtiff passes back to every procedure, so it must
  // outlive the TIFF handle.
  return TIFFClientOpen(name, mode, stream, TiffReadProc, TiffWriteProc, TiffSeekProc, TiffCloseProc,
                        TiffSizeProc, TiffMapProc, TiffUnmapProc);
}

TIFF* OpenTiffStream(ImageStream* stream, const char* mode) { return OpenTiffClient(stream, "TIFF IMAGE", mode); }

// Float tags from a file may hold anything; they are cut to what the picture
// facts can keep.
LONG ClampFloat(float value, LONG low) {
  // NaN compares false with both limits and would pass through the clamp, and converting it to an
  // integer is undefined.
  if (std::isnan(value)) return 0;
  // The clamp works in double because float cannot hold 2147483647: it would round up to
  // 2147483648, one past what a 32-bit LONG takes. Fractions are dropped, so 299.9 becomes 299.
  return static_cast<LONG>(std::clamp<double>(value, low, std::numeric_limits<LONG>::max()));
}

LONG ClampDimension(std::uint32_t value) {
  // A width such as 0x80000000 becomes 0 here instead of turning negative in the conversion.
  return value > static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()) ? 0 : static_cast<LONG>(value);
}

struct TiffPage {
  // The initial values matter: a tag missing from the file may leave its variable untouched. The
  // rowsPerStrip value stands for one strip holding the whole page and is cut to the height before
  // use.
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0xFFFFFFFFu;
  std::uint16_t samples = 1, bitsPerSample = 1, photometric = PHOTOMETRIC_MINISWHITE,
                orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG;
};

// The strip reader takes contiguous samples, one per pixel (1, 4, 8 or 16
// bits) or two at 8 bits; the tile reader one 16-bit sample per pixel, which
// the library's RGBA reader gets wrong in tiles; every other layout goes
// through that RGBA reader.
bool TilesReadable(const TiffPage& page) {
  return page.planar == PLANARCONFIG_CONTIG && page.bitsPerSample == 16 && page.samples == 1;
}

bool StripsReadable(TIFF* handle, const TiffPage& page) {
  if (TIFFIsTiled(handle)) return TilesReadable(page);
  if (page.planar != PLANARCONFIG_CONTIG) return false;
  switch (page.bitsPerSample) {
    case 1:
    case 4:
    case 16: return page.samples == 1;
    case 8: return page.samples == 1 || page.samples == 2;
    default: return false;
  }
}

bool NeedsRgba(TIFF* handle, const TiffPage& page) {
  switch (page.photometric) {
    // RGB of 8 bits or more takes the RGBA route even where the strip layout would be readable, as
    // the strip reader stores palette indexes and not colour triples.
    case PHOTOMETRIC_RGB: return page.bitsPerSample >= 8 || !StripsReadable(handle, page);
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: return true;
    default: return !StripsReadable(handle, page);
  }
}

// The palette of a strip-read page: white and black, a grey ramp either way
// round, or the colour map (at most the entries the depth allows).
std::vector<RGBQUAD> StripPalette(TIFF* handle, const TiffPage& page, DWORD entries) {
  std::vector<RGBQUAD> palette(256);
  auto grey = [](BYTE v) { return RGBQUAD{v, v, v, 0}; };
  if (page.photometric == PHOTOMETRIC_MINISWHITE || page.photometric == PHOTOMETRIC_MINISBLACK) {
    const bool whiteIsZero = page.photometric == PHOTOMETRIC_MINISWHITE;
    // With two entries only the white one is set; the other is already black from the zeroed
    // vector.
    if (entries == 2) {
      palette[whiteIsZero ? 0 : 1] = grey(255);
    } else {
      for (DWORD i = 0; i < entries; ++i) {
        // The step spreads the entries over the full range: 16 entries give 255 / 15 = 17, so
        // index 15 is 255, or 0 when white is zero. The division needs at least two entries.
        BYTE v = static_cast<BYTE>(i * (255 / (entries - 1)));
        palette[i] = grey(whiteIsZero ? 255 - v : v);
      }
    }
  } else if (page.photometric == PHOTOMETRIC_PALETTE) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(handle, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
      // The library's map has one entry for each sample value, so a 4-bit page supplies just 16,
      // and reading 256 would run past its arrays. For 16-bit samples the count is held to the
      // palette's 256.
      const std::size_t count = std::min<std::size_t>(256, std::size_t{1} << page.bitsPerSample);
      bool sixteenBit = false;
      // Some files keep 8-bit values in the 16-bit map. One component of 256 or more marks the
      // whole map as 16-bit, so that all entries are scaled alike.
      for (std::size_t i = 0; i < count; ++i) sixteenBit |= red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
      auto byteOf = [sixteenBit](std::uint16_t v) {
        // A 16-bit 32896 becomes 32896 * 255 / 65535 = 128, while in an 8-bit map 128 is taken as
        // it is.
        return static_cast<BYTE>(sixteenBit ? v * 255 / 65535 : v & 0xFF);
      };
      for (std::size_t i = 0; i < count; ++i) palette[i] = RGBQUAD{byteOf(blue[i]), byteOf(green[i]), byteOf(red[i]), 0};
    }
  }
  return palette;
}

// The RGBA reader multiplies colour by unassociated alpha; the picture keeps
// colour and alpha apart, so the alpha is declared associated and colour comes
// through as stored.
void KeepAlphaAsStored(TIFF* handle) {
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  if (!TIFFGetField(handle, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds) return;
  // The array returned belongs to libtiff, so the change is made in a copy, which the library
  // copies again when the field is set.
  std::vector<std::uint16_t> associated(kinds, kinds + count);
  for (std::uint16_t& kind : associated)
    if (kind == EXTRASAMPLE_UNASSALPHA) kind = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(handle, TIFFTAG_EXTRASAMPLES, count, associated.data());
}

// 16-bit samples keep their more significant byte (the second, as the
// library delivers them); `to` may be `from` itself.
void KeepHighBytes(const BYTE* from, BYTE* to, std::size_t count) {
  // Working in place is possible because the read position 2 * i + 1 is always ahead of the write
  // position i, so no sample is overwritten before it is read.
  for (std::size_t i = 0; i < count; ++i) to[i] = from[2 * i + 1];
}

}  // namespace

TiffImage::~TiffImage() { CloseWriter(); }

// Closing a write handle makes libtiff flush pending data and the last directory, so the stream
// must still exist at this point, also when the destructor is the caller. The reset makes the next
// WriteImage start a new file at page 1.
void TiffImage::CloseWriter() {
  if (writeHandle_) TIFFClose(writeHandle_);
  writeHandle_ = nullptr;
  multiPage_ = false;
  pagesWritten_ = 0;
}

bool TiffImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  TIFF* handle = nullptr;
  // The closer refers to the variable, not to its present null value, so it closes whatever handle
  // the lambda below has opened, on success and on failure alike.
  struct Closer {
    TIFF*& handle;
    ~Closer() {
      if (handle) TIFFClose(handle);
    }
  } closer{handle};
  return RunCodec(info, [&] {
    handle = OpenTiffStream(stream, "r");
    if (!handle) ThrowCodecError("Error encountered while opening TIFF file");
    // Pages are counted by selecting directories until one fails, which leaves the wrong page
    // selected. The requested one must therefore be selected again before any tag is read.
    LONG pages = 0;
    while (pages < 65535 && TIFFSetDirectory(handle, static_cast<tdir_t>(pages))) ++pages;
    info.frameCount = pages;
    if (info.frameToLoad < 0 || info.frameToLoad >= pages ||
        !TIFFSetDirectory(handle, static_cast<tdir_t>(info.frameToLoad)))
      ThrowCodecError("Error: page not present in TIFF file");

    TiffPage page;
    TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetField(handle, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetField(handle, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
    TIFFGetField(handle, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
    TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &page.photometric);
    TIFFGetField(handle, TIFFTAG_ORIENTATION, &page.orientation);
    TIFFGetField(handle, TIFFTAG_PLANARCONFIG, &page.planar);
    float value = 0;
    if (TIFFGetField(handle, TIFFTAG_XRESOLUTION, &value)) SetDpiX(ClampFloat(value, 0));
    if (TIFFGetField(handle, TIFFTAG_YRESOLUTION, &value)) SetDpiY(ClampFloat(value, 0));
    if (TIFFGetField(handle, TIFFTAG_XPOSITION, &value)) info.offsetX = ClampFloat(value, std::numeric_limits<LONG>::min());
    if (TIFFGetField(handle, TIFFTAG_YPOSITION, &value)) info.offsetY = ClampFloat(value, std::numeric_limits<LONG>::min());
    info.transparentIndex = -1;
    // Besides limiting an oversized value, this keeps the step of the strip loop from being zero,
    // which would never advance.
    if (page.rowsPerStrip == 0 || page.rowsPerStrip > page.height) page.rowsPerStrip = page.height;

    const bool rgba = NeedsRgba(handle, page);
    // A 16-bit sample is reduced to 8 bits on reading, so it shares the 8-bit depth; the RGBA
    // route yields three colour bytes, with alpha kept apart.
    const LONG depth = rgba ? 24 : page.bitsPerSample == 1 ? 1 : page.bitsPerSample == 4 ? 4 : 8;
    if (info.cancel) ThrowCodecError("Cancelled");
    if (!Allocate(ClampDimension(page.width), ClampDimension(page.height), depth, kImageTiff))
      ThrowCodecError("Can't allocate memory");
    // The alpha plane has to exist before the readers run: ReadRgba writes to it directly for four
    // samples, and ReadStrips fills it from the second of two.
    if ((page.samples == 4 || (page.samples == 2 && page.bitsPerSample == 8)) && !CreateAlphaChannel())
      ThrowCodecError("Can't allocate memory");

    if (rgba) {
      // The library's RGBA reader flips but never turns, so it is given the
      // stored rows and every orientation is applied below, as for strips.
      TIFFSetField(handle, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
      KeepAlphaAsStored(handle);
      ReadRgba(handle, page.samples);
    } else {
      // PaletteEntries depends on the depth just allocated, so the palette can be built only after
      // Allocate.
      std::vector<RGBQUAD> palette = StripPalette(handle, page, PaletteEntries());
      SetPaletteFromQuads(palette.data(), 256);
      if (TIFFIsTiled(handle))
        ReadTiles(handle);
      else
        ReadStrips(handle, page.rowsPerStrip, page.samples, page.bitsPerSample);
    }
    // The tag names the sides where the first stored row and column belong. For RIGHTTOP the first
    // row is the right edge, and a clockwise turn puts it there. LEFTTOP needs it on the left, so
    // the same turn is followed by a mirroring.
    switch (page.orientation) {
      case ORIENTATION_TOPRIGHT: MirrorColumns(); break;
      case ORIENTATION_BOTRIGHT: FlipRows(); MirrorColumns(); break;
      case ORIENTATION_BOTLEFT: FlipRows(); break;
      case ORIENTATION_LEFTTOP: RotateClockwise(); MirrorColumns(); break;
      case ORIENTATION_RIGHTTOP: RotateClockwise(); break;
      case ORIENTATION_RIGHTBOT: RotateCounterClockwise(); MirrorColumns(); break;
      case ORIENTATION_LEFTBOT: RotateCounterClockwise(); break;
      default: break;
    }
    return true;
  });
}

// The library's RGBA raster holds the bottom row first, as the picture does.
void TiffImage::ReadRgba(TIFF* handle, WORD samples) {
  const std::size_t width = Width(), height = Height();
  std::vector<std::uint32_t> raster;
  try {
    // The raster takes 4 bytes a pixel on top of the picture itself, so running out of memory is
    // turned into a codec error with its own text.
    raster.resize(width * height);
  } catch (const std::bad_alloc&) {
    ThrowCodecError("No space for raster buffer");
  }
  // The final 1 makes libtiff stop at the first decoding error, so a damaged page is reported and
  // not returned half filled.
  if (!TIFFReadRGBAImage(handle, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                         raster.data(), 1))
    ThrowCodecError("Corrupted TIFF file!");
  for (std::size_t y = 0; y < height; ++y) {
    if (info.cancel) ThrowCodecError("Cancelled");
    const std::uint32_t* source = raster.data() + y * width;
    BYTE* row = Row(static_cast<LONG>(y));
    for (std::size_t x = 0; x < width; ++x) {
      // The accessors pick the channels out of the packed word; the picture's rows hold blue
      // first.
      row[3 * x] = static_cast<BYTE>(TIFFGetB(source[x]));
      row[3 * x + 1] = static_cast<BYTE>(TIFFGetG(source[x]));
      row[3 * x + 2] = static_cast<BYTE>(TIFFGetR(source[x]));
      if (samples == 4) alphaChannel[y * width + x] = static_cast<BYTE>(TIFFGetA(source[x]));
    }
  }
}

void TiffImage::ReadStrips(TIFF* handle, DWORD rowsPerStrip, WORD samples, WORD bitsPerSample) {
  const std::size_t width = Width(), height = Height();
  // Rows are packed to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, and 10 pixels
  // of 16 bits take 20.
  const std::size_t lineSize = (std::size_t{samples} * bitsPerSample * width + 7) / 8;
  const tmsize_t stripSize = TIFFStripSize(handle);
  if (stripSize <= 0) ThrowCodecError("Corrupted TIFF file!");
  std::vector<BYTE> strip(static_cast<std::size_t>(stripSize));
  for (std::size_t first = 0; first < height; first += rowsPerStrip) {
    if (info.cancel) ThrowCodecError("Cancelled");
    // The last strip may be shorter: with 100 rows in strips of 16, the one starting at 96 holds
    // 4.
    const std::size_t rows = std::min<std::size_t>(rowsPerStrip, height - first);
    // The request is bounded by the buffer, which has the library's strip size, in case the row
    // arithmetic here comes to more.
    const std::size_t wanted = std::min(rows * lineSize, strip.size());
    const std::uint32_t number = TIFFComputeStrip(handle, static_cast<std::uint32_t>(first), 0);
    if (TIFFReadEncodedStrip(handle, number, strip.data(), static_cast<tmsize_t>(wanted)) == -1)
      ThrowCodecError("Corrupted TIFF file!");
    // The second condition admits complete lines only, so no row is taken from beyond the bytes
    // requested.
    for (std::size_t k = 0; k < rows && (k + 1) * lineSize <= wanted; ++k) {
      BYTE* line = strip.data() + k * lineSize;
      if (bitsPerSample == 16) KeepHighBytes(line, line, width);
      // Strips run from the top down and picture rows from the bottom up: with height 100, stored
      // row 0 goes to y = 99.
      const LONG y = static_cast<LONG>(height - 1 - (first + k));
      if (samples == 1) {
        // After the 16-bit reduction just the first half of the line is meaningful, while lineSize
        // still counts both halves. For 100 pixels the stride cuts 200 bytes to 100, which keeps
        // the copy inside its row.
        std::memcpy(Row(y), line, std::min<std::size_t>(lineSize, info.stride));
        continue;
      }
      // Two-sample pixels alternate index and alpha, so they are separated one at a time.
      for (std::size_t x = 0; x < width; ++x) {
        SetPixelIndexAt(static_cast<LONG>(x), y, line[samples * x]);
        SetAlphaAt(static_cast<LONG>(x), y, line[samples * x + 1]);
      }
    }
  }
}

// Tiles of one 16-bit sample per pixel; the tiles along the right and
// bottom edges reach past the picture.
void TiffImage::ReadTiles(TIFF* handle) {
  const std::size_t width = Width(), height = Height();
  std::uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(handle, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(handle, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileSize = TIFFTileSize(handle);
  // A tile holds no more pixels than a picture may.
  const std::uint64_t tilePixels = std::uint64_t{tileWidth} * tileHeight;
  // These tests protect the loops and copies below. A zero tile side would stop a loop from
  // advancing, and a tile smaller than two bytes a pixel would let KeepHighBytes read past the
  // buffer. The product is taken in 64 bits, where two 32-bit sides cannot overflow.
  if (tilePixels == 0 || tilePixels > kMaxImagePixels || tileSize <= 0 ||
      static_cast<std::uint64_t>(tileSize) < 2 * tilePixels)
    ThrowCodecError("Corrupted TIFF file!");
  std::vector<BYTE> tile(static_cast<std::size_t>(tileSize));
  for (std::size_t top = 0; top < height; top += tileHeight) {
    for (std::size_t left = 0; left < width; left += tileWidth) {
      if (info.cancel) ThrowCodecError("Cancelled");
      const std::uint32_t number =
          TIFFComputeTile(handle, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), 0, 0);
      if (TIFFReadEncodedTile(handle, number, tile.data(), tileSize) == -1) ThrowCodecError("Corrupted TIFF file!");
      const std::size_t rows = std::min<std::size_t>(tileHeight, height - top);
      // At width 100 with 64-pixel tiles, the second tile starts at 64 and contributes 36 columns.
      // The source still advances by the full tile width, since the overhanging pixels are stored
      // too.
      const std::size_t columns = std::min<std::size_t>(tileWidth, width - left);
      for (std::size_t k = 0; k < rows; ++k)
        KeepHighBytes(tile.data() + 2 * k * tileWidth, Row(static_cast<LONG>(height - 1 - (top + k))) + left, columns);
    }
  }
}

// Call with morePages true for all pages but the last. The stream is handed to libtiff when the
// file is opened; later calls go on writing to that first stream, whatever non-null stream they
// pass.
bool TiffImage::WriteImage(ImageStream* stream, bool morePages) {
  if (!stream) {
    SetLastError("invalid file pointer");
    return false;
  }
  bool ok = RunCodec(info, [&] {
    if (!writeHandle_) {
      // "b": the file is written big-endian.
      writeHandle_ = OpenTiffStream(stream, "wb");
      if (!writeHandle_) ThrowCodecError("initialization fail");
    }
    // The last page arrives with morePages false, but the pages before it still mark it as part of
    // a series. A lone page gets no page tags.
    multiPage_ = morePages || pagesWritten_ > 0;
    ++pagesWritten_;
    if (!WritePage(writeHandle_, multiPage_, pagesWritten_, pagesWritten_)) ThrowCodecError("Error saving TIFF file");
    if (morePages) {
      // Writing the directory completes this page and readies the handle for the next; for the
      // final page, closing the handle does the same work.
      if (!TIFFWriteDirectory(writeHandle_)) ThrowCodecError("Error saving TIFF directory");
    } else {
      CloseWriter();
    }
    return true;
  });
  // A failed page abandons the open file, so the next call begins a new one and does not append to
  // it.
  if (!ok) CloseWriter();
  return ok;
}

// Describes the page through tags first and then sends its scanlines, an order libtiff requires
// because the layout is fixed once data is written. Writing a 1-bit picture may change its own
// palette and pixels, though not its appearance.
bool TiffImage::WritePage(TIFF* handle, bool multiPage, int pageNumber, int pageCount) {
  if (!dib) return false;
  const LONG width = Width(), height = Height();
  int depth = BitCount();
  std::uint16_t samples = depth >= 24 ? 3 : 1;
  // From here on depth counts the alpha byte as well, although the picture's rows still hold three
  // bytes a pixel.
  if (depth == 24 && alphaChannel) {
    depth = 32;
    samples = 4;
  }
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  if (depth == 1) {
    // White is zero: a palette whose first entry is the darker one is turned
    // round, pixels and all.
    RGBQUAD e0 = GetPaletteEntry(0), e1 = GetPaletteEntry(1);
    const BYTE p0[3] = {e0.rgbBlue, e0.rgbGreen, e0.rgbRed}, p1[3] = {e1.rgbBlue, e1.rgbGreen, e1.rgbRed};
    if (CompareLuminance(p0, p1) < 0) {
      SetPaletteEntry(0, e1);
      SetPaletteEntry(1, e0);
      // Swapping the entries and inverting the bits cancel out: with black first, a byte 0xF0
      // becomes 0x0F and still shows white, then black.
      for (std::size_t i = 0; i < header.biSizeImage; ++i) info.pixels[i] = static_cast<BYTE>(~info.pixels[i]);
    }
  } else if (depth == 4 || depth == 8) {
    photometric = HasGreyPalette() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
  } else {
    photometric = PHOTOMETRIC_RGB;
  }
  if (depth == 8 && alphaChannel) samples = 2;
  // Depth is divided among the samples, 32 / 4 = 8 or 24 / 3 = 8. Depth 8 is exempt because its
  // alpha was not added to the depth, and 8 / 2 would give 4.
  const std::uint16_t bitsPerSample = static_cast<std::uint16_t>(depth / (depth == 8 ? 1 : samples));

  TIFFSetField(handle, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(handle, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(handle, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(handle, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
  TIFFSetField(handle, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(handle, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(handle, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(handle, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(handle, 0xFFFFFFFFu));
  TIFFSetField(handle, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(handle, TIFFTAG_XRESOLUTION, static_cast<float>(info.dpiX));
  TIFFSetField(handle, TIFFTAG_YRESOLUTION, static_cast<float>(info.dpiY));
  // Alpha is declared unassociated because the colours are written without being multiplied by it.
  if (samples == 2 || samples == 4) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(handle, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (multiPage) {
    char name[32];
    std::snprintf(name, sizeof name, "Page %d", pageNumber);
    TIFFSetField(handle, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(handle, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(pageNumber),
                 static_cast<std::uint16_t>(pageCount));
    TIFFSetField(handle, TIFFTAG_PAGENAME, name);
  } else {
    TIFFSetField(handle, TIFFTAG_SUBFILETYPE, 0);
  }
  if (photometric == PHOTOMETRIC_PALETTE) {
    // The vectors have 256 entries whatever the depth, as libtiff takes the number it copies from
    // the bits per sample set earlier.
    std::vector<std::uint16_t> red(256), green(256), blue(256);
    for (DWORD i = 0; i < PaletteEntries(); ++i) {
      RGBQUAD c = GetPaletteEntry(static_cast<BYTE>(i));
      // Multiplying by 257 maps 255 to 65535 exactly, and 128 to 32896, which StripPalette turns
      // back into 128.
      red[i] = static_cast<std::uint16_t>(c.rgbRed * 257);
      green[i] = static_cast<std::uint16_t>(c.rgbGreen * 257);
      blue[i] = static_cast<std::uint16_t>(c.rgbBlue * 257);
    }
    TIFFSetField(handle, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // The Group 4 fax scheme codes two-level pixels only, so it is kept for depth 1; 4-bit pages
  // stay uncompressed.
  const std::uint16_t compression = depth == 1   ? COMPRESSION_CCITTFAX4
                                    : depth == 8 ? COMPRESSION_PACKBITS
                                    : depth >= 24 ? COMPRESSION_JPEG
                                                  : COMPRESSION_NONE;
  TIFFSetField(handle, TIFFTAG_COMPRESSION, compression);
  if (depth >= 24) {
    // The quality tag belongs to the JPEG codec and is known to libtiff only once that compression
    // has been set, so it cannot move above it.
    TIFFSetField(handle, TIFFTAG_JPEGQUALITY, static_cast<int>(info.quality));
    // This replaces the default strip height set earlier, since JPEG codes blocks of 8 rows and
    // strips have to be made of whole blocks.
    TIFFSetField(handle, TIFFTAG_ROWSPERSTRIP, 8);
  }

  // The buffer must hold either a padded row copied whole or four bytes a pixel, whichever is
  // larger.
  std::vector<BYTE> line(std::max<std::size_t>(info.stride, static_cast<std::size_t>(width) * 4) + 8);
  for (LONG r = 0; r < height; ++r) {
    // Scanlines go out from the top, and in ascending order because compressed strips are written
    // sequentially, while y counts down from the picture's top row.
    const LONG y = height - 1 - r;
    const BYTE* row = Row(y);
    if (depth == 24) {
      std::memcpy(line.data(), row, static_cast<std::size_t>(width) * 3);
      // The picture holds blue first and the file red first; swapping in the copy leaves the
      // picture untouched.
      for (LONG x = 0; x < width; ++x) std::swap(line[3 * x], line[3 * x + 2]);
    } else if (depth == 32) {
      for (LONG x = 0; x < width; ++x) {
        line[4 * x] = row[3 * x + 2];
        line[4 * x + 1] = row[3 * x + 1];
        line[4 * x + 2] = row[3 * x];
        line[4 * x + 3] = AlphaAt(x, y);
      }
    } else if (samples == 2) {
      for (LONG x = 0; x < width; ++x) {
        line[2 * x] = row[x];
        line[2 * x + 1] = AlphaAt(x, y);
      }
    } else {
      // The copy includes the row's padding, but libtiff takes just the scanline's own bytes, as
      // worked out from width, samples and bits.
      std::memcpy(line.data(), row, info.stride);
    }
    TIFFWriteScanline(handle, line.data(), static_cast<std::uint32_t>(r), 0);
  }
  return true;
}
