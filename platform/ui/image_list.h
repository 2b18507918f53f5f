// Image lists: pictures of one size, each with its transparent pixels, drawn
// by index (the list view's row pictures).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/pixel_surface.h"
#include "platform/sys/win_types.h"

struct ImageList {
  int cx = 0;
  int cy = 0;
  std::vector<PixelSurface> images;
  std::vector<std::vector<std::uint8_t>> transparent;  // 1 where the image shows through
};
using HIMAGELIST = ImageList*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
// Adds an image of the list's size cut from the picture's top-left corner;
// pixels of the mask colour become transparent. Returns the index, -1 on failure.
int ImageList_AddSurface(HIMAGELIST list, const PixelSurface& picture, COLORREF maskColour);
// Draws image i with its top-left corner at (x, y); ILD_TRANSPARENT leaves
// the transparent pixels of the target as they are.
BOOL ImageList_DrawToSurface(HIMAGELIST list, int i, PixelSurface& target, int x, int y, UINT style);
