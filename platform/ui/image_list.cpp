/*
 * Stores pictures as 32-bit surfaces of one fixed size, each paired with a byte map that marks its
 * mask-coloured pixels. Adding a picture crops or pads it to the list's size and records the map;
 * drawing copies it pixel by pixel and uses the map only for ILD_TRANSPARENT. The caller holds the
 * list from ImageList_Create until ImageList_Destroy deletes it with its images.
 */
#include "platform/ui/image_list.h"

#include <algorithm>

namespace {

// COLORREF has red in the low byte, a surface has blue there: RGB(255, 0, 0), stored as
// 0x000000FF, becomes 0xFFFF0000.
std::uint32_t PixelOf(COLORREF c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int initial, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new ImageList;
  list->cx = cx;
  list->cy = cy;
  list->images.reserve(static_cast<std::size_t>(std::max(initial, 0)));
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  delete list;
  return list != nullptr;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list ? static_cast<int>(list->images.size()) : 0; }

int ImageList_AddSurface(HIMAGELIST list, const PixelSurface& picture, COLORREF maskColour) {
  if (!list) return -1;
  PixelSurface image(list->cx, list->cy, PixelOf(maskColour));
  // Everything starts as mask colour and transparent, so a smaller picture leaves a transparent
  // border.
  std::vector<std::uint8_t> clear(static_cast<std::size_t>(list->cx) * list->cy, 1);
  const std::uint32_t key = PixelOf(maskColour);
  for (int y = 0; y < std::min(list->cy, picture.height); ++y) {
    for (int x = 0; x < std::min(list->cx, picture.width); ++x) {
      // Forcing the alpha byte makes the comparison with key depend on colour alone.
      const std::uint32_t p = picture.row(y)[x] | 0xFF000000u;
      image.row(y)[x] = p;
      clear[static_cast<std::size_t>(y) * list->cx + x] = p == key;
    }
  }
  list->images.push_back(std::move(image));
  list->transparent.push_back(std::move(clear));
  return static_cast<int>(list->images.size()) - 1;
}

BOOL ImageList_DrawToSurface(HIMAGELIST list, int i, PixelSurface& target, int x, int y, UINT style) {
  if (!list || i < 0 || i >= ImageList_GetImageCount(list)) return FALSE;
  const PixelSurface& image = list->images[static_cast<std::size_t>(i)];
  const auto& clear = list->transparent[static_cast<std::size_t>(i)];
  for (int sy = 0; sy < image.height; ++sy) {
    for (int sx = 0; sx < image.width; ++sx) {
      if (!target.contains(x + sx, y + sy)) continue;
      if ((style & ILD_TRANSPARENT) && clear[static_cast<std::size_t>(sy) * image.width + sx]) continue;
      target.row(y + sy)[x + sx] = image.row(sy)[sx];
    }
  }
  return TRUE;
}
