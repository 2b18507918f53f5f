// CVectorImage: a metafile picture stretched over its rectangle.
#pragma once

#include "controls/base_object.h"
#include "controls/vector_metafile.h"

class CVectorImage : public CMyBaseObject {
 public:
  static const CRuntimeClass classCVectorImage;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCVectorImage; }

  void Serialize(CArchive& archive) override;
  void Draw(HDC dc, int dx, int dy) override;
  // The hit test covers the whole zoomed rectangle, so blank parts of the picture count as hits
  // too.
  BOOL ContainsPoint(int x, int y) const override { return PointInZoomedRect(x, y); }

  // Owns the metafile handle and releases it with the object.
  CVectorMetaFile m_metaFile;
};
