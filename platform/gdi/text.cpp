/*
 * Measures, lays out and draws text on a device context, leaving glyph widths and shapes to the
 * one installed TextEngine. TextOut goes through ExtTextOut, which draws a single run as it
 * stands. For DrawText, Prepare strips prefixes into a new string, Formatter cuts that string into
 * byte ranges, and the drawing loop places one range per line. Ranges and underline positions are
 * offsets into the prepared string, not the caller's text, so the two must not be mixed.
 */
#include "platform/gdi/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/raster.h"

namespace {

TextEngine* g_engine = nullptr;

constexpr int kTabCharacters = 8;
// Ranges up to this many bytes are measured whole before they are searched.
constexpr std::size_t kMeasuredWhole = 512;

std::string_view TextOf(const char* text, int count) {
  if (!text) return {};
  return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps over the UTF-8 continuation bytes that follow the byte at i: from the start of a
// three-byte character at 4 it returns 7.
std::size_t NextCharacter(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && IsContinuationByte(s[i])) ++i;
  return i;
}

// The text as it is shown: prefixes taken out (their characters remembered),
// tabs kept only when expanded, line ends dropped from single lines.
struct ShownText {
  std::string text;
  std::vector<std::size_t> underlined;
};

ShownText Prepare(std::string_view in, UINT format) {
  ShownText out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    // "A&&B &File" becomes "A&B File" with offset 4 remembered for the underline. A lone '&' at
    // the very end is dropped.
    if (c == '&' && !(format & DT_NOPREFIX)) {
      if (++i >= in.size()) break;
      c = in[i];
      if (c != '&') out.underlined.push_back(out.text.size());
    }
    if (c == '\t' && !(format & DT_EXPANDTABS)) c = ' ';
    if ((c == '\r' || c == '\n') && (format & DT_SINGLELINE)) continue;
    out.text.push_back(c);
  }
  return out;
}

struct Range {
  std::size_t begin;
  std::size_t end;
};

// Lays out one prepared text for one font. Font and text are held by reference and must outlive
// the object; the metrics are fetched once, at construction.
class Formatter {
 public:
  Formatter(TextEngine& engine, const LOGFONT& font, UINT format, const std::string& text)
      : engine_(engine), font_(font), format_(format), text_(text), metrics_(engine.Metrics(font)) {
    // At least 1, because Runs divides by it.
    tabWidth_ = std::max<LONG>(1, metrics_.tmAveCharWidth * kTabCharacters);
  }

  const TEXTMETRIC& metrics() const { return metrics_; }

  // Visits (x offset, run) for the pieces of a line between tabs.
  template <typename Visit>
  int Runs(Range line, Visit visit) const {
    int x = 0;
    std::size_t start = line.begin;
    // The loop goes one past the last character so that the end of the line closes the final run
    // the way a tab does; text_[i] is not read there.
    for (std::size_t i = line.begin; i <= line.end; ++i) {
      if (i < line.end && text_[i] != '\t') continue;
      std::string_view run(text_.data() + start, i - start);
      if (!run.empty()) {
        visit(x, run);
        x += engine_.Advance(font_, run);
      }
      // Moves to the next tab stop, counted from the line's start: with stops 48 apart, x = 50
      // goes to 96, and so does x = 48.
      if (i < line.end) x = (x / tabWidth_ + 1) * tabWidth_;
      start = i + 1;
    }
    return x;
  }

  int Width(Range line) const {
    return Runs(line, [](int, std::string_view) {});
  }

  // The lines of the text, at most `maxLines` of them: what lies past them
  // is never measured.
  std::vector<Range> Lines(int maxWidth, std::size_t maxLines) const {
    // Ends up with at least one range for any maxLines of 1 or more: empty text gives one empty
    // line. DrawText depends on this when it takes the widest line.
    std::vector<Range> lines;
    std::size_t start = 0;
    for (;;) {
      std::size_t end = ParagraphEnd(start);
      BreakParagraph(Range{start, end}, maxWidth, maxLines, lines);
      if (end >= text_.size() || lines.size() >= maxLines) break;
      start = end + ((text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
  }

 private:
  std::size_t ParagraphEnd(std::size_t start) const {
    if (format_ & DT_SINGLELINE) return text_.size();
    std::size_t end = text_.find_first_of("\r\n", start);
    return end == std::string::npos ? text_.size() : end;
  }

  void BreakParagraph(Range p, int maxWidth, std::size_t maxLines, std::vector<Range>& lines) const {
    if (!(format_ & DT_WORDBREAK) || p.begin == p.end) {
      lines.push_back(p);
      return;
    }
    std::size_t pos = p.begin;
    // LineEnd returns a position past pos each time, which is what ends this loop. The spaces at a
    // break belong to no line, so they neither widen the line before nor indent the next.
    while (pos < p.end && lines.size() < maxLines) {
      std::size_t lineEnd = LineEnd(Range{pos, p.end}, maxWidth);
      lines.push_back(Range{pos, lineEnd});
      pos = lineEnd;
      while (pos < p.end && text_[pos] == ' ') ++pos;
    }
  }

  // The end of the longest run of whole words from r.begin that fits; a word
  // that does not fit alone is kept whole, or broken between characters in
  // the edit-control look.
  std::size_t LineEnd(Range r, int maxWidth) const {
    std::size_t lineEnd = r.begin;
    std::size_t i = r.begin;
    while (i < r.end) {
      std::size_t wordStart = i;
      while (wordStart < r.end && text_[wordStart] == ' ') ++wordStart;
      std::size_t wordEnd = wordStart;
      while (wordEnd < r.end && text_[wordEnd] != ' ') ++wordEnd;
      // Measured from the line's start, not word by word, so tabs and spaces between words are
      // counted. With 10-pixel characters and maxWidth 65, "aa bbb cc" fits up to offset 2, then 6
      // (60 pixels); offset 9 needs 90, so the line ends at 6.
      const std::size_t fitting = FittingEnd(Range{r.begin, wordEnd}, maxWidth);
      if (fitting == wordEnd) {
        lineEnd = i = wordEnd;
        continue;
      }
      if (lineEnd != r.begin) break;
      if (!(format_ & DT_EDITCONTROL)) return wordEnd;
      // At least one character goes on every line.
      return std::max(fitting, std::min(NextCharacter(text_, r.begin), wordEnd));
    }
    return lineEnd;
  }

  // The end of the longest start of r, in whole characters, no wider than
  // maxWidth. Starts of doubling length are measured until one is too wide,
  // then the step is halved back: the cost follows what fits, not the length
  // of r, so that one long word cannot make layout quadratic.
  std::size_t FittingEnd(Range r, int maxWidth) const {
    // Lines of ordinary words are measured whole, once per word.
    if (r.end - r.begin <= kMeasuredWhole && Width(r) <= maxWidth) return r.end;
    // fits is the longest start known to fit, tooWide the shortest known not to; r.end + 1 says
    // none has been found. With 10-pixel characters and maxWidth 95, starts of 1, 2, 4 and 8 fit
    // and 16 does not; halving then tries 12, 10 and 9 and settles on 9.
    std::size_t fits = r.begin, tooWide = r.end + 1;
    for (std::size_t step = 1; fits < r.end; step *= 2) {
      const std::size_t probe = CharacterStart(std::min(r.end, r.begin + step));
      if (probe <= fits) continue;
      if (Width(Range{r.begin, probe}) > maxWidth) {
        tooWide = probe;
        break;
      }
      fits = probe;
    }
    while (tooWide <= r.end) {
      const std::size_t probe = CharacterStart(fits + (tooWide - fits) / 2);
      // A probe rounded onto either bound would no longer shrink the gap, and without this the
      // loop would not end.
      if (probe <= fits || probe >= tooWide) break;
      if (Width(Range{r.begin, probe}) > maxWidth) tooWide = probe;
      else fits = probe;
    }
    return fits;
  }

  // The first character boundary at or after i.
  std::size_t CharacterStart(std::size_t i) const {
    while (i < text_.size() && IsContinuationByte(text_[i])) ++i;
    return i;
  }

  TextEngine& engine_;
  const LOGFONT& font_;
  UINT format_;
  const std::string& text_;
  TEXTMETRIC metrics_;
  int tabWidth_;
};

const LOGFONT& FontOf(HDC hdc) { return hdc->font->logfont; }

bool Antialiased(const SurfaceAccess& target, const LOGFONT& font) {
  return !target.mono && font.lfQuality != NONANTIALIASED_QUALITY;
}

void FillOpaque(const SurfaceAccess& target, const RECT& surfaceRect, const RECT& clip, COLORREF color) {
  RECT r = Intersection(surfaceRect, clip);
  if (!IsRectEmpty(&r)) FillSurfaceRect(target, r, TargetPixel(target, color), R2_COPYPEN);
}

}  // namespace

void SetTextEngine(TextEngine* engine) { g_engine = engine; }
TextEngine* GetTextEngine() { return g_engine; }

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  LOGFONT copy = *lf;
  copy.lfFaceName[LF_FACESIZE - 1] = '\0';
  return new Font(copy);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
  if (!hdc || !metrics || !g_engine) return FALSE;
  *metrics = g_engine->Metrics(FontOf(hdc));
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size) {
  if (!hdc || !size || !g_engine) return FALSE;
  const LOGFONT& font = FontOf(hdc);
  std::string_view s = TextOf(text, count);
  size->cx = s.empty() ? 0 : g_engine->Advance(font, s);
  size->cy = g_engine->Metrics(font).tmHeight;
  return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int*) {
  if (!hdc) return FALSE;
  // A count of UINT -1 turns into -1 here and takes the text up to its 0.
  std::string_view s = TextOf(text, static_cast<int>(count));
  SurfaceAccess target(hdc, PixelUse::Write);
  if (!target.usable()) return TRUE;
  const LOGFONT& font = FontOf(hdc);
  int sx = x + target.origin.x, sy = y + target.origin.y;
  bool drawsText = !s.empty() && g_engine;
  RECT cell{sx, sy, sx, sy};
  if (drawsText) cell = RECT{sx, sy, sx + g_engine->Advance(font, s), sy + g_engine->Metrics(font).tmHeight};
  // The access is limited to the rows that the text cell or the filled rectangle covers. Without
  // text the cell is empty, and the rectangle alone decides.
  RECT rows = cell;
  if (rect && (options & ETO_OPAQUE)) {
    RECT r = *rect;
    OffsetRect(&r, target.origin.x, target.origin.y);
    UnionRect(&rows, &cell, &r);
  }
  target.Limit(RECT{target.clip.left, rows.top, target.clip.right, rows.bottom});
  RECT clip = target.clip;
  // The fill comes before ETO_CLIPPED narrows the clip and before any glyph, which it would
  // otherwise paint over.
  if (rect && (options & ETO_OPAQUE)) FillOpaque(target, target.ToClippedSurface(*rect), clip, hdc->bkColor);
  if (rect && (options & ETO_CLIPPED)) clip = target.ToClippedSurface(*rect);
  if (s.empty()) return TRUE;
  if (!drawsText) return FALSE;
  if (hdc->bkMode == OPAQUE) FillOpaque(target, cell, clip, hdc->bkColor);
  if (!IsRectEmpty(&clip))
    g_engine->Draw(*target.surface, clip, sx, sy, font, s, TargetPixel(target, hdc->textColor),
                   Antialiased(target, font));
  return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
  std::string_view s = TextOf(text, count);
  return ExtTextOut(hdc, x, y, 0, nullptr, s.data(), static_cast<UINT>(s.size()), nullptr);
}

int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
  if (!hdc || !rect || !g_engine) return 0;
  const LOGFONT& font = FontOf(hdc);
  ShownText shown = Prepare(TextOf(text, count), format);
  Formatter formatter(*g_engine, font, format, shown.text);
  const int lineHeight = formatter.metrics().tmHeight;
  const int boxWidth = rect->right - rect->left;
  // Drawn lines stop at the box's bottom unless the text may run past it.
  std::size_t maxLines = static_cast<std::size_t>(-1);
  // Rounds up, so a line that starts inside the box is kept: a box 50 high with 16-pixel lines
  // gives (50 + 15) / 16 = 4, the fourth starting at 48. At least one line is laid out even in an
  // empty box, and 64 bits keep the sum from overflowing.
  if (!(format & (DT_CALCRECT | DT_NOCLIP)) && lineHeight > 0)
    maxLines = static_cast<std::size_t>(
        std::max<std::int64_t>(1, (std::int64_t{rect->bottom} - rect->top + lineHeight - 1) / lineHeight));
  std::vector<Range> lines = formatter.Lines(boxWidth, maxLines);
  std::vector<int> widths;
  for (const Range& line : lines) widths.push_back(formatter.Width(line));
  const int textHeight = lineHeight * static_cast<int>(lines.size());

  int top = rect->top;
  bool single = format & DT_SINGLELINE;
  if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  if (single && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;
  // For a box from 10 to 50 and a 16-pixel line, DT_VCENTER gives top = 10 + 24 / 2 = 22 and a
  // result of 12 + 16 = 28. With both flags set DT_BOTTOM wins, being applied last.
  int result = single && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + textHeight : textHeight;

  if (format & DT_CALCRECT) {
    rect->right = rect->left + *std::max_element(widths.begin(), widths.end());
    rect->bottom = rect->top + textHeight;
    return result;
  }

  SurfaceAccess target(hdc, PixelUse::Write);
  if (!target.usable()) return result;
  target.Limit(RECT{target.clip.left, top + target.origin.y, target.clip.right, top + target.origin.y + textHeight});
  RECT clip = (format & DT_NOCLIP) ? target.clip : target.ToClippedSurface(*rect);
  std::uint32_t pixel = TargetPixel(target, hdc->textColor);
  bool antialias = Antialiased(target, font);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int y = top + static_cast<int>(i) * lineHeight;
    // The edit-control look leaves out a last line that would be cut at the bottom, but the first
    // is drawn however small the box. The returned height still counts lines left out here.
    if ((format & DT_EDITCONTROL) && i > 0 && y + lineHeight > rect->bottom) break;
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (boxWidth - widths[i]) / 2;
    else if (format & DT_RIGHT) x = rect->right - widths[i];
    int sx = x + target.origin.x, sy = y + target.origin.y;
    if (hdc->bkMode == OPAQUE)
      FillOpaque(target, RECT{sx, sy, sx + widths[i], sy + lineHeight}, clip, hdc->bkColor);
    if (IsRectEmpty(&clip)) continue;
    formatter.Runs(lines[i], [&](int dx, std::string_view run) {
      g_engine->Draw(*target.surface, clip, sx + dx, sy, font, run, pixel, antialias);
    });
    // The underline's span is the difference of two widths measured from the line's start, so tabs
    // before it are counted. Offsets outside this range belong to other lines or to spaces dropped
    // at a break.
    for (std::size_t u : shown.underlined) {
      if (u < lines[i].begin || u >= lines[i].end) continue;
      std::size_t next = NextCharacter(shown.text, u);
      int from = formatter.Width(Range{lines[i].begin, u});
      int to = formatter.Width(Range{lines[i].begin, next});
      int uy = sy + formatter.metrics().tmAscent + 1;
      FillOpaque(target, RECT{sx + from, uy, sx + to, uy + 1}, clip, hdc->textColor);
    }
  }
  return result;
}
