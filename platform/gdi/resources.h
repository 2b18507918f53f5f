// The program's own pictures by resource id: <id>.bmp, <id>.ico and <id>.cur
// in its resources folder. The folder is looked up beside the program, then in
// the installed data folder, then in the build tree; tests may name another.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/gdi/icons.h"

// Null for none (a missing or unreadable picture).
HBITMAP LoadBitmapResource(int id);
// A width or height of 0 is the icon's natural size.
HICON LoadIconResource(int id, int width = 0, int height = 0);
HCURSOR LoadCursorResource(int id);

// A file of the resources folder; none when it is not there.
std::optional<std::filesystem::path> FindResourceFile(std::string_view name);
// Makes lookups use this folder only (an empty path restores the search).
void SetResourceFolder(const std::filesystem::path& folder);
