/*
 * Keeps a region as bands of rows from top to bottom, each with sorted, separate column spans, and
 * answers hit tests and set operations from them. SetRectRgn, SetRegionRects and CombineRgn build
 * raw bands and hand them to SetRegionBands, which brings them into that form and recomputes the
 * box. The constructor, OffsetRgn and a plain copy write the fields directly, because their bands
 * have the form already. RegionBandAt searches by halves and RegionKind counts bands, so both
 * depend on it.
 */
#include "platform/gdi/region.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/gdi/rect.h"

namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;

// Sorted, with overlapping and touching spans merged.
Spans Normalised(Spans spans) {
  std::sort(spans.begin(), spans.end());
  Spans out;
  for (const auto& s : spans) {
    if (s.first >= s.second) continue;
    // Needs the sort by start. Touching spans {0,5} and {5,9} become {0,9}; max keeps {0,10} whole
    // when {2,4} lies inside it.
    if (!out.empty() && s.first <= out.back().second) out.back().second = std::max(out.back().second, s.second);
    else out.push_back(s);
  }
  return out;
}

// The columns where `inside(inA, inB)` holds, from two sets of spans.
template <typename Inside>
Spans JoinSpans(const Spans& a, const Spans& b, Inside inside) {
  // A sweep over x: each span end flips the bit of its set, so the spans within one set must not
  // overlap. With a = {0,10}, b = {4,6} and RGN_DIFF, the state runs 1, 3, 1, 0 and leaves {0,4}
  // and {6,10}.
  std::vector<std::pair<LONG, int>> edges;  // x, bit flipped (1 for a, 2 for b)
  for (const auto& s : a) edges.insert(edges.end(), {{s.first, 1}, {s.second, 1}});
  for (const auto& s : b) edges.insert(edges.end(), {{s.first, 2}, {s.second, 2}});
  std::sort(edges.begin(), edges.end());
  Spans out;
  int state = 0;
  bool open = false;
  for (std::size_t i = 0; i < edges.size();) {
    const LONG x = edges[i].first;
    // All flips at one x are taken before the test, so no span of zero width comes out.
    for (; i < edges.size() && edges[i].first == x; ++i) state ^= edges[i].second;
    const bool in = inside((state & 1) != 0, (state & 2) != 0);
    if (in && !open) out.push_back({x, x});
    // The last edge brings the state back to 0, where no mode is inside, so the final span is
    // closed too.
    if (!in && open) out.back().second = x;
    open = in;
  }
  return out;
}

const Spans* SpansAt(const Region& region, LONG row) {
  const RegionBand* band = RegionBandAt(region, row);
  return band ? &band->spans : nullptr;
}

bool Inside(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

}  // namespace

Region::Region(const RECT& r) : GdiObject(GdiKind::Region), rect(r) {
  // An empty rectangle leaves no bands, which is what makes a region a NULLREGION.
  if (!IsRectEmpty(&rect)) bands.push_back(RegionBand{rect.top, rect.bottom, {{rect.left, rect.right}}});
}

int RegionKind(const Region& region) {
  if (region.bands.empty()) return NULLREGION;
  // Relies on merged bands: two stacked bands with equal spans would otherwise count as complex
  // though they form one rectangle.
  return region.bands.size() == 1 && region.bands[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void SetRegionBands(Region& region, std::vector<RegionBand> bands) {
  std::sort(bands.begin(), bands.end(), [](const RegionBand& a, const RegionBand& b) { return a.top < b.top; });
  region.bands.clear();
  region.rect = RECT{};
  for (RegionBand& band : bands) {
    band.spans = Normalised(std::move(band.spans));
    if (band.spans.empty() || band.top >= band.bottom) continue;
    // Merges only when the rows meet and the spans are equal: rows 0-5 and 5-9, both with {0,4},
    // become 0-9. A gap between the rows keeps them apart.
    if (!region.bands.empty() && region.bands.back().bottom == band.top && region.bands.back().spans == band.spans) {
      region.bands.back().bottom = band.bottom;
      continue;
    }
    region.bands.push_back(std::move(band));
  }
  for (const RegionBand& band : region.bands) {
    // The spans are sorted and separate by now, so the first start and the last end are the band's
    // outer columns.
    const RECT box{band.spans.front().first, band.top, band.spans.back().second, band.bottom};
    if (IsRectEmpty(&region.rect)) region.rect = box;
    else UnionRect(&region.rect, &region.rect, &box);
  }
}

// Rows are cut at every rectangle's top and bottom; the rectangles that
// cover a cut give its spans. Banded input (as regions are stored) keeps few
// rectangles active at a time.
void SetRegionRects(Region& region, const std::vector<RECT>& rects) {
  std::vector<RECT> sorted;
  for (RECT r : rects) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (!IsRectEmpty(&r)) sorted.push_back(r);
  }
  std::sort(sorted.begin(), sorted.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  std::vector<LONG> edges;
  for (const RECT& r : sorted) edges.insert(edges.end(), {r.top, r.bottom});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<RegionBand> bands;
  // Points into sorted, which must not change from here on.
  std::vector<const RECT*> active;
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    // Every top and bottom is an edge, so an active rectangle covers its cut fully. {0,0,4,10} and
    // {2,5,8,15} give rows 0-5 with {0,4}, 5-10 with {0,4} and {2,8}, and 10-15 with {2,8};
    // SetRegionBands then joins the middle pair to {0,8}.
    const LONG top = edges[i];
    while (next < sorted.size() && sorted[next].top <= top) active.push_back(&sorted[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](const RECT* r) { return r->bottom <= top; }),
                 active.end());
    RegionBand band{top, edges[i + 1], {}};
    for (const RECT* r : active) band.spans.emplace_back(r->left, r->right);
    if (!band.spans.empty()) bands.push_back(std::move(band));
  }
  SetRegionBands(region, std::move(bands));
}

const RegionBand* RegionBandAt(const Region& region, LONG row) {
  // Finds the first band that ends below the row; the test of its top then rules out gaps. With
  // bands 0-5 and 8-12, row 5 finds the second band, whose top 8 is past it, so the result is
  // null. The pointer holds only until the bands change.
  auto it = std::upper_bound(region.bands.begin(), region.bands.end(), row,
                             [](LONG y, const RegionBand& band) { return y < band.bottom; });
  return it != region.bands.end() && it->top <= row ? &*it : nullptr;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto* rgn = new Region(RECT{});
  // Goes through SetRectRgn because that puts swapped corners in order, which the constructor does
  // not.
  SetRectRgn(rgn, left, top, right, bottom);
  return rgn;
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  if (!rgn) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  SetRegionBands(*rgn, {RegionBand{top, bottom, {{left, right}}}});
  return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  if (!rgn) return ERROR;
  if (rgn->bands.empty()) return NULLREGION;
  OffsetRect(&rgn->rect, dx, dy);
  for (RegionBand& band : rgn->bands) {
    band.top += dy;
    band.bottom += dy;
    // A shift keeps order, gaps and equal neighbours as they were, so the bands need no new pass
    // through SetRegionBands.
    for (auto& s : band.spans) s = {s.first + dx, s.second + dx};
  }
  return RegionKind(*rgn);
}

int GetRgnBox(HRGN rgn, RECT* rect) {
  if (!rgn || !rect) return ERROR;
  *rect = rgn->rect;
  return RegionKind(*rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  if (!rgn) return FALSE;
  const Spans* spans = SpansAt(*rgn, y);
  if (!spans) return FALSE;
  return std::any_of(spans->begin(), spans->end(), [&](const auto& s) { return s.first <= x && x < s.second; });
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  if (!rgn || !rect) return FALSE;
  RECT r = *rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  for (const RegionBand& band : rgn->bands) {
    if (band.bottom <= r.top || band.top >= r.bottom) continue;
    for (const auto& s : band.spans)
      if (s.first < r.right && r.left < s.second) return TRUE;
  }
  return FALSE;
}

// Rows are cut at every band edge of either region; within each cut the
// spans are joined column by column.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  if (!dest || !a || (mode != RGN_COPY && !b) || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    dest->rect = a->rect;
    dest->bands = a->bands;
    return RegionKind(*dest);
  }
  std::vector<LONG> edges;
  for (const Region* r : {a, b})
    for (const RegionBand& band : r->bands) edges.insert(edges.end(), {band.top, band.bottom});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<RegionBand> bands;
  const Spans none;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    // No band edge lies inside a cut, so its top row speaks for all its rows. A row without a band
    // counts as no spans.
    const Spans* sa = SpansAt(*a, edges[i]);
    const Spans* sb = SpansAt(*b, edges[i]);
    Spans joined = JoinSpans(sa ? *sa : none, sb ? *sb : none,
                             [mode](bool inA, bool inB) { return Inside(mode, inA, inB); });
    if (!joined.empty()) bands.push_back(RegionBand{edges[i], edges[i + 1], std::move(joined)});
  }
  // Written only now, so dest may also be a or b. This also rejoins rows that were cut merely at
  // the other region's edges.
  SetRegionBands(*dest, std::move(bands));
  return RegionKind(*dest);
}
