// A picture of what a window itself shows, without its child windows: what
// a control that paints over its parent's background copies.
#pragma once

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/messages.h"

// A new colour bitmap of the rectangle (client coordinates of the window);
// parts outside the client area are black. Null when the window is gone.
HBITMAP SnapshotClientArea(HWND hwnd, const RECT& area);
