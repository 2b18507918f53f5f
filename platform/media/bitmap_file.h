// 24-bit device-independent bitmap files (".bmp"), as frame grabs are written.
#pragma once

#include <filesystem>

#include "platform/media/frame_scaler.h"

namespace media {

// Writes the picture as an uncompressed 24-bit bitmap file with bottom-up
// rows, replacing the file; a symbolic link in its place is refused. False
// when the file cannot be written.
bool WriteBitmapFile24(const std::filesystem::path& path, const Rgb24Picture& picture);

}  // namespace media
