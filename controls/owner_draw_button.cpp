/*
 * Draws a button from icons, bitmaps, a caption and colour pairs, and runs its hover, check box,
 * menu and URL behaviour. The setters store owned resources and ask for a repaint; DrawItem
 * records the pressed, focus and disabled state in members, then paints background, border, image,
 * caption and focus in that order, each step narrowing the rectangles for the next. The message
 * handlers change m_hover, m_checked and m_menuOpen and invalidate, so the look follows at the
 * next DrawItem. Handles given to the image and menu setters belong to the button, which destroys
 * them on replacement and in its destructor.
 */
#include "controls/owner_draw_button.h"

#include <cstdint>
#include <cstring>

#include "controls/button_images.h"
#include "controls/control_messages.h"
#include "platform/sys/logging.h"
#include "platform/sys/open_url.h"
#include "platform/ui/cursors.h"
#include "platform/ui/window_snapshot.h"

namespace {

// The image setters' second-image codes as the handles they stand for.
template <class Handle>
Handle CodeHandle(int code) {
  // No image exists behind such a handle, so it must be recognised with IsCode and never be drawn
  // or deleted.
  return reinterpret_cast<Handle>(static_cast<std::intptr_t>(code));
}

template <class Handle>
bool IsCode(Handle handle, int code) {
  return handle == CodeHandle<Handle>(code);
}

// The button type bits of BM_SETSTYLE, and the bits the control clears there
// (a check box's and a radio button's) before it makes the style owner-drawn.
constexpr WPARAM kStyleTypeMask = 0x1F;
constexpr WPARAM kNonPushBits = 0x4 | 0x10;

constexpr int kFocusInset = 3;
constexpr int kMaxTipWidth = 400;
// TPM_RETURNCMD makes TrackPopupMenu return the chosen command, and TPM_NONOTIFY keeps it from
// sending that command itself; OnClicked posts it instead.
constexpr UINT kMenuFlags = TPM_RIGHTBUTTON | TPM_NONOTIFY | TPM_RETURNCMD;
// One less than the 260-byte buffers, which leaves room for the terminating zero.
constexpr std::size_t kTextLimit = 259;  // characters of a click URL or sound name

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Copies at most kTextLimit characters into the 260-byte buffer; true when
// the text was longer and has been cut.
bool CopyLimited(char (&buffer)[260], const char* text) {
  // strncpy adds no terminator when it cuts the text, so the zeroed last byte supplies it. A null
  // text leaves an empty string.
  std::memset(buffer, 0, sizeof(buffer));
  if (!text) return false;
  std::strncpy(buffer, text, kTextLimit);
  return std::strlen(text) > kTextLimit;
}

// Draws through the points in turn and needs at least one. LineTo leaves out its end pixel, so
// callers give a last point one past the line.
void Line(HDC hdc, COLORREF color, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ previous = SelectObject(hdc, pen);
  auto it = points.begin();
  MoveToEx(hdc, it->x, it->y, nullptr);
  for (++it; it != points.end(); ++it) LineTo(hdc, it->x, it->y);
  SelectObject(hdc, previous);
  DeleteObject(pen);
}

}  // namespace

COwnerDrawButton::COwnerDrawButton() {
  // These run before there is a window, hence no repaint. Offset style 0 shifts pressed content by
  // one pixel both ways.
  SetPressedOffset(0, FALSE);
  SetDefaultColors(FALSE);
  SetClickUrl(nullptr);
}

COwnerDrawButton::~COwnerDrawButton() {
  ReleaseSnapshot();
  ReleaseImages();
  if (m_hoverCursor) DestroyCursor(m_hoverCursor);
  if (m_menu) DestroyMenu(m_menu);
}

// --- setters ------------------------------------------------------------------

int COwnerDrawButton::SetIconIds(int iconId, int secondIconId) {
  return SetIconIds(iconId, 0, 0, secondIconId, 0, 0);
}

int COwnerDrawButton::SetIconIds(int iconId, int width, int height, int secondIconId, int secondWidth,
                                 int secondHeight) {
  HICON icon = LoadIconResource(iconId, width, height);
  if (!icon) {
    // A missing first icon also drops the images in use, so the button does not go on showing the
    // old ones.
    ReleaseImages();
    Invalidate();
    return BTNST_INVALIDRESOURCE;
  }
  HICON second = nullptr;
  if (secondIconId == BTNST_AUTO_GRAY || secondIconId == BTNST_AUTO_DARKER) {
    // The code travels on as a handle, and SetIconHandles makes the derived icon from it.
    second = CodeHandle<HICON>(secondIconId);
  } else if (secondIconId != 0) {
    second = LoadIconResource(secondIconId, secondWidth, secondHeight);
  }
  return SetIconHandles(icon, second);
}

int COwnerDrawButton::SetIconHandles(HICON icon, HICON secondIcon) {
  // Destroys the icons held so far, so the caller must not pass one of those again. Both new icons
  // belong to the button from here on.
  ReleaseImages();
  if (IsCode(secondIcon, BTNST_AUTO_GRAY)) {
    secondIcon = CreateGreyIcon(icon);
  } else if (IsCode(secondIcon, BTNST_AUTO_DARKER)) {
    secondIcon = CreateDarkerIcon(icon);
  }
  // The hover slot holds the main icon, which is shown in every state when there is no second one.
  m_icons[kHoverImage].icon = icon;
  m_icons[kRestImage].icon = secondIcon;
  int result = BTNST_OK;
  for (IconEntry& entry : m_icons) {
    ICONINFO info;
    if (!entry.icon) continue;
    if (!GetIconInfo(entry.icon, &info)) {
      result = BTNST_INVALIDRESOURCE;
      break;
    }
    // An icon's hotspot is its centre, so doubling it gives the size: 16 stands for an icon 32
    // pixels wide.
    entry.width = static_cast<int>(info.xHotspot * 2);
    entry.height = static_cast<int>(info.yHotspot * 2);
    // GetIconInfo makes copies of both bitmaps, which would leak if they were not deleted here.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
  }
  if (result != BTNST_OK) ReleaseImages();
  Invalidate();
  return result;
}

int COwnerDrawButton::SetStateBitmaps(int hoverId, COLORREF hoverTransparent, int restId,
                                      COLORREF restTransparent, int pressedId, COLORREF pressedTransparent) {
  auto load = [](int id) { return id ? LoadBitmapResource(id) : nullptr; };
  HBITMAP rest = restId == BTNST_AUTO_GRAY || restId == BTNST_AUTO_DARKER ? CodeHandle<HBITMAP>(restId) : load(restId);
  return SetStateBitmaps(load(hoverId), hoverTransparent, rest, restTransparent, load(pressedId),
                         pressedTransparent);
}

int COwnerDrawButton::SetStateBitmaps(HBITMAP hover, COLORREF hoverTransparent, HBITMAP rest,
                                      COLORREF restTransparent, HBITMAP pressed, COLORREF pressedTransparent) {
  // State bitmaps show the pressed look themselves, so content no longer shifts; SetPressedOffset
  // has to be called afterwards to bring a shift back.
  m_pressedDx = m_pressedDy = 0;
  ReleaseImages();
  const bool derived = IsCode(rest, BTNST_AUTO_GRAY) || IsCode(rest, BTNST_AUTO_DARKER);
  if (!hover) {
    // The button already owns the other bitmaps and frees them when the first is missing. A derive
    // code is no real bitmap and is left alone.
    if (!derived && rest) DeleteObject(rest);
    if (pressed) DeleteObject(pressed);
    Invalidate();
    return BTNST_OK;
  }
  if (derived) {
    // The copy is made before the first bitmap's transparent pixels are
    // blackened by its mask, so that it keeps them.
    BITMAP described;
    const bool known = GetObject(hover, sizeof(described), &described);
    const int w = known ? described.bmWidth : 0, h = known ? described.bmHeight : 0;
    rest = IsCode(rest, BTNST_AUTO_GRAY) ? CreateGreyBitmap(hover, w, h, hoverTransparent)
                                         : CreateDarkerBitmap(hover, w, h, hoverTransparent);
    restTransparent = hoverTransparent;
  }
  // All three are stored before any is examined, so that ReleaseImages can free every one of them
  // when a later step fails.
  m_bitmaps[kHoverImage].bitmap = hover;
  m_bitmaps[kRestImage].bitmap = rest;
  m_bitmaps[kPressedImage].bitmap = pressed;
  const COLORREF transparent[3] = {hoverTransparent, restTransparent, pressedTransparent};
  int result = BTNST_OK;
  for (int i = 0; i < 3 && result == BTNST_OK; ++i) {
    if (m_bitmaps[i].bitmap) result = StoreBitmap(i, m_bitmaps[i].bitmap, transparent[i]);
  }
  if (result != BTNST_OK) ReleaseImages();
  Invalidate();
  return result;
}

// Fills in what the compositing needs. Making the mask also blackens the bitmap's transparent
// pixels, which MaskInto relies on.
int COwnerDrawButton::StoreBitmap(int index, HBITMAP bitmap, COLORREF transparent) {
  BitmapEntry& entry = m_bitmaps[index];
  BITMAP described;
  if (!GetObject(bitmap, sizeof(described), &described)) return BTNST_INVALIDRESOURCE;
  entry.width = described.bmWidth;
  entry.height = described.bmHeight;
  entry.transparent = transparent;
  entry.mask = CreateMaskBitmap(bitmap, entry.width, entry.height, transparent);
  return entry.mask ? BTNST_OK : BTNST_FAILEDMASK;
}

int COwnerDrawButton::SetHoverCursor(int cursorId, BOOL repaint) {
  if (m_hoverCursor) DestroyCursor(m_hoverCursor);
  m_hoverCursor = nullptr;
  // An id of 0 removes the hover cursor, and OnSetCursor then falls back to the default handling.
  if (cursorId == 0) return BTNST_OK;
  m_hoverCursor = LoadCursorResource(cursorId);
  if (!m_hoverCursor) return BTNST_INVALIDRESOURCE;
  Repaint(repaint);
  return BTNST_OK;
}

int COwnerDrawButton::EnableBorder(BOOL enable, BOOL repaint) {
  m_border = enable ? 1 : 0;
  Repaint(repaint);
  return BTNST_OK;
}

// The tip window and its single tool, id 1, are made at the first call; later calls only replace
// the text. A null text changes nothing, not even the activation.
int COwnerDrawButton::SetHintText(const char* text, BOOL activate) {
  if (!text) return BTNST_OK;
  if (!m_toolTip.IsCreated()) m_toolTip.Create(this, static_cast<DWORD>(m_toolTipStyle));
  if (m_toolTip.GetToolCount() == 0) {
    RECT client;
    GetClientRect(&client);
    m_toolTip.AddTool(this, text, &client, 1);
  }
  m_toolTip.UpdateTipText(text, this, 1);
  m_toolTip.Activate(activate);
  return BTNST_OK;
}

int COwnerDrawButton::UseParentBackground(BOOL repaint) {
  m_parentBackground = 1;
  // The old snapshot is dropped, so the next paint captures the parent afresh.
  ReleaseSnapshot();
  Repaint(repaint);
  return BTNST_OK;
}

int COwnerDrawButton::SetPressedOffset(BYTE style, BOOL repaint) {
  struct Offset {
    int dx, dy;
  };
  constexpr Offset kOffsets[] = {{1, 1}, {0, 2}};
  // Style 0 shifts by (1, 1) and style 1 by (0, 2); any other is refused with the current shift
  // kept.
  if (style >= std::size(kOffsets)) return BTNST_BADPARAM;
  m_pressedDx = kOffsets[style].dx;
  m_pressedDy = kOffsets[style].dy;
  Repaint(repaint);
  return BTNST_OK;
}

int COwnerDrawButton::SetDefaultColors(BOOL repaint) {
  // Colours lie in pairs, background at the even index and text right after it, the layout
  // PairColor reads.
  for (int i = 0; i < BTNST_MAX_COLORS; i += 2) {
    m_colors[i] = GetSysColor(COLOR_BTNFACE);
    m_colors[i + 1] = GetSysColor(COLOR_BTNTEXT);
  }
  Repaint(repaint);
  return BTNST_OK;
}

int COwnerDrawButton::SetClickUrl(const char* url) {
  if (CopyLimited(m_clickUrl, url)) LogWarning("Click URL cut to its first %zu characters", kTextLimit);
  return BTNST_OK;
}

int COwnerDrawButton::SetMenu(HMENU menu, HWND owner, BOOL repaint) {
  if (m_menu) DestroyMenu(m_menu);
  // Something that is not a menu is stored as null, and a click then behaves as if no menu were
  // set.
  m_menu = IsMenu(menu) ? menu : nullptr;
  m_menuOwner = owner;
  Repaint(repaint);
  return BTNST_OK;
}

int COwnerDrawButton::SetMenuCallback(HWND window, UINT message, LPARAM lParam) {
  // The zero is a placeholder for wParam: OnClicked sends the submenu's handle there.
  m_menuNotification = {window, message, 0, lParam};
  return BTNST_OK;
}

int COwnerDrawButton::SetSound(const char* sound, HMODULE module, BOOL playOnClick) {
  SoundEntry& entry = m_sounds[playOnClick ? kClickSound : kHoverSound];
  entry = {};
  if (!sound) return BTNST_OK;
  if (CopyLimited(entry.name, sound)) LogWarning("Sound name cut to its first %zu characters", kTextLimit);
  // Points into the entry's own buffer, so a copied entry would still refer to the original's
  // text.
  entry.sound = entry.name;
  entry.module = module;
  entry.flags = SND_ASYNC | SND_NODEFAULT | (module ? SND_RESOURCE : SND_FILENAME);
  return BTNST_OK;
}

// --- painting ------------------------------------------------------------------

void COwnerDrawButton::DrawItem(DRAWITEMSTRUCT* item) {
  HDC hdc = item->hDC;
  const bool selected = item->itemState & ODS_SELECTED;
  if (m_checkbox) {
    // A checked box looks pressed until it is unchecked.
    m_pressed = selected || m_checked;
  } else {
    // The button stays down as long as its menu is open, although the mouse button has been
    // released.
    m_pressed = selected || (m_menu && m_menuOpen);
  }
  m_focus = (item->itemState & ODS_FOCUS) ? 1 : 0;
  m_disabled = (item->itemState & ODS_DISABLED) ? 1 : 0;

  RECT work = item->rcItem;
  // With a pressed bitmap present, the state bitmaps cover the control, and background and border
  // are left out.
  const bool coveredByBitmaps = m_bitmaps[kPressedImage].bitmap != nullptr;
  if (!coveredByBitmaps) {
    SetBkMode(hdc, TRANSPARENT);
    if (m_parentBackground) {
      PaintParentSnapshot(hdc, work);
    } else {
      PaintBackground(hdc, &work);
    }
    PaintBorder(hdc, &work);
  }

  const std::string caption = GetWindowText();
  // Starts as the whole control; PlaceImage then takes the image's share from it before the
  // caption is laid out.
  RECT captionRect = item->rcItem;
  if (m_icons[kHoverImage].icon) PaintIcon(hdc, !caption.empty(), &item->rcItem, &captionRect, m_pressed, m_disabled);
  if (m_bitmaps[kHoverImage].bitmap) {
    if (!coveredByBitmaps) SetBkColor(hdc, kBitmapBackground);
    PaintBitmap(hdc, !caption.empty(), &item->rcItem, &captionRect, m_pressed, m_disabled);
  }
  if (!caption.empty()) PaintCaption(hdc, caption.c_str(), &item->rcItem, &captionRect, m_pressed, m_disabled);

  if (m_focus && (!m_flat || m_focusInFlat)) {
    // PaintBackground has shrunk the work area by one pixel if it drew a black frame. On a control
    // 100 wide the focus rectangle then runs from 4 to 96, otherwise from 3 to 97.
    RECT focus = work;
    InflateRect(&focus, -kFocusInset, -kFocusInset);
    DrawFocusRect(hdc, &focus);
  }
}

// Hovering brings out the main image on an ordinary button but leaves a check box unchanged, whose
// image shows only its checked state.
BOOL COwnerDrawButton::IsRestImageShown() const {
  return m_checkbox ? !m_pressed : !m_pressed && !m_hover;
}

// Finds the image's top-left corner and cuts its room out of the caption rectangle. The image's
// right and bottom edges are not fitted to its size.
void COwnerDrawButton::PlaceImage(int w, int h, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed,
                                  RECT* image) const {
  *image = *item;
  switch (m_alignment) {
    case ST_ALIGN_VERT:
      // A 32-pixel image in a control 100 wide starts at (100 - 32) / 2 = 34.
      image->left += (Width(*image) - w) / 2;
      if (hasCaption) {
        image->top = m_marginY;
        caption->top += h;
      } else {
        image->top += (Height(*image) - h) / 2;
      }
      break;
    case ST_ALIGN_HORIZ_RIGHT:
      if (hasCaption) {
        // For a control 100 wide, a margin of 4 and an image of 16, the caption runs from 4 to 80
        // and the image starts at 80. The right edge is set first because it uses the old left
        // one.
        caption->right -= caption->left + m_marginX + w;
        caption->left = m_marginX;
        image->left = item->right - m_marginX - w;
        image->top += (Height(*image) - h) / 2;
      } else {
        image->left += (Width(*image) - w) / 2;
      }
      break;
    default:
      if (hasCaption) {
        // The caption starts after the margin and the image: with a margin of 4 and an image of
        // 16, at 20.
        image->left = item->left + m_marginX;
        caption->left += m_marginX + w;
      } else {
        image->left += (Width(*image) - w) / 2;
      }
      image->top += (Height(*image) - h) / 2;
      break;
  }
  // A check box stays put, since its pressed state means checked and may last.
  if (pressed && !m_checkbox) OffsetRect(image, m_pressedDx, m_pressedDy);
}

void COwnerDrawButton::PaintIcon(HDC hdc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed,
                                 BOOL disabled) {
  // Falls back to the main icon when no rest icon was given.
  const IconEntry& entry =
      m_icons[kRestImage].icon && IsRestImageShown() ? m_icons[kRestImage] : m_icons[kHoverImage];
  RECT image;
  PlaceImage(entry.width, entry.height, hasCaption, item, caption, pressed, &image);
  DrawState(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(entry.icon), 0, image.left, image.top, Width(image),
            Height(image), DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
}

void COwnerDrawButton::PaintBitmap(HDC hdc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed,
                                   BOOL disabled) {
  int index = m_bitmaps[kRestImage].bitmap && IsRestImageShown() ? kRestImage : kHoverImage;
  // The pressed bitmap overrides the choice above, except on a check box, which shows its checked
  // state with the hover image.
  if (m_bitmaps[kPressedImage].bitmap && pressed && !m_checkbox) index = kPressedImage;
  const BitmapEntry& entry = m_bitmaps[index];
  RECT image;
  PlaceImage(entry.width, entry.height, hasCaption, item, caption, pressed, &image);
  if (disabled && m_bitmapDisabledLook) {
    PaintDisabledBitmap(hdc, entry, image.left, image.top);
  } else if (m_bitmaps[kPressedImage].bitmap) {
    // State bitmaps cover the control from its top-left corner.
    CompositeBitmap(hdc, entry, 0, 0);
  } else {
    CompositeBitmap(hdc, entry, image.left, image.top);
  }
}

namespace {

// Clears what the mask covers in the scratch picture (AND) and draws the
// bitmap, whose transparent pixels are black, over it (OR).
void MaskInto(HDC scratch, HBITMAP bitmap, HBITMAP mask, int w, int h) {
  HDC screen = CreateScreenDC();
  {
    // The inner block ends both helpers before the screen context they were made from is deleted.
    SelectedBitmap maskDC(screen, mask), bitmapDC(scratch, bitmap);
    // When a monochrome mask is copied to a colour context, its 1 bits take the background colour
    // and its 0 bits the text colour. White leaves a pixel unchanged under AND and black clears
    // it, so both colours must be set before the copy.
    SetBkColor(scratch, RGB(255, 255, 255));
    SetTextColor(scratch, RGB(0, 0, 0));
    BitBlt(scratch, 0, 0, w, h, maskDC.dc(), 0, 0, SRCAND);
    BitBlt(scratch, 0, 0, w, h, bitmapDC.dc(), 0, 0, SRCPAINT);
  }
  DeleteDC(screen);
}

}  // namespace

// Masks a copy of what is already on the control and puts it back in one step, so transparent
// pixels show the background and no half-finished image appears.
void COwnerDrawButton::CompositeBitmap(HDC hdc, const BitmapEntry& entry, int x, int y) const {
  SelectedBitmap scratch(hdc, entry.width, entry.height);
  BitBlt(scratch.dc(), 0, 0, entry.width, entry.height, hdc, x, y, SRCCOPY);
  MaskInto(scratch.dc(), entry.bitmap, entry.mask, entry.width, entry.height);
  BitBlt(hdc, x, y, entry.width, entry.height, scratch.dc(), 0, 0, SRCCOPY);
}

void COwnerDrawButton::PaintDisabledBitmap(HDC hdc, const BitmapEntry& entry, int x, int y) const {
  SelectedBitmap scratch(hdc, entry.width, entry.height);
  // Uses a plain background in place of the control's pixels, because DrawState is given a whole
  // bitmap without a mask.
  FillSolidRect(scratch.dc(), 0, 0, entry.width, entry.height, kBitmapBackground);
  MaskInto(scratch.dc(), entry.bitmap, entry.mask, entry.width, entry.height);
  DrawState(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(scratch.bitmap()), 0, x, y, entry.width, entry.height,
            DST_BITMAP);
}

void COwnerDrawButton::PaintCaption(HDC hdc, const char* text, const RECT* item, RECT* caption, BOOL pressed,
                                    BOOL disabled) {
  if (pressed && !m_checkbox) OffsetRect(caption, m_pressedDx, m_pressedDy);
  const RECT before = *caption;
  // DT_CALCRECT draws nothing and shrinks the rectangle to the wrapped text, which is then centred
  // in the old one: text 60 wide in a space of 100 moves 20 to the right.
  DrawText(hdc, text, -1, caption, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  OffsetRect(caption, (Width(before) - Width(*caption)) / 2, (Height(before) - Height(*caption)) / 2);
  SetBkMode(hdc, TRANSPARENT);
  constexpr UINT kFormat = DT_WORDBREAK | DT_CENTER;
  if (disabled) {
    // Light text one pixel lower and to the right, with dark text over it, makes the caption look
    // engraved. The light copy has to be drawn first.
    OffsetRect(caption, 1, 1);
    SetTextColor(hdc, GetSysColor(COLOR_3DHILIGHT));
    DrawText(hdc, text, -1, caption, kFormat);
    OffsetRect(caption, -1, -1);
    SetTextColor(hdc, GetSysColor(COLOR_3DSHADOW));
    DrawText(hdc, text, -1, caption, kFormat);
    return;
  }
  SetTextColor(hdc, PairColor(false));
  SetBkColor(hdc, PairColor(true));
  DrawText(hdc, text, -1, caption, kFormat);
}

COLORREF COwnerDrawButton::PairColor(int background) const {
  // Hover or press wins over focus, and focus over the resting colours, so a focused button still
  // changes under the mouse.
  const int pair = m_hover || m_pressed ? BTNST_COLOR_BK_IN : m_focus ? BTNST_COLOR_BK_FOCUS : BTNST_COLOR_BK_OUT;
  return m_colors[pair + (background ? 0 : 1)];
}

void COwnerDrawButton::PaintBackground(HDC hdc, RECT* rect) {
  if (!m_flat && (m_focus || m_defaultButton)) {
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(hdc, rect, black);
    DeleteObject(black);
    // Border and focus rectangle are placed inside the black frame, so the caller's rectangle
    // shrinks with it.
    InflateRect(rect, -1, -1);
  }
  FillSolidRect(hdc, rect, PairColor(true));
}

// A flat button has an edge only while pressed or hovered and only with the border enabled; an
// ordinary one is framed when pressed and raised otherwise.
void COwnerDrawButton::PaintBorder(HDC hdc, RECT* rect) {
  const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  if (m_pressed) {
    if (!m_flat) {
      HBRUSH frame = CreateSolidBrush(shadow);
      FrameRect(hdc, rect, frame);
      DeleteObject(frame);
    } else if (m_border) {
      Draw3dRect(hdc, rect, shadow, highlight);
    }
    return;
  }
  if (m_flat) {
    if (m_hover && m_border) Draw3dRect(hdc, rect, highlight, shadow);
    return;
  }
  const LONG l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  // The light lines come first and the dark ones overwrite the shared corners. On a 10 by 10
  // button at (0, 0) the first line ends at pixel (9, 0), which the third then darkens on its way
  // up to the same pixel.
  Line(hdc, highlight, {{l, b - 1}, {l, t}, {r, t}});
  Line(hdc, GetSysColor(COLOR_3DLIGHT), {{l + 1, b - 1}, {l + 1, t + 1}, {r, t + 1}});
  Line(hdc, GetSysColor(COLOR_3DDKSHADOW), {{l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}});
  Line(hdc, shadow, {{l + 1, b - 2}, {r - 2, b - 2}, {r - 2, t}});
}

// Captures the parent's area under the button at the first paint and reuses it. Whatever changes
// that background must call ReleaseSnapshot, or the old picture stays.
void COwnerDrawButton::PaintParentSnapshot(HDC hdc, const RECT& client) {
  const int w = Width(client), h = Height(client);
  if (!m_snapshotDC) {
    Window* parent = GetParent();
    if (!parent) return;
    RECT at;
    GetWindowRect(&at);
    // The capture is taken from the parent's client area, so the button's screen position is
    // converted to the parent's coordinates.
    parent->ScreenToClient(&at);
    m_snapshotBitmap = SnapshotClientArea(parent->GetSafeHwnd(), RECT{at.left, at.top, at.left + w, at.top + h});
    if (!m_snapshotBitmap) return;
    m_snapshotDC = CreateCompatibleDC(hdc);
    m_snapshotPrevious = SelectObject(m_snapshotDC, m_snapshotBitmap);
  }
  BitBlt(hdc, 0, 0, w, h, m_snapshotDC, 0, 0, SRCCOPY);
}

void COwnerDrawButton::ReleaseSnapshot() {
  if (m_snapshotDC) {
    // The snapshot has to leave the context before either of them is deleted.
    SelectObject(m_snapshotDC, m_snapshotPrevious);
    DeleteDC(m_snapshotDC);
  }
  if (m_snapshotBitmap) DeleteObject(m_snapshotBitmap);
  m_snapshotDC = nullptr;
  m_snapshotBitmap = nullptr;
  m_snapshotPrevious = nullptr;
}

void COwnerDrawButton::ReleaseImages() {
  for (IconEntry& entry : m_icons) {
    if (entry.icon) DestroyIcon(entry.icon);
    // Clearing each entry makes a second release harmless and tells the painting code that there
    // is no image.
    entry = {};
  }
  for (BitmapEntry& entry : m_bitmaps) {
    if (entry.bitmap) DeleteObject(entry.bitmap);
    if (entry.mask) DeleteObject(entry.mask);
    entry = {};
  }
}

void COwnerDrawButton::Repaint(BOOL repaint) {
  // The setters may run before the window exists, as they do in the constructor, and there is
  // nothing to invalidate then.
  if (repaint && m_hWnd) Invalidate();
}

void COwnerDrawButton::PlayEntry(const SoundEntry& entry) const {
  if (entry.sound) PlaySound(entry.sound, entry.module, entry.flags);
}

// --- messages ------------------------------------------------------------------

const MessageMap* COwnerDrawButton::GetMessageMap() const {
  static const MessageMap map(
      Button::GetMessageMap(),
      {OnReflectedCommand(BN_CLICKED, &COwnerDrawButton::OnClicked),
       OnMessage(WM_MOUSEMOVE, &COwnerDrawButton::OnMouseMove),
       OnMessage(WM_MOUSELEAVE, &COwnerDrawButton::OnMouseLeave),
       OnMessage(WM_SETCURSOR, &COwnerDrawButton::OnSetCursor),
       OnMessage(WM_KILLFOCUS, &COwnerDrawButton::OnKillFocusOrCancelMode),
       OnMessage(WM_CANCELMODE, &COwnerDrawButton::OnKillFocusOrCancelMode),
       OnMessage(WM_ACTIVATE, &COwnerDrawButton::OnActivate),
       OnMessage(WM_ENABLE, &COwnerDrawButton::OnEnable),
       OnMessage(WM_SYSCOLORCHANGE, &COwnerDrawButton::OnSysColorChange),
       OnMessage(WM_GETDLGCODE, &COwnerDrawButton::OnGetDlgCode),
       OnMessage(BM_SETSTYLE, &COwnerDrawButton::OnSetStyle),
       OnMessage(BM_SETCHECK, &COwnerDrawButton::OnSetCheck),
       OnMessage(BM_GETCHECK, &COwnerDrawButton::OnGetCheck),
       OnReflectedMessage(WM_CTLCOLORBTN, &COwnerDrawButton::OnCtlColor),
       KeepBackgroundOnErase(),
       OnMessage(WM_MENUCHAR, &COwnerDrawButton::OnMenuChar),
       OnMessage(WM_MEASUREITEM, &COwnerDrawButton::OnMeasureItem)});
  return &map;
}

BOOL COwnerDrawButton::PreTranslateMessage(MSG* msg) {
  if (!m_toolTip.IsCreated()) {
    // The tip made here stays inactive until SetHintText activates it.
    m_toolTip.Create(this, static_cast<DWORD>(m_toolTipStyle));
    m_toolTip.Activate(FALSE);
    m_toolTip.SetMaxTipWidth(kMaxTipWidth);
  }
  // A double click acts as a second click.
  if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
  return Button::PreTranslateMessage(msg);
}

// Does one thing by priority: a check box toggles, otherwise a menu opens, otherwise the URL does.
// Focus and the click sound come with all of them.
BOOL COwnerDrawButton::OnClicked() {
  SetFocus();
  PlayEntry(m_sounds[kClickSound]);
  if (m_checkbox) {
    m_checked = !m_checked;
    Invalidate();
  } else if (m_menu) {
    // Set and invalidated before the menu opens, so that the button is painted as pressed behind
    // it.
    m_menuOpen = 1;
    Invalidate();
    HMENU submenu = GetSubMenu(m_menu, 0);
    // Sent rather than posted, so the window has handled the message before the menu is shown.
    if (m_menuNotification.window)
      ::SendMessage(m_menuNotification.window, m_menuNotification.message, reinterpret_cast<WPARAM>(submenu),
                    m_menuNotification.lParam);
    RECT r;
    GetWindowRect(&r);
    // Returns only when the menu has closed, with 0 when nothing was chosen. The open flag
    // therefore covers the menu's whole life.
    const UINT command = static_cast<UINT>(TrackPopupMenu(submenu, kMenuFlags, r.left, r.bottom, 0, m_hWnd, nullptr));
    m_menuOpen = 0;
    Invalidate();
    // Posted, so the owner acts after this handler has finished.
    if (command) ::PostMessage(m_menuOwner, WM_COMMAND, MAKEWPARAM(LOWORD(command), 0), 0);
  } else if (m_clickUrl[0]) {
    // A failure shows no box here: the click URL opens without error UI.
    OpenUrl(m_clickUrl, SW_SHOWMAXIMIZED);
  }
  return FALSE;
}

LRESULT COwnerDrawButton::OnMouseMove(WPARAM wParam, LPARAM lParam) {
  Default();
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(&point);
  const HWND under = WindowFromPoint(point);
  // A drag that began elsewhere and enters with the left button held does not start a hover.
  if ((wParam & MK_LBUTTON) && !m_hover) return 0;
  ::PostMessage(::GetParent(m_hWnd), WM_BUTTON_MOUSEMOVE, reinterpret_cast<WPARAM>(m_hWnd), 0);
  if (!m_flat) return 0;
  // Moves also arrive from outside while the button has the mouse captured, so the window under
  // the point decides whether the hover ends.
  if (under != m_hWnd) {
    CancelHover();
    return 0;
  }
  // Lets the sound and the leave request happen once per entry rather than at every move.
  if (m_hover) return 0;
  m_hover = 1;
  Invalidate();
  PlayEntry(m_sounds[kHoverSound]);
  TRACKMOUSEEVENT leave;
  leave.dwFlags = TME_LEAVE;
  leave.hwndTrack = m_hWnd;
  // Windows drops a leave request once it has been met, so each new hover asks again.
  TrackMouseEvent(&leave);
  return 0;
}

void COwnerDrawButton::CancelHover() {
  if (!m_flat || !m_hover) return;
  m_hover = 0;
  Invalidate();
}

LRESULT COwnerDrawButton::OnMouseLeave(WPARAM, LPARAM) {
  CancelHover();
  return 0;
}

LRESULT COwnerDrawButton::OnSetCursor(WPARAM, LPARAM) {
  if (!m_hoverCursor) return Default();
  ::SetCursor(m_hoverCursor);
  return TRUE;
}

LRESULT COwnerDrawButton::OnKillFocusOrCancelMode(WPARAM, LPARAM) {
  const LRESULT result = Default();
  CancelHover();
  return result;
}

LRESULT COwnerDrawButton::OnActivate(WPARAM wParam, LPARAM) {
  const LRESULT result = Default();
  if (LOWORD(static_cast<DWORD>(wParam)) == WA_INACTIVE) CancelHover();
  return result;
}

LRESULT COwnerDrawButton::OnEnable(WPARAM wParam, LPARAM) {
  const LRESULT result = Default();
  // A disabled window takes no keyboard input, so focus moves to the next tab stop, or to the
  // parent if there is none.
  if (wParam) return result;
  if (Window* parent = GetParent()) {
    Window* next = parent->GetNextDlgTabItem(this);
    (next ? next : parent)->SetFocus();
  }
  CancelHover();
  return result;
}

LRESULT COwnerDrawButton::OnSysColorChange(WPARAM, LPARAM) {
  const LRESULT result = Default();
  // The snapshot and the colours both hold old system colours. The colours are reset to the
  // system's, whatever was in them.
  ReleaseSnapshot();
  SetDefaultColors(TRUE);
  return result;
}

// The control is owner-drawn, so it tells the dialog itself whether it is the default button.
LRESULT COwnerDrawButton::OnGetDlgCode(WPARAM, LPARAM) {
  return Default() | (m_defaultButton ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

LRESULT COwnerDrawButton::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  const WPARAM type = wParam & kStyleTypeMask;
  // Remembers the default state here because the style passed on no longer shows it: 0x1 for a
  // default push button becomes 0xB, the owner-drawn type. Other types leave the flag alone.
  if (type == BS_DEFPUSHBUTTON) {
    m_defaultButton = 1;
  } else if (type == BS_PUSHBUTTON) {
    m_defaultButton = 0;
  }
  return DefWindowProc(BM_SETSTYLE, (wParam & ~kNonPushBits) | BS_OWNERDRAW, lParam);
}

LRESULT COwnerDrawButton::OnSetCheck(WPARAM wParam, LPARAM) {
  if (m_checkbox) {
    // There is no third state, so indeterminate counts as checked.
    m_checked = wParam == BST_CHECKED || wParam == BST_INDETERMINATE;
    Invalidate();
  }
  return 0;
}

LRESULT COwnerDrawButton::OnGetCheck(WPARAM, LPARAM) { return m_checked; }

LRESULT COwnerDrawButton::OnCtlColor(WPARAM, LPARAM) {
  // An empty brush keeps the system from painting behind what DrawItem draws.
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

LRESULT COwnerDrawButton::OnMenuChar(WPARAM wParam, LPARAM lParam) {
  const auto menu = reinterpret_cast<HMENU>(lParam);
  if (m_menu && IsMenuOrSubmenu(m_menu, menu)) {
    const LRESULT result = MenuCharResult(menu, static_cast<char>(LOWORD(static_cast<DWORD>(wParam))));
    // The high word is the action to take; when it says ignore, the key matched nothing here and
    // the default handling gets its turn.
    if (HIWORD(static_cast<DWORD>(result)) != MNC_IGNORE) return result;
  }
  return Default();
}

LRESULT COwnerDrawButton::OnMeasureItem(WPARAM, LPARAM lParam) {
  auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  // For a menu item, itemData is read as the handle of its menu, which shows whether the item
  // belongs to this button's menu. Other items go to the default handling.
  const HMENU menu = item && item->CtlType == ODT_MENU ? reinterpret_cast<HMENU>(item->itemData) : nullptr;
  if (!m_menu || !IsMenuOrSubmenu(m_menu, menu)) return Default();
  MeasureMenuItem(menu, item);
  return TRUE;
}
