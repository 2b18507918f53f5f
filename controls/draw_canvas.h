// CDrawCanvas: a window that shows and edits a page of drawing objects. A
// press selects the object under it (shift keeps the selection) or starts a
// rubber band; dragging moves the selection, snapped to a grid when asked;
// a pending insertion puts a text or a picture where the next release is.
// The page is rendered into a memory picture and composed with the
// selection outlines in a back buffer at every paint.
#pragma once

#include "controls/base_object.h"
#include "controls/memory_bitmap_dc.h"
#include "platform/archive/object_list.h"
#include "platform/ui/window.h"

// What the canvas is doing with the mouse: over a handle (0 to 7), idle, or
// over or moving the selection.
constexpr int kModeIdle = 9;
constexpr int kModeMove = 10;

// Insert types of a pending insertion.
constexpr int kInsertNone = 0;
constexpr int kInsertText = 5;
constexpr int kInsertPicture = 7;

// The cursor over the selection.
constexpr int kMoveCursorId = 159;
// The timer that marches the selection outlines' dashes.
constexpr UINT_PTR kMarchingAntsTimer = 1;
constexpr UINT kMarchingAntsPeriodMs = 150;

class CDrawCanvas : public Window {
 public:
  CDrawCanvas();
  ~CDrawCanvas() override;

  // A child window over the rectangle, with a page of the given size.
  BOOL Create(Window* parent, const RECT& rect, int id, int pageWidth, int pageHeight);

  // Whether an object was hit at the page point.
  BOOL SelectAt(int x, int y);
  // The number of selected objects after selecting all that meet the rectangle.
  int SelectInRect(RECT rect);
  void ClearSelection();
  void AddToSelection(CMyBaseObject* object);
  // Draws the background (the background object when asked and set) and
  // every object into the page picture.
  void RenderPage(BOOL withBackground);
  // 0 when the type is none, a text or a picture; non-zero for other types.
  int InsertObject(int type, RECT rect);
  // Rubber band and selection outlines with handles, at the page origin.
  void DrawOverlays(HDC dc);

  // Stores the objects; loading replaces them only when the whole archive
  // loads, and otherwise raises CArchiveException with the canvas as it was.
  void Serialize(CArchive& archive);

  const CObList& Objects() const { return m_objects; }
  const CObList& Selection() const { return m_selection; }
  // The canvas owns the object from then on.
  void AddObject(CMyBaseObject* object) { m_objects.AddTail(object); }

  CMemoryBitmapDC m_page;
  POINT m_mouseDown;
  int m_mode = kModeIdle;
  int m_buttonDown = 0;
  POINT m_scroll;
  RECT m_viewport;
  CMemoryBitmapDC m_backBuffer;
  HBRUSH m_backgroundBrush = nullptr;
  int m_snap = 0;
  int m_gridStep = 10;
  int m_insertType = kInsertNone;
  int m_rubberBand = 0;
  POINT m_pageOrigin{10, 10};
  CMyBaseObject* m_objectUnderCursor = nullptr;
  CMyBaseObject* m_backgroundObject = nullptr;  // not owned
  COLORREF m_backgroundColor = RGB(255, 255, 255);
  RECT m_pageRect;

 protected:
  const MessageMap* GetMessageMap() const override;

 private:
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  LRESULT OnMouseMove(WPARAM, LPARAM);
  LRESULT OnLButtonUp(WPARAM, LPARAM);
  LRESULT OnSetCursor(WPARAM, LPARAM);

  void RebuildSelection();
  void TrackHandles(POINT pagePoint);
  void MoveSelection(POINT point);
  void InsertText(const RECT& rect);
  void InsertPicture(const RECT& rect);
  void DeleteObjects(CObList& objects);

  CObList m_objects;
  CObList m_selection;
  POINT m_lastMouse;
  bool m_mouseSeen = false;
};
