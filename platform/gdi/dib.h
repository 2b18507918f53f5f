// Device-independent bitmaps: painting them on a context, reading a bitmap
// into DIB rows, and DIB sections (bitmaps whose bits the caller reads and
// writes in DIB layout). DIBs are uncompressed at 1, 4, 8, 16 (5-5-5), 24 or 32
// bits, with DIB_RGB_COLORS palettes, bottom-up or top-down (negative height).
// Source rectangles of bottom-up DIBs count their y from the bottom row.
#pragma once

#include "platform/gdi/device_context.h"

// DIB sections at 24 and 32 bits; *bits receives the zero-filled rows.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, void* section,
                         DWORD offset);

// The number of scan lines painted, 0 on failure.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* bmi,
                  UINT usage, DWORD rop);
// Paints 1:1 from a band of scan lines (startScan counted in DIB row order).
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSource, int ySource,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* bmi,
                      UINT usage);
// Copies scan lines of a bitmap into DIB rows in the format the header asks.
// With biBitCount 0 it fills in the bitmap's own format; at 1, 4 and 8 bits it
// writes the palette after the header (monochrome bitmaps black and white, else
// a fixed palette) and stores the nearest entries. Returns the lines copied.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* bmi,
              UINT usage);
