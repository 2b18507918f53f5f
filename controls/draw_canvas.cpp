/*
 * Turns mouse messages into selection, dragging and insertion on a list of drawing objects, and
 * paints in two stages. RenderPage draws the objects into m_page; OnPaint composes surround, page
 * and overlays in m_backBuffer and copies that to the window, so a changed object shows only after
 * RenderPage has run. Press, move and release share m_mode, m_mouseDown and m_insertType:
 * TrackHandles sets the mode while the mouse hovers, and the press and release act on it.
 * m_objects owns the objects, while m_selection borrows pointers from it and follows their
 * m_selected flags.
 */
#include "controls/draw_canvas.h"

#include <algorithm>
#include <memory>

#include "controls/drawing_object_classes.h"
#include "controls/image_object.h"
#include "controls/text_object.h"
#include "platform/gdi/resources.h"
#include "platform/sys/file_picker.h"
#include "platform/sys/message_box.h"
#include "platform/ui/cursors.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_layer.h"

namespace {

constexpr char kNewText[] = "your text here";
constexpr char kPictureDialogTitle[] = "Load Image Files";
constexpr char kPictureFilter[] =
    "All files (*.*)|*.*|Jpeg files (*.jpeg;*.jpg)|*.jpg;*.jpeg|Gif files (*.gif)|*.gif;*.GIF|"
    "Bmp Files (*.bmp)|*.bmp;*.BMP|Png Files (*.png)|*.png|Mng files (*.mng;*.jng)|*.mng;*.jng|"
    "Tiff files (*.tiff;*.tif)|*.tif;*.tiff|Ico files (*.ico)|*.ico|Tga files (*.tga)|*.tga|"
    "Pcx files (*.pcx)|*.pcx|Wmf files (*.wmf)|*.wmf||";
constexpr COLORREF kBackBufferColor = RGB(128, 128, 128);

// The cast is unchecked. It holds because AddObject takes only a CMyBaseObject and Serialize
// rejects a loaded list with anything else in it.
CMyBaseObject* AsObject(CObject* object) { return static_cast<CMyBaseObject*>(object); }

// The macros keep the sign: while the mouse is captured, a point left of or above the window has
// negative coordinates.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// The cast drops the fraction, so at zoom 2 a value of 25 becomes 12.
int Unzoomed(int value) { return static_cast<int>(static_cast<float>(value) / g_zoomFactor); }

RECT UnzoomedRect(const RECT& r) { return {Unzoomed(r.left), Unzoomed(r.top), Unzoomed(r.right), Unzoomed(r.bottom)}; }

// Puts the corners in order whichever way the mouse was dragged: (50, 10) and (20, 40) give left
// 20, top 10, right 50, bottom 40.
RECT Normalised(POINT a, POINT b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

POINT Offset(POINT p, POINT by, int sign) { return {p.x + sign * by.x, p.y + sign * by.y}; }

// Shift held keeps the selection when another object is picked.
bool ExtendsSelection() { return (static_cast<unsigned short>(GetAsyncKeyState(VK_LSHIFT)) & 0x8000) != 0; }

// A value less its remainder by the grid step, toward zero.
int Snapped(int value, int step) { return step > 0 ? value - value % step : value; }

}  // namespace

CDrawCanvas::CDrawCanvas() {
  // Serialize creates loaded objects by class name, so the classes are registered before a canvas
  // can load.
  RegisterDrawingObjectClasses();
  m_backgroundBrush = CreateSolidBrush(kBackBufferColor);
}

CDrawCanvas::~CDrawCanvas() {
  // The window goes first, so that no paint or timer message can reach objects that are already
  // deleted.
  DestroyWindow();
  DeleteObjects(m_objects);
  DeleteObject(m_backgroundBrush);
}

void CDrawCanvas::DeleteObjects(CObList& objects) {
  for (CObject* object : objects) delete object;
  objects.RemoveAll();
}

BOOL CDrawCanvas::Create(Window* parent, const RECT& rect, int id, int pageWidth, int pageHeight) {
  if (!Window::Create(WindowKind::Plain, "", WS_CHILD | WS_VISIBLE, rect, parent, id)) return FALSE;
  GetClientRect(&m_viewport);
  m_pageRect = {0, 0, pageWidth, pageHeight};
  // Both pictures must exist before RenderPage draws and before the first timer tick. On failure
  // the window stays until the destructor removes it.
  if (!m_backBuffer.Create(nullptr, m_viewport.right, m_viewport.bottom) ||
      !m_page.Create(nullptr, pageWidth, pageHeight))
    return FALSE;
  RenderPage(TRUE);
  SetTimer(kMarchingAntsTimer, kMarchingAntsPeriodMs);
  return TRUE;
}

const MessageMap* CDrawCanvas::GetMessageMap() const {
  static const MessageMap map(Window::GetMessageMap(),
                              {OnMessage(WM_PAINT, &CDrawCanvas::OnPaint), OnMessage(WM_TIMER, &CDrawCanvas::OnTimer),
                               OnMessage(WM_LBUTTONDOWN, &CDrawCanvas::OnLButtonDown),
                               OnMessage(WM_MOUSEMOVE, &CDrawCanvas::OnMouseMove),
                               OnMessage(WM_LBUTTONUP, &CDrawCanvas::OnLButtonUp),
                               OnMessage(WM_SETCURSOR, &CDrawCanvas::OnSetCursor)});
  return &map;
}

// Recomposes the whole back buffer each time, which also wipes the previous rubber band and
// outlines. The objects themselves are not drawn here, only the page picture RenderPage left.
LRESULT CDrawCanvas::OnPaint(WPARAM, LPARAM) {
  HDC back = m_backBuffer.GetSafeHdc();
  PAINTSTRUCT paint;
  HDC screen = BeginPaint(m_hWnd, &paint);
  RECT viewport = m_viewport;
  OffsetRect(&viewport, m_scroll.x, m_scroll.y);
  SetBrushOrgEx(back, 0, 0, nullptr);
  FillRect(back, &viewport, m_backgroundBrush);
  // Keeps the page picture from spilling over the grey surround beyond the zoomed page size.
  IntersectClipRect(back, m_pageOrigin.x, m_pageOrigin.y,
                    m_pageOrigin.x + Zoomed(m_pageRect.right - m_pageRect.left),
                    m_pageOrigin.y + Zoomed(m_pageRect.bottom - m_pageRect.top));
  m_page.Blit(back, m_pageOrigin.x, m_pageOrigin.y);
  // The clip is lifted so that overlays may reach past the page edge and the next paint can fill
  // the whole viewport.
  SelectClipRgn(back, nullptr);
  DrawOverlays(back);
  const int width = m_viewport.right - m_viewport.left, height = m_viewport.bottom - m_viewport.top;
  BitBlt(screen, m_scroll.x, m_scroll.y, width, height, back, m_scroll.x, m_scroll.y, SRCCOPY);
  EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CDrawCanvas::OnTimer(WPARAM, LPARAM) {
  ++g_marchingAntsPhase;
  // Only the frames are redrawn, straight into the back buffer, so the dashes move without
  // recomposing the page.
  for (CObject* object : m_selection)
    AsObject(object)->DrawSelectionFrame(m_backBuffer.GetSafeHdc(), m_pageOrigin.x, m_pageOrigin.y, FALSE);
  HDC screen = ::GetDC(m_hWnd);
  BitBlt(screen, 0, 0, m_viewport.right - m_viewport.left, m_viewport.bottom - m_viewport.top,
         m_backBuffer.GetSafeHdc(),
         m_scroll.x, m_scroll.y, SRCCOPY);
  ReleaseDC(m_hWnd, screen);
  return 0;
}

void CDrawCanvas::DrawOverlays(HDC dc) {
  if (m_rubberBand) {
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    const POINT from = Offset(m_mouseDown, m_scroll, 1), to = Offset(cursor, m_scroll, 1);
    // R2_NOT inverts the pixels under the line, which keeps the band visible on light and dark
    // pictures alike.
    const int previous = SetROP2(dc, R2_NOT);
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, from.y);
    LineTo(dc, to.x, to.y);
    LineTo(dc, from.x, to.y);
    LineTo(dc, from.x, from.y);
    SetROP2(dc, previous);
  }
  for (CObject* object : m_selection) AsObject(object)->DrawSelectionWithHandles(dc, m_pageOrigin.x, m_pageOrigin.y);
}

LRESULT CDrawCanvas::OnLButtonDown(WPARAM, LPARAM lParam) {
  SetCapture(m_hWnd);
  m_buttonDown = 1;
  m_mouseDown = PointOf(lParam);
  // A pending insertion takes the press for its rectangle, so nothing is selected and the mode
  // stays as it was.
  if (m_insertType != kInsertNone) {
    m_rubberBand = 1;
    return 0;
  }
  // In another mode the mouse is already over a handle or the selection, and the press must not
  // change what is selected.
  if (m_mode == kModeIdle) {
    // Client point to page point: with no scroll and the origin at (10, 10), a press at (60, 40)
    // tests (50, 30).
    const POINT p = Offset(Offset(m_mouseDown, m_scroll, 1), m_pageOrigin, -1);
    if (SelectAt(p.x, p.y)) {
      m_mode = kModeMove;
    } else {
      m_rubberBand = 1;
    }
  }
  Invalidate();
  return 0;
}

LRESULT CDrawCanvas::OnMouseMove(WPARAM, LPARAM lParam) {
  const POINT point = PointOf(lParam);
  // Windows also sends this message when the mouse has not moved, and such repeats are dropped
  // below. The first message gets a last point one pixel away, so it always counts as a move.
  if (!m_mouseSeen) {
    m_lastMouse = {point.x - 1, point.y - 1};
    m_mouseSeen = true;
  }
  if (point.x == m_lastMouse.x && point.y == m_lastMouse.y) return 0;
  m_lastMouse = point;
  if (m_rubberBand) {
    Invalidate();
  } else if (m_mode == kModeMove && m_buttonDown) {
    MoveSelection(point);
  } else {
    TrackHandles(Offset(Offset(point, m_scroll, 1), m_pageOrigin, -1));
  }
  return Default();
}

void CDrawCanvas::TrackHandles(POINT p) {
  m_mode = kModeIdle;
  for (CObject* item : m_selection) {
    CMyBaseObject* object = AsObject(item);
    const int handle = object->HandleAtPoint(p.x, p.y);
    // A handle wins at once over the body of any selected object, and its number becomes the mode.
    // A body hit keeps looping, since a later object may have a handle at this point.
    if (handle >= 0) {
      m_mode = handle;
      m_objectUnderCursor = object;
      return;
    }
    if (object->ContainsPoint(p.x, p.y) && m_insertType == kInsertNone) m_mode = kModeMove;
  }
}

// Works from the drag origin and the whole distance since the press, not from step to step, so
// rounding by zoom or grid does not add up. The page picture is not redrawn until the release.
void CDrawCanvas::MoveSelection(POINT point) {
  for (CObject* item : m_selection) {
    CMyBaseObject* object = AsObject(item);
    if (object->m_locked) continue;
    // The sum is made in 64 bits and clamped, so a large coordinate cannot overflow. At zoom 2, a
    // drag of 30 pixels moves an object from 100 to 115, and a grid step of 10 then makes it 110.
    object->m_x = Clamped(std::int64_t{object->m_dragX} + Unzoomed(point.x - m_mouseDown.x));
    object->m_y = Clamped(std::int64_t{object->m_dragY} + Unzoomed(point.y - m_mouseDown.y));
    if (m_snap) {
      object->m_x = Snapped(object->m_x, m_gridStep);
      object->m_y = Snapped(object->m_y, m_gridStep);
    }
  }
  Invalidate();
}

// Ends the gesture in one of four ways: a click, an insertion, a rubber band selection or a
// finished move. Only the rubber band returns early, because selecting changes nothing on the page
// picture.
LRESULT CDrawCanvas::OnLButtonUp(WPARAM, LPARAM lParam) {
  ReleaseCapture();
  m_buttonDown = 0;
  m_rubberBand = 0;
  const POINT up = PointOf(lParam);
  const RECT rect = Normalised(Offset(m_mouseDown, m_scroll, 1), Offset(up, m_scroll, 1));
  if (up.x == m_mouseDown.x && up.y == m_mouseDown.y) {
    // A click without a drag inserts a pending picture with an empty rectangle; a pending text
    // keeps waiting for a dragged one.
    if (m_insertType == kInsertPicture) {
      InsertObject(m_insertType, rect);
      m_insertType = kInsertNone;
    }
    const POINT p = Offset(up, m_pageOrigin, -1);
    SelectAt(p.x, p.y);
  } else if (m_insertType != kInsertNone) {
    InsertObject(m_insertType, rect);
    m_insertType = kInsertNone;
  } else if (m_mode == kModeIdle) {
    RECT band = rect;
    OffsetRect(&band, -m_pageOrigin.x, -m_pageOrigin.y);
    SelectInRect(band);
    Invalidate();
    return 0;
  }
  m_mode = kModeIdle;
  // Draws moved or inserted objects into the page and takes their new positions as the origin of
  // the next drag.
  RenderPage(TRUE);
  Invalidate();
  return 0;
}

LRESULT CDrawCanvas::OnSetCursor(WPARAM, LPARAM) {
  if (m_mode != kModeMove) return Default();
  static HCURSOR cursor = LoadCursorResource(kMoveCursorId);
  SetCursor(cursor);
  return TRUE;
}

// Derives the list from the m_selected flags, so it ends up in the order of m_objects and holds no
// object twice.
void CDrawCanvas::RebuildSelection() {
  m_selection.RemoveAll();
  for (CObject* object : m_objects)
    if (AsObject(object)->m_selected) m_selection.AddTail(object);
}

// Takes the first hit in list order and stops. The drag origin is taken here because the same
// press may go on to move the object.
BOOL CDrawCanvas::SelectAt(int x, int y) {
  if (!ExtendsSelection()) ClearSelection();
  BOOL hit = FALSE;
  for (CObject* item : m_objects) {
    CMyBaseObject* object = AsObject(item);
    if (object->ContainsPoint(x, y)) {
      object->m_selected = 1;
      object->TakeDragOrigin();
      hit = TRUE;
      break;
    }
  }
  RebuildSelection();
  return hit;
}

int CDrawCanvas::SelectInRect(RECT rect) {
  // The band arrives in zoomed page units, while IntersectsRect is given unzoomed ones. The count
  // returned includes objects that shift kept selected.
  rect = UnzoomedRect(rect);
  if (!ExtendsSelection()) ClearSelection();
  for (CObject* item : m_objects) {
    CMyBaseObject* object = AsObject(item);
    if (object->IntersectsRect(rect)) {
      object->m_selected = 1;
      object->TakeDragOrigin();
    }
  }
  RebuildSelection();
  return static_cast<int>(m_selection.GetCount());
}

void CDrawCanvas::ClearSelection() {
  for (CObject* object : m_objects) AsObject(object)->m_selected = 0;
  m_selection.RemoveAll();
}

// Appends without looking for the object, so both insertions clear the selection first.
void CDrawCanvas::AddToSelection(CMyBaseObject* object) {
  object->m_selected = 1;
  object->TakeDragOrigin();
  m_selection.AddTail(object);
}

void CDrawCanvas::RenderPage(BOOL withBackground) {
  HDC page = m_page.GetSafeHdc();
  if (!page) return;
  if (m_backgroundObject && withBackground) {
    m_backgroundObject->Draw(page, 0, 0);
  } else {
    FillSolidRect(page, 0, 0, Zoomed(m_viewport.right - m_viewport.left), Zoomed(m_viewport.bottom - m_viewport.top),
                  m_backgroundColor);
  }
  for (CObject* item : m_objects) {
    CMyBaseObject* object = AsObject(item);
    // MoveSelection measures from this origin, so it is renewed at every rendering.
    object->TakeDragOrigin();
    object->Draw(page, 0, 0);
  }
}

// Takes a rectangle in scrolled window coordinates. With the origin at 10 and zoom 2, a left edge
// of 50 becomes 40 on the page and 20 in the object.
int CDrawCanvas::InsertObject(int type, RECT rect) {
  OffsetRect(&rect, -m_pageOrigin.x, -m_pageOrigin.y);
  rect = UnzoomedRect(rect);
  switch (type) {
    case kInsertNone: return 0;
    case kInsertText: InsertText(rect); return 0;
    case kInsertPicture: InsertPicture(rect); return 0;
    default: return 1;
  }
}

void CDrawCanvas::InsertText(const RECT& rect) {
  auto* text = new CText(rect, RGB(0, 0, 0), kNewText);
  m_objects.AddTail(text);
  ClearSelection();
  AddToSelection(text);
}

void CDrawCanvas::InsertPicture(const RECT& rect) {
  FilePickerRequest request;
  request.title = kPictureDialogTitle;
  request.defaultExtension = "*.*";
  request.filter = kPictureFilter;
  std::vector<std::string> paths;
  if (!PickFiles(request, paths)) return;
  auto picture = std::make_unique<CImage>(rect);
  if (!picture->LoadByExtension(paths.front())) {
    MessageBox("Can not open file " + paths.front());
    return;
  }
  // The list gets the pointer while picture still owns it, so a failed append frees the picture
  // instead of leaking it.
  m_objects.AddTail(picture.get());
  ClearSelection();
  AddToSelection(picture.release());
}

void CDrawCanvas::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    m_objects.Serialize(archive);
    return;
  }
  // Loads into a list of its own, so that a broken archive leaves the present objects untouched.
  CObList loaded;
  try {
    loaded.Serialize(archive);
    for (CObject* object : loaded)
      if (!dynamic_cast<CMyBaseObject*>(object)) throw CArchiveException("the archive holds no drawing");
  } catch (...) {
    DeleteObjects(loaded);
    throw;
  }
  // The pointer may refer to an object about to be deleted, so it is dropped first.
  m_objectUnderCursor = nullptr;
  m_mode = kModeIdle;
  DeleteObjects(m_objects);
  // Swapping hands the new objects to the canvas and leaves the local list empty. The old
  // selection still holds deleted pointers until RebuildSelection clears it, so nothing may read
  // it in between.
  m_objects.Swap(loaded);
  RebuildSelection();
  RenderPage(TRUE);
  if (m_hWnd) Invalidate();
}
