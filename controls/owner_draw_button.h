// COwnerDrawButton: a push button that paints itself with two icons or three
// state bitmaps (each with a transparent colour), an optional caption, a
// hover look with an optional 3-D border, a tooltip, a hover cursor, and a
// mode that paints over a snapshot of its parent's background. Bind it to an
// owner-drawn button (BS_OWNERDRAW) of a dialog template.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/media/play_sound.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/tooltip.h"

// The setters' results.
constexpr int BTNST_OK = 0;
constexpr int BTNST_INVALIDRESOURCE = 1;
constexpr int BTNST_FAILEDMASK = 2;
constexpr int BTNST_BADPARAM = 6;

// Second-image codes of the icon and bitmap setters: a copy of the first
// image in greyscale or darker.
constexpr int BTNST_AUTO_GRAY = -2;
constexpr int BTNST_AUTO_DARKER = -3;

// The posted notice of a mouse move over the button (wParam: the button).
constexpr UINT WM_BUTTON_MOUSEMOVE = WM_USER + 1;

// The state bitmaps' background in the disabled look and behind bitmaps
// drawn without a face.
constexpr COLORREF kBitmapBackground = RGB(73, 76, 104);

class COwnerDrawButton : public Button {
 public:
  // Indexes of the colour table: pairs of background and text.
  enum ColorIndex {
    BTNST_COLOR_BK_IN = 0,  // hovered or pressed
    BTNST_COLOR_FG_IN,
    BTNST_COLOR_BK_OUT,  // at rest
    BTNST_COLOR_FG_OUT,
    BTNST_COLOR_BK_FOCUS,  // focused
    BTNST_COLOR_FG_FOCUS,
    BTNST_MAX_COLORS,
  };
  // Image alignments.
  enum Alignment : BYTE { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };

  COwnerDrawButton();
  ~COwnerDrawButton() override;

  // Icons by resource id; a second id of 0 is none, BTNST_AUTO_GRAY and
  // BTNST_AUTO_DARKER derive the rest icon from the first.
  int SetIconIds(int iconId, int secondIconId);
  // The same with sizes (0 = the icon's own).
  int SetIconIds(int iconId, int width, int height, int secondIconId, int secondWidth, int secondHeight);
  // The control takes ownership of both icons.
  int SetIconHandles(HICON icon, HICON secondIcon);
  // The hover, rest and pressed bitmaps by resource id, each with its
  // transparent colour; a second id may be BTNST_AUTO_GRAY or BTNST_AUTO_DARKER.
  int SetStateBitmaps(int hoverId, COLORREF hoverTransparent, int restId, COLORREF restTransparent,
                      int pressedId, COLORREF pressedTransparent);
  // The control takes ownership of the bitmaps.
  int SetStateBitmaps(HBITMAP hover, COLORREF hoverTransparent, HBITMAP rest, COLORREF restTransparent,
                      HBITMAP pressed, COLORREF pressedTransparent);
  int SetHoverCursor(int cursorId, BOOL repaint = TRUE);
  int EnableBorder(BOOL enable, BOOL repaint = TRUE);
  int SetHintText(const char* text, BOOL activate = TRUE);
  int UseParentBackground(BOOL repaint = TRUE);
  // Style 0: pressed content moves by (1, 1); style 1: by (0, 2).
  int SetPressedOffset(BYTE style, BOOL repaint = TRUE);
  int SetDefaultColors(BOOL repaint = TRUE);
  // Opened on a click when no menu is attached; at most 259 characters are kept.
  int SetClickUrl(const char* url);
  // A drop-down menu shown on a click, its first submenu tracked below the
  // button; the chosen command goes to the owner as WM_COMMAND. The control
  // takes ownership of the menu; null removes it.
  int SetMenu(HMENU menu, HWND owner, BOOL repaint = TRUE);
  // A message sent to the window before the menu shows (wParam: the submenu).
  int SetMenuCallback(HWND window, UINT message, LPARAM lParam = 0);
  // A sound played on hover entry, or on a click; null for none.
  int SetSound(const char* sound, HMODULE module = nullptr, BOOL playOnClick = FALSE);

  BOOL GetCheck() const { return m_checked; }
  const char* GetClickUrl() const { return m_clickUrl; }
  bool IsHovered() const { return m_hover; }
  BYTE GetPressedOffsetX() const { return static_cast<BYTE>(m_pressedDx); }
  BYTE GetPressedOffsetY() const { return static_cast<BYTE>(m_pressedDy); }
  COLORREF GetColor(ColorIndex index) const { return m_colors[index]; }

  void DrawItem(DRAWITEMSTRUCT* item) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  const MessageMap* GetMessageMap() const override;

  virtual void PaintBackground(HDC hdc, RECT* rect);
  virtual void PaintBorder(HDC hdc, RECT* rect);
  virtual void PaintIcon(HDC hdc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed, BOOL disabled);
  virtual void PaintBitmap(HDC hdc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed, BOOL disabled);
  virtual void PaintCaption(HDC hdc, const char* text, const RECT* item, RECT* caption, BOOL pressed,
                            BOOL disabled);

  // Places an image of w x h in the item; moves the caption's edges aside.
  void PlaceImage(int w, int h, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed, RECT* image) const;
  void CancelHover();

 private:
  struct IconEntry {
    HICON icon = nullptr;
    int width = 0;
    int height = 0;
  };
  struct BitmapEntry {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    HBITMAP mask = nullptr;
    COLORREF transparent = 0;
  };
  struct MenuNotification {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM spare = 0;
    LPARAM lParam = 0;
  };
  struct SoundEntry {
    char name[260] = {};
    const char* sound = nullptr;
    HMODULE module = nullptr;
    DWORD flags = 0;
  };
  enum { kHoverImage = 0, kRestImage = 1, kPressedImage = 2 };
  enum { kHoverSound = 0, kClickSound = 1 };

  void ReleaseImages();
  void ReleaseSnapshot();
  void PaintParentSnapshot(HDC hdc, const RECT& client);
  void Repaint(BOOL repaint);
  void PlayEntry(const SoundEntry& entry) const;
  BOOL IsRestImageShown() const;
  COLORREF PairColor(int background) const;
  // Stores one state bitmap with its size and mask; a setter result.
  int StoreBitmap(int index, HBITMAP bitmap, COLORREF transparent);
  void CompositeBitmap(HDC hdc, const BitmapEntry& entry, int x, int y) const;
  void PaintDisabledBitmap(HDC hdc, const BitmapEntry& entry, int x, int y) const;

  BOOL OnClicked();
  LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
  LRESULT OnKillFocusOrCancelMode(WPARAM wParam, LPARAM lParam);
  LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
  LRESULT OnEnable(WPARAM wParam, LPARAM lParam);
  LRESULT OnSysColorChange(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam);
  LRESULT OnMenuChar(WPARAM wParam, LPARAM lParam);
  LRESULT OnMeasureItem(WPARAM wParam, LPARAM lParam);

  int m_bitmapDisabledLook = 1;
  int m_marginX = 3;
  int m_marginY = 3;
  int m_pressedDx = 1;
  int m_pressedDy = 1;
  int m_flat = 1;
  int m_hover = 0;
  int m_parentBackground = 0;
  int m_pressed = 0;
  int m_focus = 0;
  int m_disabled = 0;
  int m_defaultButton = 0;
  int m_checkbox = 0;
  BYTE m_alignment = ST_ALIGN_HORIZ;
  int m_border = 1;
  int m_focusInFlat = 0;
  COLORREF m_colors[BTNST_MAX_COLORS] = {};
  HWND m_menuOwner = nullptr;
  int m_menuOpen = 0;
  HMENU m_menu = nullptr;
  HCURSOR m_hoverCursor = nullptr;
  ToolTip m_toolTip;
  HDC m_snapshotDC = nullptr;
  HBITMAP m_snapshotBitmap = nullptr;
  HGDIOBJ m_snapshotPrevious = nullptr;
  int m_checked = 0;
  int m_toolTipStyle = 0;
  char m_clickUrl[260] = {};
  IconEntry m_icons[2];
  BitmapEntry m_bitmaps[3];
  MenuNotification m_menuNotification;
  SoundEntry m_sounds[2];
};
