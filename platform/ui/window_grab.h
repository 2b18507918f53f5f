// Grabbing what a window shows, for tests and for people who want to look.
#pragma once

#include <filesystem>

#include "platform/gdi/pixel_surface.h"
#include "platform/ui/messages.h"

// The window with its children as pixels (its client area, no frame).
PixelSurface GrabWindow(HWND hwnd);
// The same, written as a PNG file; false when the window or the file fails.
bool GrabWindowToPng(HWND hwnd, const std::filesystem::path& path);
