// CUrlLink: a static text of a dialog shown as a web link. Its text is in
// the link colour (the visited colour once opened, the hover colour under
// the mouse), underlined while hovered, never or always; its window fits
// its text; it shows a hand cursor and the URL as its tooltip, and a click
// opens the URL with OpenUrl (the desktop's handler, never a shell).
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/tooltip.h"

class CUrlLink : public StaticText {
 public:
  CUrlLink() = default;
  ~CUrlLink() override;

  void SetLinkUrl(const std::string& url);
  const std::string& GetLinkUrl() const { return m_url; }
  // -1 underlines while hovered, 0 never, 1 always.
  void SetUnderlineMode(int mode);
  void SetTipText(const std::string& text);
  void MarkVisited(BOOL visited = TRUE);
  BOOL IsVisited() const { return m_visited; }
  BOOL IsHovered() const { return m_hover; }
  // Resizes the window to its text, keeping the edge or the centre that its
  // alignment styles hold.
  void FitToText();
  void LoadHandCursor();

  // Opens the URL; a result above 32 means success.
  static int OpenUrl(const std::string& url, int showCommand);
  // The box for a failed open with the reason for the code.
  static void ReportOpenError(int code);
  // "Unable to open hyperlink:\n\n" and the reason for the code.
  static std::string OpenErrorText(int code);

  BOOL DestroyWindow() override;

 protected:
  const MessageMap* GetMessageMap() const override;
  void PreSubclassWindow() override;

 private:
  void SetFont(HFONT font);
  void OnClicked();
  LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
  LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);

  COLORREF m_linkColor = RGB(0, 0, 238);
  COLORREF m_visitedColor = RGB(85, 26, 139);
  COLORREF m_hoverColor = RGB(255, 0, 0);
  int m_hover = 0;
  int m_visited = 0;
  int m_underlineMode = -1;
  int m_fitToText = 1;
  std::string m_url;
  HFONT m_underlinedFont = nullptr;
  HFONT m_plainFont = nullptr;
  HCURSOR m_handCursor = nullptr;
  ToolTip m_toolTip;
  int m_timerId = 100;
};
