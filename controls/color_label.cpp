/*
 * Colours a static text through the control colour message that its parent reflects back to it.
 * Timer ticks flip one phase between 0 and 1, which either swaps the text or picks the brush
 * returned at the next paint. The label owns its font and both brushes until it is destroyed.
 */
#include "controls/color_label.h"

#include "controls/arial_font.h"
#include "controls/control_messages.h"
#include "platform/sys/open_url.h"
#include "platform/ui/cursors.h"

namespace {

constexpr LONG kLabelHeight = 14, kLabelWeight = 956;

}  // namespace

// The font is created from m_logFont, so that member must stay declared before m_font.
CColorLabel::CColorLabel()
    : m_textColor(GetSysColor(COLOR_WINDOWTEXT)),
      m_backgroundBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))),
      m_blinkBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))),
      m_logFont(ArialFont(kLabelHeight, kLabelWeight)),
      m_font(CreateFontIndirect(&m_logFont)) {}

CColorLabel::~CColorLabel() {
  DeleteObject(m_font);
  DeleteObject(m_backgroundBrush);
  DeleteObject(m_blinkBrush);
}

void CColorLabel::SetBlink(BlinkMode mode, const std::string& blinkText) {
  // Only stores the settings: the phase keeps its value, and no timer is started and no repaint is
  // asked for.
  m_blinkMode = mode;
  m_blinkText = blinkText;
}

const MessageMap* CColorLabel::GetMessageMap() const {
  static const MessageMap map(StaticText::GetMessageMap(),
                              {OnReflectedMessage(WM_CTLCOLORSTATIC, &CColorLabel::OnCtlColor),
                               OnMessage(WM_TIMER, &CColorLabel::OnTimer),
                               OnMessage(WM_LBUTTONDOWN, &CColorLabel::OnLButtonDown),
                               OnMessage(WM_SETCURSOR, &CColorLabel::OnSetCursor), DefaultCreate()});
  return &map;
}

LRESULT CColorLabel::OnCtlColor(WPARAM wParam, LPARAM) {
  auto hdc = reinterpret_cast<HDC>(wParam);
  SelectObject(hdc, m_font);
  SetTextColor(hdc, m_textColor);
  // Keeps the text from painting its own background box over the returned brush.
  SetBkMode(hdc, TRANSPARENT);
  const bool offPhase = m_blinkMode == kBackgroundBlink && m_blinkPhase == 0;
  return reinterpret_cast<LRESULT>(offPhase ? m_blinkBrush : m_backgroundBrush);
}

LRESULT CColorLabel::OnTimer(WPARAM, LPARAM) {
  // The phase flips even when blinking is off. It starts at 0, so the first tick of a text blink
  // empties the text and the second shows the blink text.
  m_blinkPhase = !m_blinkPhase;
  if (m_blinkMode == kTextBlink) {
    SetWindowText(m_blinkPhase == 1 ? std::string() : m_blinkText);
  } else if (m_blinkMode == kBackgroundBlink) {
    InvalidateRect(nullptr, FALSE);
    // Repaints at once, so OnCtlColor picks its brush for the new phase within this tick.
    UpdateWindow();
  }
  return Default();
}

LRESULT CColorLabel::OnLButtonDown(WPARAM, LPARAM) {
  // Through the desktop's handler like every link: only URLs it may open.
  OpenUrl(GetWindowText(), SW_SHOWNORMAL);
  return Default();
}

LRESULT CColorLabel::OnSetCursor(WPARAM, LPARAM) {
  if (!m_cursor) return Default();
  ::SetCursor(m_cursor);
  return TRUE;
}
