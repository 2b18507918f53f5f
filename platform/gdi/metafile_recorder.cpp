/*
 * Builds an enhanced metafile in memory as a run of little-endian records. CreateEnhanced writes
 * the header with its totals left at zero, each drawing call appends to the same buffer, and
 * CloseEnhanced adds the end record, fills in the totals and passes the bytes to
 * SetEnhMetaFileBits. Only one record can be open at a time, because a single start offset is
 * kept, so Begin and End must pair up without nesting.
 */
#include "platform/gdi/metafile_recorder.h"

#include "platform/sys/byte_order.h"

namespace {

// Record types.
constexpr DWORD EMR_POLYGON = 3;
constexpr DWORD EMR_SETBKMODE = 18;
constexpr DWORD EMR_SETTEXTCOLOR = 24;
constexpr DWORD EMR_MOVETOEX = 27;
constexpr DWORD EMR_SELECTOBJECT = 37;
constexpr DWORD EMR_CREATEPEN = 38;
constexpr DWORD EMR_CREATEBRUSHINDIRECT = 39;
constexpr DWORD EMR_ELLIPSE = 42;
constexpr DWORD EMR_RECTANGLE = 43;
constexpr DWORD EMR_LINETO = 54;

// Header fields filled in when the recording closes.
constexpr std::size_t kHeaderBytesField = 48;
constexpr std::size_t kHeaderRecordsField = 52;
constexpr std::size_t kHeaderHandlesField = 56;
constexpr DWORD kEmfVersion = 0x10000;

// The reference device: 960 pixels over 254 mm is 96 dots per inch.
constexpr LONG kDevicePixels = 960;
constexpr LONG kDeviceMillimetres = 254;

// 0.01 mm per pixel of the reference device, times the pixel count.
LONG Himetric(LONG pixels) { return pixels * kDeviceMillimetres * 100 / kDevicePixels; }

}  // namespace

void CMetaFileDC::Begin(DWORD type) {
  // Kept as an offset, since a pointer would dangle when the vector grows.
  recordStart_ = bytes_.size();
  Put(type);
  Put(0);  // the size, filled in by End
}

void CMetaFileDC::Put(DWORD value) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + 4);
  PutLE32(bytes_.data() + at, value);
}

void CMetaFileDC::PutRect(int left, int top, int right, int bottom) {
  for (int v : {left, top, right, bottom}) Put(static_cast<DWORD>(v));
}

void CMetaFileDC::End() {
  // The size counts the type and size fields too: a MoveTo record has four fields, so 16 bytes.
  PutLE32(bytes_.data() + recordStart_ + 4, static_cast<DWORD>(bytes_.size() - recordStart_));
  ++records_;
}

BOOL CMetaFileDC::CreateEnhanced(const RECT& picture) {
  bytes_.clear();
  records_ = 0;
  objects_ = 0;
  picture_ = picture;
  recording_ = true;
  Begin(EMR_HEADER);
  // The bounds include their last pixel, hence the minus one; the frame below uses the full edges,
  // where 96 pixels give 2540, one inch.
  PutRect(picture.left, picture.top, picture.right - 1, picture.bottom - 1);
  PutRect(Himetric(picture.left), Himetric(picture.top), Himetric(picture.right), Himetric(picture.bottom));
  Put(ENHMETA_SIGNATURE);
  Put(kEmfVersion);
  // These fill offsets 48 to 71, so the fields patched on closing fall here and the device size
  // starts at 72.
  for (int field = 0; field < 6; ++field) Put(0);  // bytes, records, handles, description, palette
  Put(kDevicePixels);
  Put(kDevicePixels);
  Put(kDeviceMillimetres);
  Put(kDeviceMillimetres);
  End();
  return TRUE;
}

HENHMETAFILE CMetaFileDC::CloseEnhanced() {
  if (!recording_) return nullptr;
  recording_ = false;
  // The end record goes in before the totals are written, so that they count it.
  Begin(EMR_EOF);
  Put(0);
  Put(0);
  Put(20);  // this record's size, repeated at its end
  End();
  PutLE32(bytes_.data() + kHeaderBytesField, static_cast<DWORD>(bytes_.size()));
  PutLE32(bytes_.data() + kHeaderRecordsField, records_);
  // Slot 0 is the metafile's own; the objects follow from 1.
  PutLE16(bytes_.data() + kHeaderHandlesField, objects_ + 1u);
  HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(bytes_.size()), bytes_.data());
  bytes_.clear();
  return metafile;
}

void CMetaFileDC::SelectPen(int style, int width, COLORREF color) {
  Begin(EMR_CREATEPEN);
  // Raised before use, so the first object gets index 1. Pens and brushes share the numbering, and
  // no index is reused within a recording.
  Put(++objects_);
  Put(static_cast<DWORD>(style));
  Put(static_cast<DWORD>(width));
  Put(0);
  Put(color);
  End();
  SelectStockObject(-1);
}

void CMetaFileDC::SelectBrush(UINT style, COLORREF color) {
  Begin(EMR_CREATEBRUSHINDIRECT);
  Put(++objects_);
  Put(style);
  Put(color);
  // The hatch field: zero is HS_HORIZONTAL, which matters only for a hatched style.
  Put(0);
  End();
  SelectStockObject(-1);
}

void CMetaFileDC::SelectStockObject(int stock) {
  Begin(EMR_SELECTOBJECT);
  // -1: the object made last.
  Put(stock < 0 ? objects_ : ENHMETA_STOCK_OBJECT | static_cast<DWORD>(stock));
  End();
}

void CMetaFileDC::SetTextColor(COLORREF color) {
  Begin(EMR_SETTEXTCOLOR);
  Put(color);
  End();
}

void CMetaFileDC::SetBkMode(int mode) {
  Begin(EMR_SETBKMODE);
  Put(static_cast<DWORD>(mode));
  End();
}

void CMetaFileDC::MoveTo(int x, int y) {
  Begin(EMR_MOVETOEX);
  Put(static_cast<DWORD>(x));
  Put(static_cast<DWORD>(y));
  End();
}

void CMetaFileDC::LineTo(int x, int y) {
  Begin(EMR_LINETO);
  Put(static_cast<DWORD>(x));
  Put(static_cast<DWORD>(y));
  End();
}

void CMetaFileDC::Rectangle(int left, int top, int right, int bottom) {
  Begin(EMR_RECTANGLE);
  PutRect(left, top, right, bottom);
  End();
}

void CMetaFileDC::Ellipse(int left, int top, int right, int bottom) {
  Begin(EMR_ELLIPSE);
  PutRect(left, top, right, bottom);
  End();
}

void CMetaFileDC::Polygon(const POINT* points, int count) {
  Begin(EMR_POLYGON);
  // The bounds given are the whole picture's, not the polygon's own, which saves a pass over the
  // points.
  PutRect(picture_.left, picture_.top, picture_.right - 1, picture_.bottom - 1);
  Put(static_cast<DWORD>(count));
  // Each point adds 8 bytes to the 28 before it, so a triangle's record takes 52. The array must
  // hold at least `count` points.
  for (int i = 0; i < count; ++i) {
    Put(static_cast<DWORD>(points[i].x));
    Put(static_cast<DWORD>(points[i].y));
  }
  End();
}
