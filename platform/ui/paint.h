// Painting windows through the drawing layer: every window has a pixel
// surface; BeginPaint and GetDC give a device context over it, and Qt shows
// the surface. Owner-drawn buttons and custom-drawn list views hand such a
// context to their parent in WM_DRAWITEM and NM_CUSTOMDRAW.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/image_list.h"
#include "platform/ui/messages.h"

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;  // the background was not erased: the painter must
  RECT rcPaint;
};

// The context for a WM_PAINT: erases the background first (WM_ERASEBKGND)
// when the window was invalidated with erasing.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A context over the window's client area outside WM_PAINT; what it draws is
// shown when it is released.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem;
  DWORD_PTR itemData = 0;
};

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc;
  DWORD_PTR dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};

struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0;
  COLORREF clrTextBk = 0;
  int iSubItem = 0;
};

// Image lists over the drawing layer's bitmaps and contexts.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF maskColour);
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC hdc, int x, int y, UINT style);

// The font a window's text is drawn with: its own (WM_SETFONT) or the
// dialog font.
HFONT WindowFont(HWND hwnd);
