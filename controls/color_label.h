// CColorLabel: a static text in its own font and colour on its own
// background brush, which can blink its text or its background on the
// ticks of a timer its owner starts. A click on a label with SS_NOTIFY
// opens its text as a URL.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"

class CColorLabel : public StaticText {
 public:
  enum BlinkMode { kNoBlink = 0, kTextBlink = 1, kBackgroundBlink = 2 };

  CColorLabel();
  ~CColorLabel() override;

  // The blinking, from the next timer tick on; the blink text is shown in the
  // on phase of a text blink.
  void SetBlink(BlinkMode mode, const std::string& blinkText = {});
  // The cursor over the label (the caller keeps it alive); null for none.
  void SetLabelCursor(HCURSOR cursor) { m_cursor = cursor; }
  int GetBlinkPhase() const { return m_blinkPhase; }
  HBRUSH GetBackgroundBrush() const { return m_backgroundBrush; }
  HBRUSH GetBlinkBrush() const { return m_blinkBrush; }

 protected:
  const MessageMap* GetMessageMap() const override;

 private:
  LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam);
  LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
  LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);

  COLORREF m_textColor;
  HBRUSH m_backgroundBrush;
  HBRUSH m_blinkBrush;
  LOGFONT m_logFont;
  HFONT m_font;
  std::string m_blinkText;
  int m_blinkPhase = 0;
  int m_blinkMode = kNoBlink;
  HCURSOR m_cursor = nullptr;
};
