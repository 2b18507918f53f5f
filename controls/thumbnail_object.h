// CThumbNailObj: a picture, a frame and a caption composed at fixed offsets.
// Only the caption belongs to the thumbnail; frame and picture are their
// owner's.
#pragma once

#include "controls/base_object.h"

class CThumbNailObj : public CMyBaseObject {
 public:
  static const CRuntimeClass classCThumbNailObj;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCThumbNailObj; }

  CThumbNailObj() = default;
  ~CThumbNailObj() override;
  CThumbNailObj(const CThumbNailObj&) = delete;
  CThumbNailObj& operator=(const CThumbNailObj&) = delete;

  void Draw(HDC dc, int dx, int dy) override;
  BOOL ContainsPoint(int x, int y) const override { return PointInZoomedRect(x, y); }

  CMyBaseObject* m_frame = nullptr;
  CMyBaseObject** m_picture = nullptr;
  CMyBaseObject* m_caption = nullptr;
};
