#include "controls/backdrop_dialog.h"

#include <cstdint>

#include "controls/button_images.h"

namespace {

enum class Span { Once, Tiled, Stretched };
enum class Edge { Start, Centre, End };

// How an arrangement places the bitmap on each axis.
struct Arrangement {
  Span horizontal;
  Edge across;  // where a single or edge-tiled column sits
  Span vertical;
  Edge down;
};

constexpr Arrangement kArrangements[13] = {
    {Span::Tiled, Edge::Start, Span::Tiled, Edge::Start},           // tiled
    {Span::Once, Edge::Centre, Span::Once, Edge::Centre},           // centred
    {Span::Stretched, Edge::Start, Span::Stretched, Edge::Start},   // stretched
    {Span::Tiled, Edge::Start, Span::Once, Edge::Start},            // along the top
    {Span::Tiled, Edge::Start, Span::Once, Edge::End},              // along the bottom
    {Span::Once, Edge::Start, Span::Tiled, Edge::Start},            // down the left
    {Span::Once, Edge::End, Span::Tiled, Edge::Start},              // down the right
    {Span::Once, Edge::Start, Span::Once, Edge::Start},             // top left
    {Span::Once, Edge::End, Span::Once, Edge::Start},               // top right
    {Span::Once, Edge::Centre, Span::Once, Edge::Start},            // top, centred
    {Span::Once, Edge::Start, Span::Once, Edge::End},               // bottom left
    {Span::Once, Edge::End, Span::Once, Edge::End},                 // bottom right
    {Span::Once, Edge::Centre, Span::Once, Edge::End},              // bottom, centred
};

// Where one copy starts on an axis. A centred one halves the difference as
// an unsigned 32-bit number, so a bitmap larger than the client lands far
// outside it.
int Start(Edge edge, int client, int bitmap) {
  switch (edge) {
    case Edge::Start: return 0;
    case Edge::Centre: return static_cast<int>(static_cast<std::uint32_t>(client - bitmap) / 2);
    default: return client - bitmap;
  }
}

// The positions of the copies on one axis that show in the client; one
// placed wholly outside it is left out.
template <class Visit>
void ForEachCopy(Span span, Edge edge, int client, int bitmap, Visit visit) {
  if (span == Span::Tiled) {
    for (int at = 0; bitmap > 0 && at < client; at += bitmap) visit(at);
    return;
  }
  const int at = Start(edge, client, bitmap);
  if (at < client && std::int64_t{at} + bitmap > 0) visit(at);
}

}  // namespace

void CBackdropDialog::SetBackdrop(HBITMAP bitmap, int arrangement) {
  m_backdrop = bitmap;
  m_arrangement = arrangement;
  BITMAP facts;
  if (bitmap && GetObject(bitmap, sizeof facts, &facts)) {
    m_backdropWidth = facts.bmWidth;
    m_backdropHeight = facts.bmHeight;
  }
  if (m_hWnd) Invalidate();
}

const MessageMap* CBackdropDialog::GetMessageMap() const {
  static const MessageMap map(Dialog::GetMessageMap(),
                              {OnMessage(WM_LBUTTONDOWN, &CBackdropDialog::OnLButtonDown),
                               OnMessage(WM_SIZE, &CBackdropDialog::OnSize),
                               OnMessage(WM_ERASEBKGND, &CBackdropDialog::OnEraseBkgnd)});
  return &map;
}

LRESULT CBackdropDialog::OnLButtonDown(WPARAM, LPARAM lParam) {
  if (m_dragFlag == 1) PostMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), lParam);
  return Default();
}

LRESULT CBackdropDialog::OnSize(WPARAM, LPARAM) {
  const LRESULT result = Default();
  if (m_backdrop) Invalidate();
  return result;
}

void CBackdropDialog::DrawBackdrop(HDC dc, int width, int height) const {
  if (m_arrangement < 0 || m_arrangement >= 13) return;
  const Arrangement& a = kArrangements[m_arrangement];
  SelectedBitmap source(dc, m_backdrop);
  if (a.horizontal == Span::Stretched) {
    StretchBlt(dc, 0, 0, width, height, source.dc(), 0, 0, m_backdropWidth, m_backdropHeight, SRCCOPY);
  } else {
    ForEachCopy(a.vertical, a.down, height, m_backdropHeight, [&](int y) {
      ForEachCopy(a.horizontal, a.across, width, m_backdropWidth, [&](int x) {
        BitBlt(dc, x, y, m_backdropWidth, m_backdropHeight, source.dc(), 0, 0, SRCCOPY);
      });
    });
  }
}

LRESULT CBackdropDialog::OnEraseBkgnd(WPARAM wParam, LPARAM) {
  const LRESULT result = Default();
  HDC dc = reinterpret_cast<HDC>(wParam);
  if (!m_backdrop || !dc) return result;
  RECT client;
  GetClientRect(&client);
  SelectedBitmap memory(dc, client.right, client.bottom);
  FillSolidRect(memory.dc(), 0, 0, client.right, client.bottom, GetBkColor(dc));
  DrawBackdrop(memory.dc(), client.right, client.bottom);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory.dc(), 0, 0, SRCCOPY);
  OnBackdropPainted(memory.dc());
  return result;
}
