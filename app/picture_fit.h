// Pictures fitted into boxes: the list's row frame and any picture file the
// main window shows at a fixed size.
#pragma once

#include <filesystem>

#include "platform/gdi/gdi.h"

class RasterImage;

// The rectangle of a w x h picture centred in the box, shrunk to fit it (or,
// with enlarge, also grown to fill it) with its proportions kept; empty when
// w is 0 or the box has no width.
RECT FitImageRect(int left, int top, int right, int bottom, int w, int h, bool enlarge);

// The picture file, by the format of its extension, fitted into a new 24-bit
// bitmap of width x height; null when the extension is not a picture format
// or the file does not load. The picture keeps its own size.
HBITMAP LoadImage(int width, int height, const std::filesystem::path& path, RasterImage& picture);
