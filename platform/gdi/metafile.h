// Metafiles: enhanced metafiles (EMF) and Windows metafiles (WMF) held in
// memory and played into a device context. Playback draws mapping modes and
// extents, pens, solid, hatched and picture brushes, lines, polylines,
// polygons, rectangles, ellipses, Bézier curves, paths, text, pictures
// (uncompressed DIBs in their colours) and clip rectangles, regions and
// paths; other records are passed over, and every record's size is checked
// against the data before it is read.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdi/device_context.h"

// The picture size a Windows metafile is played at: mapping mode and
// extents (MM_ANISOTROPIC keeps only the aspect).
struct METAFILEPICT {
  LONG mm = MM_ANISOTROPIC;
  LONG xExt = 0;
  LONG yExt = 0;
  void* hMF = nullptr;
};

struct RECTL {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct SIZEL {
  LONG cx = 0;
  LONG cy = 0;
};

// The first record of an enhanced metafile, as far as it is read here.
struct ENHMETAHEADER {
  DWORD iType = 0;
  DWORD nSize = 0;
  RECTL rclBounds;  // inclusive, reference-device pixels
  RECTL rclFrame;   // inclusive, 0.01 mm
  DWORD dSignature = 0;
  DWORD nVersion = 0;
  DWORD nBytes = 0;
  DWORD nRecords = 0;
  WORD nHandles = 0;
  DWORD nPalEntries = 0;
  SIZEL szlDevice;       // reference device, pixels
  SIZEL szlMillimeters;  // reference device, millimetres
};

constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
// The first and the last record of every enhanced metafile.
constexpr DWORD EMR_HEADER = 1;
constexpr DWORD EMR_EOF = 14;
// Object indexes with this bit name stock objects.
constexpr DWORD ENHMETA_STOCK_OBJECT = 0x80000000;
constexpr std::size_t kEnhMetaHeaderBytes = 88;

struct EnhMetaFile;
using HENHMETAFILE = EnhMetaFile*;

// An enhanced metafile from its bytes; null when they do not start with a
// valid header.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// A Windows metafile (the bytes after any placeable header) to be played at
// the picture size given; null when its header is not valid.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference,
                                const METAFILEPICT* picture);
// Copies up to `size` bytes of the header (0 for a null buffer: the size
// needed); returns the bytes copied.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// The metafile's palette; playback into colour surfaces needs none, so none
// is kept and the count is 0.
UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE metafile, UINT count, PALETTEENTRY* entries);
// Plays the metafile so that its picture fills the rectangle.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect);
// Copies the metafile's bytes into the buffer (a null buffer asks for the
// size); returns the bytes, 0 when they do not fit or the metafile came from
// a Windows metafile.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
