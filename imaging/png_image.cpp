/*
 * Reads and writes PNG pictures through libpng, which moves its bytes over callbacks on the
 * ImageStream. libpng reports errors by a long jump, so the calls that read, write or set up
 * transformations go through GuardedCall with its jump buffer. Reading follows a fixed order: the
 * header, composition onto a background, the picture and its palette, the remaining
 * transformations, then the rows, whose final size is known only after png_read_update_info.
 * Writing settles palette and transparency first, since the header chunks must be out before the
 * first row.
 */
#include "imaging/png_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/c_error_guard.h"

namespace {

// A short read is an error here, and png_error doesn't return.
void PngReadCallback(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
  if (stream->Read(data, 1, length) != length) png_error(png, "Read Error");
}

void PngWriteCallback(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
  if (stream->Write(data, 1, length) != length) png_error(png, "Write Error");
}

void PngFlushCallback(png_structp png) {
  auto* stream = static_cast<ImageStream*>(png_get_io_ptr(png));
  if (!stream->Flush()) png_error(png, "Flush Error");
}

// The error pointer must lead to at least 256 characters; longer messages are cut. The jump leaves
// without running destructors, so no object that needs one may be alive between the guarded call
// and here.
[[noreturn]] void PngErrorExit(png_structp png, png_const_charp message) {
  auto* text = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(text, 256, "%s", message);
  png_longjmp(png, 1);
}

// The read and info structures of one call, destroyed on every way out.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// Composition onto the file's background colour, or onto grey 192 without one
// (grey files take the grey field, colour files the three others).
void SetBackground(png_structp png, png_infop info) {
  png_color_16p fileBackground = nullptr;
  if (png_get_bKGD(png, info, &fileBackground)) {
    // The 1 says that the colour is at the file's own depth and has to be expanded along with the
    // pixels; the grey below is given at screen depth.
    png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
  } else {
    png_color_16 grey{0, 192, 192, 192, 192};
    png_set_background(png, &grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
}

}  // namespace

// 2-bit pixels become 4-bit ones of the same value, from the last pixel back
// so that the row can be widened in place.
void PngImage::WidenTwoBitPixels(BYTE* row) const {
  // Pixel 5 is read from byte 1, bits 5 and 4, and goes to the low half of byte 2. Going
  // backwards, a write touches only bits whose pixels have already been moved, while going
  // forwards pixel 0 would overwrite pixel 1 in the same byte.
  for (LONG x = Width() - 1; x >= 0; --x) {
    BYTE value = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    BYTE& target = row[x >> 1];
    target = (x & 1) ? (target & 0xF0) | value : (target & 0x0F) | (value << 4);
  }
}

bool PngImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!reader.png) {
    SetLastError("Failed to create PNG structure");
    return false;
  }
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) {
    SetLastError("Failed to initialize PNG info structure");
    return false;
  }
  png_structp png = reader.png;
  png_infop pngInfo = reader.info;
  png_set_read_fn(png, stream, PngReadCallback);
  png_set_error_fn(png, info.lastError, PngErrorExit, nullptr);
  std::jmp_buf& recovery = png_jmpbuf(png);
  if (!GuardedCall(recovery, [&] { png_read_info(png, pngInfo); })) return false;

  const int colorType = png_get_color_type(png, pngInfo);
  // Grey below 8 bits with a transparent grey is widened to 8 bits: grey 192
  // has no value at the file's own depth, and libpng's composition in place
  // would change the opaque pixels that share a byte with transparent ones.
  const bool widenGrey = colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, pngInfo) < 8 &&
                         png_get_valid(png, pngInfo, PNG_INFO_tRNS);
  const int bitDepth = widenGrey ? 8 : png_get_bit_depth(png, pngInfo);
  // Bits of a pixel before the transformations: 8-bit RGBA and 16-bit grey with alpha both give
  // 32, 16-bit RGB gives 48.
  const int pixelDepth = bitDepth * png_get_channels(png, pngInfo);
  const bool interlaced = png_get_interlace_type(png, pngInfo) != PNG_INTERLACE_NONE;
  const LONG width = static_cast<LONG>(png_get_image_width(png, pngInfo));
  const LONG height = static_cast<LONG>(png_get_image_height(png, pngInfo));

  std::vector<BYTE> row;
  bool withAlpha = false;
  int passes = 1;
  const bool ready = GuardedCall(recovery, [&] {
    const bool transparent = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pngInfo, PNG_INFO_tRNS);
    if (widenGrey) png_set_expand(png);
    // 32-bit pixels keep their alpha and so aren't composed; the file's background colour is just
    // noted.
    if (pixelDepth != 32) {
      // Composition changes nothing in a file without transparency.
      if (transparent) SetBackground(png, pngInfo);
    } else {
      png_color_16p background = nullptr;
      if (png_get_bKGD(png, pngInfo, &background))
        info.transparentColor = RGBQUAD{BYTE(background->blue), BYTE(background->green), BYTE(background->red), 0};
    }
    if (bitDepth == 16) png_set_strip_16(png);
  });
  if (!ready) return false;

  // Depths under 16 are passed on as they are. 16 is either 16-bit grey cut to 8 or 8-bit grey
  // whose alpha is composed away, and anything deeper becomes 24.
  if (!Allocate(width, height, pixelDepth < 16 ? pixelDepth : pixelDepth == 16 ? 8 : 24, kImagePng)) {
    SetLastError("Can't allocate memory");
    return false;
  }
  png_colorp palette = nullptr;
  int paletteSize = 0;
  if (png_get_PLTE(png, pngInfo, &palette, &paletteSize)) {
    for (int i = 0; i < paletteSize && DWORD(i) < PaletteEntries(); ++i)
      SetPaletteEntry(BYTE(i), palette[i].red, palette[i].green, palette[i].blue);
  } else if (bitDepth == 2) {
    // The 2-bit greys 0 to 3 become 0, 85, 170 and 255.
    for (BYTE i = 0; i < 4; ++i) SetPaletteEntry(i, BYTE(i * 85), BYTE(i * 85), BYTE(i * 85));
  } else {
    SetGreyPalette();
  }

  png_bytep transparency = nullptr;
  int transparencyCount = 0;
  // A grey file names one transparent grey instead of a table, and libpng then hands back a null
  // table, hence the second test.
  if (PaletteEntries() && png_get_tRNS(png, pngInfo, &transparency, &transparencyCount, nullptr) &&
      transparency) {
    RGBQUAD* entries = PaletteData();
    DWORD n = std::min<DWORD>(PaletteEntries(), DWORD(transparencyCount));
    for (DWORD i = 0; i < n; ++i) entries[i].rgbReserved = transparency[i];
    // A table of a single zero makes index 0 alone transparent, which the transparent index
    // expresses. Other tables become alpha by entry, and entries past the table's end are opaque.
    if (transparencyCount == 1 && transparency[0] == 0) {
      info.transparentIndex = 0;
    } else {
      info.paletteAlpha = 1;
      for (DWORD i = n; i < PaletteEntries(); ++i) entries[i].rgbReserved = 255;
    }
  }

  const bool transformed = GuardedCall(recovery, [&] {
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA || (colorType == PNG_COLOR_TYPE_GRAY_ALPHA && pixelDepth == 32)) {
      // 16-bit grey with alpha has been cut to 8 bits a sample; spreading the grey over three
      // channels gives it the same four bytes a pixel as RGBA.
      if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
        png_set_expand(png);
      }
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      withAlpha = true;
    }
    if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    if (interlaced) passes = png_set_interlace_handling(png);
    // Puts the transformations into effect, so they must all be requested by now. Row sizes and
    // channel counts asked for from here on are those of the finished rows.
    png_read_update_info(png, pngInfo);
  });
  if (!transformed) return false;
  if (withAlpha && !CreateAlphaChannel()) {
    SetLastError("Can't allocate memory");
    return false;
  }
  if (info.cancel) return false;

  // Room for the file's own row and for whatever the transformations make.
  const std::size_t fileRow = (static_cast<std::size_t>(pixelDepth) + 7) / 8 * width;
  row.assign(std::max<std::size_t>(fileRow, png_get_rowbytes(png, pngInfo)) + 10, 0);
  const std::size_t copy = std::min<std::size_t>(info.stride, row.size());
  const bool alphaRows = withAlpha && png_get_channels(png, pngInfo) == 4;
  // Rows that need no rework are decoded straight into the picture.
  const bool direct = !alphaRows && bitDepth != 2 && png_get_rowbytes(png, pngInfo) <= info.stride;

  for (int pass = 0; pass < passes; ++pass)
    for (LONG y = height - 1; y >= 0; --y) {
      if (info.cancel) return false;
      // PNG rows come from the top down and the picture is stored bottom-up, so y starts at the
      // last row.
      BYTE* target = Row(y);
      if (direct) {
        if (!GuardedCall(recovery, [&] { png_read_row(png, target, nullptr); })) return false;
        continue;
      }
      BYTE* alpha = alphaRows ? alphaChannel + static_cast<std::size_t>(y) * width : nullptr;
      if (pass > 0) {
        // Later passes of an interlaced file fill in the row decoded so far.
        if (alphaRows) {
          for (LONG x = 0; x < width; ++x) {
            // libpng sets only the current pass's pixels, so colour and alpha are joined again to
            // give back what earlier passes left.
            std::memcpy(&row[4 * x], target + 3 * x, 3);
            row[4 * x + 3] = alpha[x];
          }
        } else {
          std::memcpy(row.data(), target, copy);
        }
      }
      if (!GuardedCall(recovery, [&] { png_read_row(png, row.data(), nullptr); })) return false;
      if (alphaRows) {
        for (LONG x = 0; x < width; ++x) {
          std::memcpy(target + 3 * x, &row[4 * x], 3);
          alpha[x] = row[4 * x + 3];
        }
        continue;
      }
      // Earlier passes are stored still at 2 bits, because libpng goes on filling them in that
      // layout; widening has to wait for the last.
      if (bitDepth == 2 && pass == passes - 1) WidenTwoBitPixels(row.data());
      std::memcpy(target, row.data(), copy);
    }
  // Reads on to the end chunk; a failure there fails the call even though the rows are in place.
  return GuardedCall(recovery, [&] { png_read_end(png, nullptr); });
}

bool PngImage::WriteImage(ImageStream* stream) {
  if (!stream || !dib) return false;
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!writer.png) {
    SetLastError("Failed to create PNG structure");
    return false;
  }
  writer.info = png_create_info_struct(writer.png);
  if (!writer.info) {
    SetLastError("Failed to initialize PNG info structure");
    return false;
  }
  png_structp png = writer.png;
  png_infop pngInfo = writer.info;
  std::jmp_buf& recovery = png_jmpbuf(png);
  auto fail = [this] {
    SetLastError("Error saving PNG file");
    return false;
  };
  png_set_write_fn(png, stream, PngWriteCallback, PngFlushCallback);

  const LONG width = Width(), height = Height();
  const bool palette = PaletteEntries() != 0;
  std::vector<png_color> paletteCopy;
  std::vector<png_byte> transparency;
  if (palette) {
    if (info.transparentIndex != -1) {
      // A PNG transparency table covers the first palette entries, so with the key moved to index
      // 0 a single zero is enough. The swap changes this picture itself, so its index and its view
      // owner's are reset too, and it must come before the palette is copied.
      transparency.push_back(0);
      BYTE index = static_cast<BYTE>(info.transparentIndex);
      if (index != 0) {
        SwapPaletteIndexes(0, index);
        info.transparentIndex = 0;
        if (info.viewOwner) info.viewOwner->info.transparentIndex = 0;
      }
    } else if (info.paletteAlpha) {
      for (DWORD i = 0; i < PaletteEntries(); ++i) transparency.push_back(PaletteData()[i].rgbReserved);
    }
    for (DWORD i = 0; i < PaletteEntries(); ++i) {
      png_color c;
      GetPaletteRgb(BYTE(i), c.red, c.green, c.blue);
      paletteCopy.push_back(c);
    }
  }

  // A 24-bit picture with a transparent colour goes out with alpha 0 at that
  // colour; a picture with an alpha channel as RGBA.
  const bool keyed = !palette && info.transparentIndex >= 0;
  const bool rgba = !palette && (alphaChannel || keyed);
  const RGBQUAD key = TransparentColor();
  // The key colour wins over the alpha channel. Otherwise alphaMax scales the value: 100 with a
  // maximum of 128 gives 12800 / 255 = 50.
  auto alphaAt = [&](LONG x, LONG y) -> BYTE {
    if (keyed && SameQuad(PixelColorAt(x, y), key)) return 0;
    BYTE a = alphaChannel ? AlphaAt(x, y) : 255;
    return static_cast<BYTE>(a * info.alphaMax / 255);
  };

  std::vector<BYTE> row(rgba ? static_cast<std::size_t>(width) * 4 + 10 : info.stride + 10);
  const bool headerWritten = GuardedCall(recovery, [&] {
    if (palette) {
      png_set_IHDR(png, pngInfo, width, height, BitCount(), PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_set_PLTE(png, pngInfo, paletteCopy.data(), static_cast<int>(paletteCopy.size()));
      if (!transparency.empty())
        png_set_tRNS(png, pngInfo, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    } else {
      png_set_IHDR(png, pngInfo, width, height, 8, rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                   PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, pngInfo);
  });
  if (!headerWritten) return fail();

  for (LONG y = height - 1; y >= 0; --y) {
    if (rgba) {
      for (LONG x = 0; x < width; ++x) {
        RGBQUAD c = PixelColorAt(x, y);
        BYTE* p = &row[4 * static_cast<std::size_t>(x)];
        p[0] = c.rgbRed;
        p[1] = c.rgbGreen;
        p[2] = c.rgbBlue;
        p[3] = alphaAt(x, y);
      }
    } else {
      // Works on a copy, since PNG takes red first while the picture must keep blue first. Palette
      // rows go out unchanged.
      std::memcpy(row.data(), Row(y), info.stride);
      if (!palette) SwapRedBlue(row.data(), info.stride);
    }
    if (!GuardedCall(recovery, [&] { png_write_row(png, row.data()); })) return fail();
  }
  if (!GuardedCall(recovery, [&] { png_write_end(png, pngInfo); })) return fail();
  return true;
}
