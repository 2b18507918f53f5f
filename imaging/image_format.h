// The image library's picture format codes and the file-extension map the
// callers apply before loading a file.
#pragma once

#include <optional>
#include <string_view>

enum ImageFormat : int {
  kImageBmp = 0,
  kImageGif = 1,
  kImageJpeg = 2,
  kImagePng = 3,
  kImageIco = 4,
  kImageTiff = 5,
  kImageTga = 6,
  kImagePcx = 7,
  kImageWmf = 8,
  kImageWbmp = 9,
};

// The format of a path's lower-cased extension (the text after its last '.'),
// or nothing when the extension is not one the program loads.
std::optional<ImageFormat> FormatFromExtension(std::string_view path);
