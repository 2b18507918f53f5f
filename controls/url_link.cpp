/*
 * Turns a static text control into a clickable link. Attaching to the window builds a plain and an
 * underlined font, fits the control to its text and adds a tooltip. The first mouse move starts
 * the hover look and a timer, and the timer ends both once the pointer has left. A click opens the
 * URL and records the outcome as the visited state, which the colour handler reads together with
 * the hover flag at each repaint.
 */
#include "controls/url_link.h"

#include <cstdio>

#include "controls/control_messages.h"
#include "platform/sys/message_box.h"
#include "platform/sys/open_url.h"
#include "platform/ui/cursors.h"
#include "platform/ui/window_layer.h"

namespace {

constexpr UINT kHoverPeriodMs = 100;
// How far below the text the repaint reaches when the hover ends (the underline).
constexpr int kUnderlineRoom = 10;
constexpr UINT_PTR kToolId = 1;

struct OpenError {
  int code;
  const char* reason;
};

// Reasons for results of 32 and below, which OnClicked takes as failures.
constexpr OpenError kOpenErrors[] = {
    {0, "The operating system is out\nof memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied\naccess to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred. "},
    {27, "The filename association is\nincomplete or invalid."},
    {28, "The DDE transaction could not\nbe completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
    {31, "There is no application associated\nwith the given filename extension."},
    {32, "The specified dynamic-link library was not found."},
};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

CUrlLink::~CUrlLink() {
  // The control lets go of the font before both are deleted; otherwise it could still draw with a
  // dead handle.
  if (m_hWnd) SendMessage(WM_SETFONT, 0, FALSE);
  if (m_underlinedFont) DeleteObject(m_underlinedFont);
  if (m_plainFont) DeleteObject(m_plainFont);
}

void CUrlLink::PreSubclassWindow() {
  // Without SS_NOTIFY a static control sends no STN_CLICKED, and OnClicked would not run.
  ModifyStyle(0, SS_NOTIFY);
  const std::string text = GetWindowText();
  // Text and URL stand in for each other: a control reading "Help" with no URL gets "Help" as its
  // URL, and an empty control shows its URL.
  if (m_url.empty()) m_url = text;
  if (text.empty()) SetWindowText(m_url);

  // The control's own font, else the one its text is drawn with by default.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  if (!font) font = WindowFont(m_hWnd);
  LOGFONT lf;
  GetObject(font, sizeof(lf), &lf);
  // Both fonts must exist before FitToText, which measures with the underlined one.
  m_plainFont = CreateFontIndirect(&lf);
  lf.lfUnderline = 1;
  m_underlinedFont = CreateFontIndirect(&lf);

  FitToText();
  LoadHandCursor();
  SetUnderlineMode(-1);

  m_toolTip.Create(this, 0);
  RECT client;
  GetClientRect(&client);
  // The tool's rectangle is the client area after fitting, so this has to follow FitToText.
  m_toolTip.AddTool(this, m_url, &client, kToolId);
  StaticText::PreSubclassWindow();
}

void CUrlLink::SetLinkUrl(const std::string& url) {
  m_url = url;
  // Before the window exists the URL is only stored; PreSubclassWindow uses it later.
  if (!m_hWnd) return;
  FitToText();
  m_toolTip.UpdateTipText(url, this, kToolId);
}

// Mode 1 keeps the underline, -1 shows it during a hover only, and other values stay plain.
void CUrlLink::SetUnderlineMode(int mode) {
  if (mode == m_underlineMode) return;
  if (m_hWnd) {
    SetFont(mode == 1 ? m_underlinedFont : m_plainFont);
    Invalidate();
  }
  m_underlineMode = mode;
}

void CUrlLink::SetTipText(const std::string& text) { m_toolTip.UpdateTipText(text, this, kToolId); }

void CUrlLink::MarkVisited(BOOL visited) {
  m_visited = visited ? 1 : 0;
  if (m_hWnd) Invalidate();
}

// Resizes the window, in parent coordinates, to the extent of its text plus its borders. The
// alignment style decides which edges stay put, so the text does not appear to jump.
void CUrlLink::FitToText() {
  Window* parent = GetParent();
  if (!m_hWnd || !m_fitToText || !parent) return;
  RECT window, client;
  GetWindowRect(&window);
  parent->ScreenToClient(&window);
  GetClientRect(&client);
  ClientToScreen(&client);
  parent->ScreenToClient(&client);

  const std::string text = GetWindowText();
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, m_underlinedFont);
  SIZE extent;
  if (!GetTextExtentPoint32(dc, text.c_str(), -1, &extent)) extent = {};
  DeleteDC(dc);
  // Adds what the window has beyond its client area: a window 104 wide with a client of 100 adds
  // 4.
  extent.cx += Width(window) - Width(client);
  extent.cy += Height(window) - Height(client);

  const DWORD style = GetStyle();
  // Both edges move equally, keeping the middle: height 40 with a text of 20 gives dy = 10. A text
  // larger than the window gives a negative dy, and the window grows.
  if (style & SS_CENTERIMAGE) {
    const int dy = (Height(window) - extent.cy) / 2;
    window.top += dy;
    window.bottom -= dy;
  } else {
    window.bottom = window.top + extent.cy;
  }
  if (style & SS_CENTER) {
    const int dx = (Width(window) - extent.cx) / 2;
    window.left += dx;
    window.right -= dx;
  } else if (style & SS_RIGHT) {
    window.left = window.right - extent.cx;
  } else {
    window.right = window.left + extent.cx;
  }
  MoveWindow(window);
}

void CUrlLink::LoadHandCursor() {
  // The desktop's own pointing hand.
  if (!m_handCursor) m_handCursor = LoadStandardCursor(IDC_HAND);
}

int CUrlLink::OpenUrl(const std::string& url, int showCommand) { return ::OpenUrl(url, showCommand); }

std::string CUrlLink::OpenErrorText(int code) {
  std::string reason;
  for (const OpenError& e : kOpenErrors) {
    if (e.code == code) reason = e.reason;
  }
  // A code missing from the table still gets a message: 4 gives "Unknown Error (4) occurred."
  if (reason.empty()) {
    char unknown[64];
    std::snprintf(unknown, sizeof(unknown), "Unknown Error (%d) occurred.", code);
    reason = unknown;
  }
  return "Unable to open hyperlink:\n\n" + reason;
}

void CUrlLink::ReportOpenError(int code) { MessageBox(OpenErrorText(code), "Vantor Plyvex", MB_OK | MB_ICONEXCLAMATION); }

BOOL CUrlLink::DestroyWindow() {
  // The timer belongs to the window, so it is stopped while the handle is still valid.
  KillTimer(static_cast<UINT_PTR>(m_timerId));
  return StaticText::DestroyWindow();
}

void CUrlLink::SetFont(HFONT font) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

const MessageMap* CUrlLink::GetMessageMap() const {
  // The reflected entries handle notices that a static control sends to its parent and that come
  // back to the control itself.
  static const MessageMap map(StaticText::GetMessageMap(),
                              {OnReflectedCommand(STN_CLICKED, &CUrlLink::OnClicked),
                               OnReflectedMessage(WM_CTLCOLORSTATIC, &CUrlLink::OnCtlColor),
                               OnMessage(WM_MOUSEMOVE, &CUrlLink::OnMouseMove),
                               OnMessage(WM_TIMER, &CUrlLink::OnTimer),
                               OnMessage(WM_SETCURSOR, &CUrlLink::OnSetCursor),
                               KeepBackgroundOnErase()});
  return &map;
}

void CUrlLink::OnClicked() {
  if (m_url.empty()) return;
  // Clearing the hover first lets the repaint from MarkVisited show the visited or link colour.
  m_hover = 0;
  const int result = OpenUrl(m_url, SW_SHOW);
  // Follows the ShellExecute convention: values above 32 mean success, the rest are error codes.
  if (result > 32) {
    MarkVisited(TRUE);
    return;
  }
  MarkVisited(FALSE);
  MessageBeep(MB_ICONEXCLAMATION);
  ReportOpenError(result);
}

LRESULT CUrlLink::OnCtlColor(WPARAM wParam, LPARAM) {
  auto hdc = reinterpret_cast<HDC>(wParam);
  // Hover wins over visited, and visited over the plain link colour. The null brush and
  // transparent mode leave the parent's background showing behind the text.
  SetTextColor(hdc, m_hover ? m_hoverColor : m_visited ? m_visitedColor : m_linkColor);
  SetBkMode(hdc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

LRESULT CUrlLink::OnMouseMove(WPARAM, LPARAM) {
  // Only the first move of a hover switches the font and starts the timer; later moves find the
  // flag set.
  if (!m_hover) {
    m_hover = 1;
    if (m_underlineMode == -1) SetFont(m_underlinedFont);
    Invalidate();
    // The control gets no mouse move once the pointer is outside, so the timer polls for the exit.
    SetTimer(static_cast<UINT_PTR>(m_timerId), kHoverPeriodMs);
  }
  return Default();
}

LRESULT CUrlLink::OnTimer(WPARAM, LPARAM) {
  // The position is in screen coordinates and is unpacked as signed values, since monitors left of
  // or above the primary one have negative coordinates.
  const DWORD position = GetMessagePos();
  POINT point{GET_X_LPARAM(static_cast<LPARAM>(position)), GET_Y_LPARAM(static_cast<LPARAM>(position))};
  ScreenToClient(&point);
  RECT client;
  GetClientRect(&client);
  if (!PtInRect(&client, point)) {
    m_hover = 0;
    KillTimer(static_cast<UINT_PTR>(m_timerId));
    if (m_underlineMode != 1) SetFont(m_plainFont);
    client.bottom += kUnderlineRoom;
    InvalidateRect(&client);
  }
  return Default();
}

LRESULT CUrlLink::OnSetCursor(WPARAM, LPARAM) {
  if (!m_handCursor) return FALSE;
  ::SetCursor(m_handCursor);
  // TRUE ends the handling, so the class cursor does not replace the hand.
  return TRUE;
}
