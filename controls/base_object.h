// CMyBaseObject: the base of the drawing objects a canvas holds. A rectangle
// in canvas coordinates, a selection flag, hit tests, the selection outline
// with its eight sizing handles, and storage of its fields.
#pragma once

#include <cstdint>

#include "platform/archive/object_stream.h"
#include "platform/gdi/gdi_types.h"

// Scales object coordinates for drawing and hit tests; nothing changes it
// while the program runs.
inline float g_zoomFactor = 1.0f;
// Shifts the dash pattern of selection outlines; the canvas's timer advances it.
inline int g_marchingAntsPhase = 0;

// Object coordinates come from stored files too: sums of them are worked
// out wide and held to this range, which leaves room for the handles'
// arithmetic.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 29;
int Clamped(std::int64_t value);
// A coordinate at the zoom factor, truncated toward zero.
int Zoomed(std::int64_t value);

class CMyBaseObject : public CObject {
 public:
  static const CRuntimeClass classCMyBaseObject;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCMyBaseObject; }

  CMyBaseObject() = default;
  void Serialize(CArchive& archive) override;

  // The base draws nothing; a and b are passed on to a picture's painting.
  virtual void Draw(HDC dc, int a, int b) {}
  // Whether the unzoomed rectangle meets the given one.
  virtual BOOL IntersectsRect(RECT rect) const;
  // The lowest-numbered handle whose square holds the point, or -1.
  virtual int HandleAtPoint(int x, int y) const;
  virtual BOOL ContainsPoint(int x, int y) const { return FALSE; }
  // The dashed outline shifted by (dx, dy), with the handles inverted when asked.
  virtual void DrawSelectionFrame(HDC dc, int dx, int dy, BOOL showHandles) const;

  BOOL IntersectsRectPtr(const RECT* rect) const { return IntersectsRect(*rect); }
  void DrawSelectionWithHandles(HDC dc, int dx, int dy) const { DrawSelectionFrame(dc, dx, dy, TRUE); }

  // (x, y, x + width, y + height) at the zoom factor.
  RECT ZoomedRect() const;
  // The copy of the rectangle that a drag moves the object relative to.
  void TakeDragOrigin();

  int m_x = 0;
  int m_y = 0;
  int m_width = 0;
  int m_height = 0;
  int m_selected = 0;
  int m_reserved = 0;
  int m_locked = 0;
  int m_dragX = 0;
  int m_dragY = 0;
  int m_dragWidth = 0;
  int m_dragHeight = 0;

 protected:
  // What ContainsPoint means for every object that can be hit: the point lies
  // in the zoomed rectangle (left and top edges inside).
  BOOL PointInZoomedRect(int x, int y) const;
  // The rectangle shifted by (dx, dy), zoomed unless the context prints.
  RECT DrawingRect(HDC dc, int dx, int dy) const;
  void SetRect(const RECT& rect);
};

// Handle squares: 6 by 6 pixels around each centre.
constexpr int kHandleHalf = 3;
