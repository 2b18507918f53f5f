// The program's own pictures, drawn here and written as files of its
// resources folder by make_resources: icons, cursors and state bitmaps by
// resource id, and the pictures the main window keeps beside itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/picture_files.h"

enum class PictureKind { Bitmap, Icon, Cursor };

struct ResourcePicture {
  std::string name;  // file name in the resources folder
  PictureKind kind;
  int width;
  int height;
  POINT hotspot;  // cursors
  // Paints the picture into a context of width x height; for icons and
  // cursors also the mask (white where transparent) into the second one.
  std::function<void(HDC color, HDC mask, int width, int height)> paint;
};

const std::vector<ResourcePicture>& ResourcePictures();

// Draws and writes every picture into the folder; false when one cannot be written.
bool WriteResourcePictures(const std::filesystem::path& folder);
