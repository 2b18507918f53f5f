// Icons and cursors: a colour picture and a monochrome mask (white where the
// picture is transparent) with a hot spot (an icon's is its centre). Drawing
// clears the masked-off pixels and then XORs the colour picture in, so
// transparent pixels keep the destination wherever their colour is black.
#pragma once

#include "platform/gdi/device_context.h"

struct IconImage {
  bool isIcon = true;
  POINT hotspot;
  Bitmap* color = nullptr;
  Bitmap* mask = nullptr;
  ~IconImage();
};

// Both copy the bitmaps: the caller keeps (or deletes) what it handed in or got.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL GetIconInfo(HICON icon, ICONINFO* info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

// A width or height of 0 takes the icon's own.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker,
                UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

// Draws an icon (DST_ICON, data = the HICON) or a bitmap (DST_BITMAP, data =
// the HBITMAP) at its own size, cut to width x height when they are given.
// DSS_DISABLED draws the picture's dark pixels embossed: once shifted by
// (1, 1) in COLOR_3DHILIGHT, then in place in COLOR_3DSHADOW. The brush and
// the output function are not used.
using DRAWSTATEPROC = BOOL (*)(HDC hdc, LPARAM data, WPARAM wData, int cx, int cy);
BOOL DrawState(HDC hdc, HBRUSH brush, DRAWSTATEPROC output, LPARAM data, WPARAM wData, int x, int y,
               int width, int height, UINT flags);
