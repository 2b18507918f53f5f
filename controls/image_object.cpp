/*
 * Joins a drawing object's rectangle to a raster picture: it loads the picture, draws it zoomed
 * and with opacity, and stores both halves in one archive record. A side of -1 means not yet known
 * and is filled in from the picture by TakeNaturalSize at the first draw. The store and load
 * branches of Serialize must keep the same field order, since nothing in the record names its
 * fields.
 */
#include "controls/image_object.h"

#include <algorithm>
#include <array>

#include "imaging/image_format.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/rect.h"

namespace {

constexpr int kOpaque = 255;
// DrawAtOrigin paints into a strip this wide.
constexpr LONG kOriginClipWidth = 720;

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

// Loading by class name starts from the default constructor, and Serialize then fills the object.
const CRuntimeClass CImage::classCImage{"CImage", 496, 0, [] { return static_cast<CObject*>(new CImage); },
                                        &CObject::classCObject};

std::string GetFileExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

CImage::CImage() : RasterImage(kImageBmp) { m_height = -1; }

CImage::CImage(const RECT& rect) : RasterImage(kImageBmp) { SetRect(rect); }

CImage::CImage(POINT point) : RasterImage(kImageBmp) {
  m_x = point.x;
  m_y = point.y;
  m_width = -1;
  m_height = -1;
}

int CImage::LoadByExtension(const std::string& path) {
  const std::optional<ImageFormat> format = FormatFromExtension(path);
  if (!format) return 0;
  return LoadFile(path, *format) ? 1 : 0;
}

// Clamping comes before the subtraction, so a stored 300 gives opacity 0 and a stored -5 gives
// 255, rather than wrapping around in a byte.
BYTE CImage::Opacity() const { return static_cast<BYTE>(kOpaque - std::clamp(m_transparency, 0, kOpaque)); }

// Replaces only sides that are still -1. Once taken, the size stays, even if another picture is
// loaded later.
void CImage::TakeNaturalSize() {
  if (m_width == -1) m_width = Width();
  if (m_height == -1) m_height = Height();
}

void CImage::Draw(HDC dc, int a, int b) {
  TakeNaturalSize();
  const bool printing = IsPrinting(dc);
  // A printer gets the unzoomed coordinates, since the zoom belongs to the screen view.
  auto scaled = [printing](int value) { return printing ? Clamped(value) : Zoomed(value); };
  const int x = scaled(m_x), y = scaled(m_y), width = scaled(m_width), height = scaled(m_height);
  // An empty clip rectangle would clip the whole picture away; it stands for
  // the device context's own area. A stored one is cut to that area, so that
  // only what can show is ever scaled.
  RECT clip;
  GetClipBox(dc, &clip);
  if (!IsEmpty(m_clipRect)) IntersectRect(&clip, &clip, &m_clipRect);
  PaintWithAlpha(dc, dc, x, y, width, height, Opacity(), clip.left, clip.top,
                 clip.right, clip.bottom, a, b);
}

void CImage::DrawAtOrigin(HDC dc, int width, int height, int a, int b) {
  PaintWithAlpha(dc, dc, 0, 0, width, height, kOpaque, 0, 0, kOriginClipWidth, height, a, b);
}

void CImage::DrawBlended(const BlendSurface& target, int) {
  TakeNaturalSize();
  BlendOnto(target, Clamped(m_x), Clamped(m_y), Clamped(m_width), Clamped(m_height),
            Opacity());
}

void CImage::Serialize(CArchive& archive) {
  CMyBaseObject::Serialize(archive);
  std::array<BYTE, kRasterImageInfoSize> block{};
  if (archive.IsStoring()) {
    // The flag tells the reader whether one alpha byte per pixel, width times height, follows the
    // picture.
    const bool hasAlpha = AlphaChannel() != nullptr;
    StoreRasterImageInfo(info, block.data());
    archive << static_cast<LONG>(m_transparency) << static_cast<LONG>(m_imageFlag);
    archive.Write(block.data(), block.size());
    archive << static_cast<LONG>(hasAlpha ? 1 : 0);
    RasterImage::Serialize(archive, hasAlpha);
    if (hasAlpha) archive.Write(AlphaChannel(), static_cast<std::size_t>(Width()) * Height());
    return;
  }
  LONG transparency, imageFlag;
  archive >> transparency >> imageFlag;
  archive.ReadExactly(block.data(), block.size());
  m_transparency = transparency;
  m_imageFlag = imageFlag;
  // Must run before the stored facts replace info, because the picture load sets up the buffers
  // whose pointers and stride are kept below.
  LoadPictureAndAlpha(archive);
  // The stored facts, except what describes the buffers the load made.
  RasterImageInfo stored = LoadRasterImageInfo(block.data());
  stored.pixels = info.pixels;
  stored.viewOwner = info.viewOwner;
  stored.stride = info.stride;
  info = stored;
}

void CImage::LoadPictureAndAlpha(CArchive& archive) {
  LONG hasAlpha;
  archive >> hasAlpha;
  RasterImage::Serialize(archive, hasAlpha == 1);
  if (archive.HitEnd()) throw CArchiveException("the stored picture is cut short");
  // An alpha channel from an earlier picture must not outlive it when the new one has none.
  DeleteAlphaChannel();
  if (hasAlpha != 1 || !HasPicture()) return;
  // Widened before multiplying, so that large dimensions do not overflow an int.
  const std::size_t bytes = static_cast<std::size_t>(Width()) * Height();
  archive.ExpectBytes(bytes, "the alpha channel");
  if (!CreateAlphaChannel()) throw CArchiveException("no memory for the alpha channel");
  archive.ReadExactly(AlphaChannel(), bytes);
}
