/*
 * Keeps a bitmap selected in a memory context for as long as the picture lives, and swaps the
 * original bitmap back before freeing either.
 */
#include "controls/memory_bitmap_dc.h"

CMemoryBitmapDC::~CMemoryBitmapDC() { Release(); }

void CMemoryBitmapDC::Release() {
  if (!m_hDC) return;
  // GDI does not delete a bitmap while it is selected into a context.
  SelectObject(m_hDC, m_oldBitmap);
  DeleteObject(m_bitmap);
  DeleteDC(m_hDC);
  m_hDC = nullptr;
  m_bitmap = nullptr;
}

BOOL CMemoryBitmapDC::Create(HDC reference, int width, int height) {
  Release();
  HDC screen = reference ? nullptr : CreateScreenDC();
  HDC like = reference ? reference : screen;
  // Made from the reference context, since a fresh memory context would give a monochrome bitmap.
  m_bitmap = CreateCompatibleBitmap(like, width, height);
  m_hDC = m_bitmap ? CreateCompatibleDC(like) : nullptr;
  if (screen) DeleteDC(screen);
  if (!m_hDC) {
    DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    return FALSE;
  }
  m_oldBitmap = SelectObject(m_hDC, m_bitmap);
  m_width = width;
  m_height = height;
  return TRUE;
}

void CMemoryBitmapDC::Blit(HDC target, int x, int y) const {
  POINT size{m_width, m_height};
  // The size is logical, so it is converted before the mapping mode changes to pixels.
  LPtoDP(m_hDC, &size, 1);
  const int ownMode = SetMapMode(m_hDC, MM_TEXT);
  const int targetMode = SetMapMode(target, GetMapMode(m_hDC));
  BitBlt(target, x, y, size.x, size.y, m_hDC, 0, 0, SRCCOPY);
  SetMapMode(target, targetMode);
  SetMapMode(m_hDC, ownMode);
}
