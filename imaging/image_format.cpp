/*
 * Finds the picture format for a path by looking its lower-cased extension up in a fixed table.
 */
#include "imaging/image_format.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

struct ExtensionEntry {
  std::string_view extension;
  ImageFormat format;
};

constexpr ExtensionEntry kExtensions[] = {
    {"bmp", kImageBmp},  {"gif", kImageGif}, {"jpg", kImageJpeg}, {"jpeg", kImageJpeg},
    {"png", kImagePng},  {"ico", kImageIco}, {"tif", kImageTiff}, {"tiff", kImageTiff},
    {"tga", kImageTga},  {"pcx", kImagePcx}, {"wmf", kImageWmf},
};

}  // namespace

std::optional<ImageFormat> FormatFromExtension(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // A dot in a folder name alone, as in "a.b/c", gives "b/c", which matches no entry.
  std::string extension(path.substr(dot + 1));
  // tolower is undefined for negative values other than EOF, so the bytes pass through unsigned
  // char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const ExtensionEntry& e : kExtensions)
    if (e.extension == extension) return e.format;
  return std::nullopt;
}
