/*
 * Hands out device contexts over a window's pixel surface and decides whether a paint erases
 * first. BeginPaint and GetDC share one helper that shows the surface, sizes it and selects the
 * window's font, and each needs its counterpart, EndPaint or ReleaseDC, to delete the context.
 * ReleaseDC also cancels a pending erase, so that drawing done outside WM_PAINT survives the next
 * paint.
 */
#include "platform/ui/paint.h"

#include <QWidget>

#include <cstring>

#include "platform/ui/window_record.h"

namespace {

HDC SurfaceContext(WindowRecord& r) {
  r.ShowSurface(true);
  HDC hdc = CreateSurfaceDC(&r.SizedSurface());
  SelectObject(hdc, WindowFont(r.handle));
  return hdc;
}

HFONT DialogFont() {
  // Created on first use and shared by all windows without a font of their own, so callers must
  // not delete it.
  static HFONT font = [] {
    LOGFONT lf;
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return CreateFontIndirect(&lf);
  }();
  return font;
}

}  // namespace

HFONT WindowFont(HWND hwnd) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  return r && r->font ? r->font : DialogFont();
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  if (!r || !paint) return nullptr;
  paint->hdc = SurfaceContext(*r);
  paint->rcPaint = {0, 0, r->surface.width, r->surface.height};
  paint->fErase = FALSE;
  if (r->eraseOnPaint) {
    // Cleared before the message goes out, so a BeginPaint reached from the erase handler does not
    // erase again.
    r->eraseOnPaint = false;
    paint->fErase = !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0);
  }
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) { return paint && DeleteDC(paint->hdc); }

HDC GetDC(HWND hwnd) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  return r ? SurfaceContext(*r) : nullptr;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  if (!hdc) return 0;
  DeleteDC(hdc);
  if (r) {
    // What was drawn is the window's content now: the next paint keeps it.
    r->eraseOnPaint = false;
    r->drawnThroughDC = true;
    r->ClientWidget()->update();
  }
  return 1;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF maskColour) {
  const PixelSurface* picture = GetBitmapSurface(bitmap);
  return picture ? ImageList_AddSurface(list, *picture, maskColour) : -1;
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC hdc, int x, int y, UINT style) {
  PixelSurface* target = GetDCSurface(hdc);
  if (!target) return FALSE;
  // The image list draws in surface coordinates, so the context's origin has to be added: x = 5
  // with an origin of 20 lands at 25.
  return ImageList_DrawToSurface(list, i, *target, x + hdc->origin.x, y + hdc->origin.y, style);
}
