// The file forms of the program's own pictures: Windows bitmaps (.bmp, read
// uncompressed at 1 to 32 bits, written at 24), icons (.ico) and cursors
// (.cur). Readers return null for anything malformed.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/gdi/icons.h"

HBITMAP ReadBitmapFile(const std::filesystem::path& path);
// The picture of an icon or cursor file of the size asked, else the largest,
// scaled to the size asked; a width or height of 0 takes the picture's own.
HICON ReadIconFile(const std::filesystem::path& path, int width, int height);

bool WriteBitmapFile(const std::filesystem::path& path, const PixelSurface& picture);

// One picture of an icon or cursor file; the mask is white where transparent.
struct IconPicture {
  PixelSurface color;
  PixelSurface mask;
};
// Writes 32-bit pictures with their masks; a cursor file also records the hot spot.
bool WriteIconFile(const std::filesystem::path& path, const std::vector<IconPicture>& pictures,
                   bool cursor, POINT hotspot);
