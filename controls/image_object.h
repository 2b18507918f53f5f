// CImage: a picture drawing object. It is at once a CMyBaseObject (its
// rectangle and selection) and a RasterImage (its picture), loads by file
// extension and draws with an opacity. The file list keeps one per video as
// its thumbnail.
#pragma once

#include <string>

#include "controls/base_object.h"
#include "imaging/raster_image.h"

// The text after the last '.' of the whole path (folder names included),
// empty when there is none.
std::string GetFileExtension(const std::string& path);

// The clip rectangle every new CImage starts with; nothing sets it, so it
// stays empty, which clips to the device context's own area.
inline RECT g_imageClipRect{};

class CImage : public CMyBaseObject, public RasterImage {
 public:
  static const CRuntimeClass classCImage;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCImage; }

  CImage();
  explicit CImage(const RECT& rect);
  // At the picture's natural size, fixed at the first draw.
  explicit CImage(POINT point);

  // 1 when the extension names a picture format and the picture loaded.
  int LoadByExtension(const std::string& path);

  void Serialize(CArchive& archive) override;
  void Draw(HDC dc, int a, int b) override;
  BOOL ContainsPoint(int x, int y) const override { return PointInZoomedRect(x, y); }

  void DrawAtOrigin(HDC dc, int width, int height, int a, int b);
  // Blends onto a 24-bit surface at the unzoomed rectangle.
  void DrawBlended(const BlendSurface& target, int unused);

  int m_transparency = 0;  // 0 opaque to 255 invisible
  int m_imageFlag = 1;
  RECT m_clipRect = g_imageClipRect;

 private:
  void TakeNaturalSize();
  // 255 less the transparency, which a stored file may hold out of range.
  BYTE Opacity() const;
  void LoadPictureAndAlpha(CArchive& archive);
};
