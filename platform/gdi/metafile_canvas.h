// What metafile playback draws with: the mapping from the metafile's logical
// coordinates to the target rectangle, the object table, the drawing state
// (with its clip region, in device pixels), the path and the primitives.
// Shared by the EMF and WMF record players.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/path.h"

struct RecordDib;

constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;

constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// An object a metafile creates: pens, brushes and fonts draw, regions clip;
// anything else only holds its place in the table.
struct MetaObject {
  enum class Kind { Empty, Placeholder, Pen, Brush, Font, Region };
  Kind kind = Kind::Empty;
  int penStyle = PS_SOLID;
  LONG penWidth = 0;
  UINT brushStyle = BS_SOLID;
  int hatch = HS_HORIZONTAL;
  std::shared_ptr<const PixelSurface> pattern;  // BS_DIBPATTERN brushes
  COLORREF color = 0;
  LOGFONT font;
  std::shared_ptr<const Region> region;  // logical coordinates
};

class MetafileCanvas {
 public:
  // `target` is where the picture goes on the context. `frame` is the part
  // of the page (the units after the mapping mode) that fills it, and
  // `pixelsPerMm` the page units of the fixed mapping modes. With
  // `windowFillsTarget` the window itself fills the target whatever the
  // mapping mode (Windows metafiles).
  MetafileCanvas(HDC hdc, const RECT& target, CanvasPoint frameOrigin, CanvasPoint frameSize,
                 CanvasPoint pixelsPerMm, bool windowFillsTarget);
  ~MetafileCanvas();
  MetafileCanvas(const MetafileCanvas&) = delete;
  MetafileCanvas& operator=(const MetafileCanvas&) = delete;

  bool Usable() const { return usable_; }

  // ---- mapping; degenerate extents are refused and change nothing
  void SetMapMode(int mode);
  void SetWindowOrg(LONG x, LONG y);
  void SetWindowExt(LONG cx, LONG cy);
  void SetViewportOrg(LONG x, LONG y);
  void SetViewportExt(LONG cx, LONG cy);

  // ---- objects
  void SetObjectCount(std::size_t count);
  std::size_t ObjectCount() const { return objects_.size(); }
  // Places an object at a given slot (EMF) or at the lowest free one (WMF).
  void PutObject(std::size_t slot, const MetaObject& object);
  void AddObject(const MetaObject& object);
  void SelectObject(std::size_t slot);
  void SelectStockObject(int stock);
  void DeleteObject(std::size_t slot);

  // ---- state
  void SetTextColor(COLORREF color) { state_.textColor = color; }
  void SetBkColor(COLORREF color) { state_.bkColor = color; }
  void SetBkMode(int mode) { state_.bkMode = mode; }
  void SetTextAlign(UINT align) { state_.textAlign = align; }
  void SaveState();
  void RestoreState(int which);

  // ---- clipping; regions given in device units (EMF) are in the page's
  // pixels, those in logical units (WMF) are mapped
  void IntersectClipRect(LONG left, LONG top, LONG right, LONG bottom);
  void ExcludeClipRect(LONG left, LONG top, LONG right, LONG bottom);
  void SelectClipRegion(const Region* region, bool logical, int mode);
  void SelectClipPath(int mode);

  // ---- paths
  void BeginPath() { path_.Begin(); }
  void EndPath() { path_.End(); }
  void AbortPath() { path_.Abort(); }
  void CloseFigure() { path_.CloseFigure(); }
  void SetPolyFillMode(int mode);
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();

  // ---- drawing, in logical coordinates; while a path is recorded the
  // outlines go into it instead
  void MoveTo(LONG x, LONG y);
  void LineTo(LONG x, LONG y);
  void Polyline(const std::vector<POINT>& points);
  void PolylineTo(const std::vector<POINT>& points);
  void Polygon(const std::vector<POINT>& points);
  // A start point, then three points for each curve.
  void PolyBezier(const std::vector<POINT>& points);
  // Three points for each curve, from the current position.
  void PolyBezierTo(const std::vector<POINT>& points);
  void Rectangle(LONG left, LONG top, LONG right, LONG bottom);
  void Ellipse(LONG left, LONG top, LONG right, LONG bottom);
  // Text as UTF-8 at a logical point; `opaque` fills the logical rectangle
  // with the background colour first.
  void Text(LONG x, LONG y, const std::string& text, const RECT* opaque);
  // The source rectangle counts its rows as StretchDIBits does.
  void DrawBitmap(const RecordDib& dib, const RECT& destination, const RECT& source, DWORD rop);
  // Operations of the brush alone: PATCOPY, BLACKNESS, WHITENESS.
  void PatBlt(const RECT& destination, DWORD rop);

 private:
  struct State {
    int mapMode = MM_TEXT;
    CanvasPoint windowOrg, windowExt{1, 1}, viewportOrg, viewportExt{1, 1};
    MetaObject pen, brush, font;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    int polyFillMode = ALTERNATE;
    POINT position;
    std::shared_ptr<const Region> clip;  // device pixels; none: the context's clip only
  };

  CanvasPoint Map(LONG x, LONG y) const;
  CanvasPoint MapPage(double x, double y) const;
  std::vector<CanvasPoint> MapAll(const std::vector<POINT>& points) const;
  RECT MapRect(const RECT& logical) const;
  void Select(const MetaObject& object);
  double Scale() const;  // device pixels per logical unit, for pen widths and fonts
  void FillAreas(const std::vector<Area>& areas, const MetaObject& brush, int fillMode);
  void Stroke(const std::vector<CanvasPoint>& points, bool closed);
  void Shape(const std::vector<CanvasPoint>& outline);
  void DrawTextHere(LONG x, LONG y, const std::string& text, const RECT* opaque);
  void Curves(CanvasPoint from, const std::vector<POINT>& points, std::size_t first, Outline& out);
  // Runs the drawing with the clip region in force on the context: as its
  // clip for a rectangle, else drawn into a copy of `bounds` and copied back
  // span by span.
  void Clipped(const RECT& bounds, const std::function<void()>& draw);
  void CombineClip(const Region& region, int mode);
  Region PathRegion(const std::vector<Figure>& figures) const;

  HDC hdc_;
  RECT target_;
  CanvasPoint frameOrigin_, frameSize_, pixelsPerMm_;
  bool windowFillsTarget_;
  bool usable_ = false;
  RECT clip_;  // device pixels that can be drawn
  State state_;
  std::vector<State> saved_;
  std::vector<MetaObject> objects_;
  PathBuilder path_;
  // Curve lines one playback may make: a file of many long curves becomes
  // their chords once it is spent.
  std::size_t curvePoints_ = std::size_t{1} << 18;
};

// The bytes of a metafile record, read field by field with their bounds
// checked: a read past the record gives 0 and marks it short.
class RecordReader {
 public:
  RecordReader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Size() const { return size_; }
  bool Short() const { return short_; }
  bool Has(std::size_t offset, std::size_t bytes) const {
    return offset <= size_ && bytes <= size_ - offset;
  }
  std::uint16_t U16(std::size_t offset);
  std::int16_t S16(std::size_t offset) { return static_cast<std::int16_t>(U16(offset)); }
  std::uint32_t U32(std::size_t offset);
  std::int32_t S32(std::size_t offset) { return static_cast<std::int32_t>(U32(offset)); }
  const BYTE* Bytes(std::size_t offset, std::size_t bytes);

 private:
  const BYTE* data_;
  std::size_t size_;
  bool short_ = false;
};

// UTF-16LE text (as EMF records hold it) as UTF-8.
std::string Utf16ToUtf8(const BYTE* data, std::size_t units);
// Bytes of the ANSI code page (as WMF records hold them) as UTF-8.
std::string Latin1ToUtf8(const BYTE* data, std::size_t bytes);
