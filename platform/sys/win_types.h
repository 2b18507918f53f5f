// The Windows types and constants the program's code is written in, defined
// here so that the code reads like the platform it was designed for. Files are
// read and written field by field; these records only hold the values.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = DWORD;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Red sits in the lowest byte: RGB(1, 2, 3) is 0x00030201. The casts widen before the shift, and
// the top byte stays 0.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
// The three getters undo RGB: for 0x00030201 they give 1, 2 and 3.
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// For 0x00120034 LOWORD gives 0x0034 and HIWORD gives 0x0012.
constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Joins the halves again, low word first: MAKELONG(0x0034, 0x0012) is 0x00120034.
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
  return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
}

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// By Windows convention right and bottom lie one past the last pixel, so the width is right -
// left.
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// Blue comes first, as in bitmap data; a COLORREF has red in its lowest byte, so the two cannot be
// copied onto each other.
struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

// The on-disk sizes of the bitmap records; the codecs serialise field by field
// and use these as the byte counts.
constexpr DWORD kBitmapFileHeaderSize = 14;
constexpr DWORD kBitmapInfoHeaderSize = 40;
constexpr DWORD kBitmapCoreHeaderSize = 12;

// In memory this takes 16 bytes, since bfSize is aligned to four, while the file record has 14.
// Its size must come from kBitmapFileHeaderSize and not from sizeof.
struct BITMAPFILEHEADER {
  WORD bfType = 0;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};

struct BITMAPINFOHEADER {
  DWORD biSize = kBitmapInfoHeaderSize;
  LONG biWidth = 0;
  // In the bitmap format a negative height means that the rows run from top to bottom.
  LONG biHeight = 0;
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};

// The older, shorter header with 16-bit sizes; biSize or bcSize, the first field of both, tells
// them apart.
struct BITMAPCOREHEADER {
  DWORD bcSize = kBitmapCoreHeaderSize;
  WORD bcWidth = 0;
  WORD bcHeight = 0;
  WORD bcPlanes = 1;
  WORD bcBitCount = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // The first entry of a colour table whose real length depends on the header; sizeof counts one
  // entry.
  RGBQUAD bmiColors[1];
};

// These records have no padding, so their memory size equals the sum of their fields.
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFOHEADER) == kBitmapInfoHeaderSize);
static_assert(sizeof(BITMAPCOREHEADER) == kBitmapCoreHeaderSize);
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16);

// Stored low byte first, which puts 0x42 'B' ahead of 0x4D 'M'.
constexpr WORD kBitmapFileType = 0x4D42;  // "BM"

// biCompression values.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_JPEG = 4;
constexpr DWORD BI_PNG = 5;

// Ternary raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
// The third byte is the truth table of the operation, with source 0xCC, destination 0xAA and
// pattern 0xF0. SRCPAINT is source OR destination: 0xCC | 0xAA = 0xEE.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
