// CMemoryBitmapDC: a memory device context holding a rendered picture of a
// known logical size, copied 1:1 onto other contexts.
#pragma once

#include "platform/gdi/gdi.h"

class CMemoryBitmapDC {
 public:
  CMemoryBitmapDC() = default;
  ~CMemoryBitmapDC();
  CMemoryBitmapDC(const CMemoryBitmapDC&) = delete;
  CMemoryBitmapDC& operator=(const CMemoryBitmapDC&) = delete;

  // A context compatible with the reference one, over a colour bitmap of
  // that size; an earlier picture is dropped.
  BOOL Create(HDC reference, int width, int height);
  HDC GetSafeHdc() const { return m_hDC; }

  // Copies the picture to (x, y) of the target in the text mapping mode,
  // leaving both contexts' mapping modes as they were.
  void Blit(HDC target, int x, int y) const;

  int m_width = 0;
  int m_height = 0;

 private:
  void Release();

  HDC m_hDC = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
};
