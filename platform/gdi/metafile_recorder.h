// Recording enhanced metafiles: a metafile context takes drawing calls and
// writes them as the records that playback (metafile.h) draws. Coordinates
// are pixels of a 96-dpi reference device.
#pragma once

#include <vector>

#include "platform/gdi/metafile.h"

class CMetaFileDC {
 public:
  CMetaFileDC() = default;
  virtual ~CMetaFileDC() = default;
  CMetaFileDC(const CMetaFileDC&) = delete;
  CMetaFileDC& operator=(const CMetaFileDC&) = delete;

  // Starts a recording of a picture covering this rectangle; an unfinished
  // one is dropped.
  BOOL CreateEnhanced(const RECT& picture);
  // The recorded metafile (the caller deletes it); null when nothing was
  // being recorded.
  HENHMETAFILE CloseEnhanced();

  // Each makes a new object and selects it.
  void SelectPen(int style, int width, COLORREF color);
  void SelectBrush(UINT style, COLORREF color);
  void SelectStockObject(int stock);
  void SetTextColor(COLORREF color);
  void SetBkMode(int mode);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void Polygon(const POINT* points, int count);

 private:
  // Appends a record of that type; the fields follow with Put.
  void Begin(DWORD type);
  void Put(DWORD value);
  void PutRect(int left, int top, int right, int bottom);
  void End();

  bool recording_ = false;
  RECT picture_;
  std::vector<BYTE> bytes_;
  std::size_t recordStart_ = 0;
  DWORD records_ = 0;
  WORD objects_ = 0;
};
