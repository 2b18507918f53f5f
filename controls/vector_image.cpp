/*
 * Draws the object by playing its metafile in mode 0, which stretches it over the drawing
 * rectangle, and archives base fields before the metafile.
 */
#include "controls/vector_image.h"

const CRuntimeClass CVectorImage::classCVectorImage{
    "CVectorImage", 96, 0, [] { return static_cast<CObject*>(new CVectorImage); }, &CObject::classCObject};

void CVectorImage::Draw(HDC dc, int dx, int dy) {
  const RECT r = DrawingRect(dc, dx, dy);
  m_metaFile.PlayInRect(dc, &r, 0);
}

void CVectorImage::Serialize(CArchive& archive) {
  CMyBaseObject::Serialize(archive);
  m_metaFile.SerializeMetaFile(archive);
}
