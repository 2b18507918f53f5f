/*
 * Carries out all blits through StretchSurface, which takes an optional source picture and a
 * raster operation. BitBlt and StretchBlt reach it by way of StretchFromContext, which turns a
 * source context into a BlitSource in surface coordinates; PatBlt calls it without a source.
 * StretchSurface removes negative extents, clips the target and then takes one of two paths. A
 * plain copy of equal size and format goes row by row, and the rest goes pixel by pixel, through
 * precomputed spans, SourceReader and Combine, to ApplyRop3.
 */
#include "platform/gdi/blit.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/raster.h"

namespace {

// The source pixels that make up each target pixel along one axis.
struct Span {
  int first;
  int last;  // exclusive
};

// Shrinking 8 source pixels to 3 gives the spans 0-2, 2-5 and 5-8, which leave no gap and do not
// overlap. Mirroring hands the same spans out in reverse order. Both lengths must already be
// positive.
std::vector<Span> AxisSpans(int targetLength, int sourceStart, int sourceLength, bool mirrored) {
  std::vector<Span> spans(targetLength);
  for (int i = 0; i < targetLength; ++i) {
    int k = mirrored ? targetLength - 1 - i : i;
    // The product is formed in 64 bits because two large int lengths could overflow.
    int first = static_cast<int>(std::int64_t{k} * sourceLength / targetLength);
    int last = static_cast<int>(std::int64_t{k + 1} * sourceLength / targetLength);
    // When enlarging, a span can come out empty, so it is widened to one pixel. From 2 pixels to
    // 4, the first target pixel gets 0-0, which becomes 0-1. Combine relies on this, as it divides
    // by the pixel count.
    if (last <= first) last = first + 1;
    spans[i] = Span{sourceStart + first, sourceStart + last};
  }
  return spans;
}

// Normalises a negative extent; returns whether the axis is mirrored.
bool Normalise(int& start, int& length) {
  if (length >= 0) return false;
  start += length;
  length = -length;
  return true;
}

// Reads source pixels already converted to the target's format. The target's text and background
// colours are converted once, in the constructor. It keeps a reference to the BlitSource, which
// must outlive it, and At checks no bounds.
class SourceReader {
 public:
  SourceReader(const BlitSource& source, const SurfaceAccess& target, HDC dest)
      : source_(source), targetMono_(target.mono) {
    toText_ = TargetPixel(target, dest->textColor);
    toBackground_ = TargetPixel(target, dest->bkColor);
    key_ = PixelOf(source.bkColor);
  }

  std::uint32_t At(int x, int y) const {
    std::uint32_t p = source_.surface->row(y)[x];
    if (source_.monochrome && !targetMono_) return (p & 0xFFFFFF) ? toBackground_ : toText_;
    if (!source_.monochrome && targetMono_) {
      if (!source_.keyOnBackground) return MonoPixel(p);
      // The top byte is forced to 0xFF before comparing, so whatever a source pixel holds there
      // cannot spoil a colour match.
      return (p | 0xFF000000u) == key_ ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return p;
  }

 private:
  const BlitSource& source_;
  bool targetMono_;
  std::uint32_t toText_, toBackground_, key_;
};

// Reduces a block of source pixels to one. BLACKONWHITE ANDs them, so dark pixels survive;
// WHITEONBLACK ORs them, so bright ones do; otherwise each channel is averaged. Conversion comes
// first, so monochrome pixels enter with the target's colours.
std::uint32_t Combine(const SourceReader& reader, const Span& xs, const Span& ys, int mode) {
  if (mode == COLORONCOLOR || (xs.last - xs.first == 1 && ys.last - ys.first == 1))
    return reader.At(xs.first, ys.first);
  std::uint32_t andAll = 0xFFFFFFFFu, orAll = 0xFF000000u;
  std::uint64_t r = 0, g = 0, b = 0, n = 0;
  for (int y = ys.first; y < ys.last; ++y) {
    for (int x = xs.first; x < xs.last; ++x) {
      std::uint32_t p = reader.At(x, y);
      andAll &= p;
      orAll |= p;
      r += (p >> 16) & 0xFF;
      g += (p >> 8) & 0xFF;
      b += p & 0xFF;
      ++n;
    }
  }
  if (mode == BLACKONWHITE) return andAll;
  if (mode == WHITEONBLACK) return orAll;
  // Adding n / 2 rounds to nearest: the channel values 10 and 11 sum to 21, and (21 + 1) / 2 gives
  // 11.
  return 0xFF000000u | static_cast<std::uint32_t>(((r + n / 2) / n) << 16) |
         static_cast<std::uint32_t>(((g + n / 2) / n) << 8) | static_cast<std::uint32_t>((b + n / 2) / n);
}

bool SpanInside(const Span& s, int length) { return s.first >= 0 && s.last <= length; }

// A 1:1 copy: target pixel (x, y) takes source pixel (x + dx, y + dy) where
// that lies inside the source.
void CopyRows(const SurfaceAccess& target, const RECT& area, const PixelSurface& source, int dx, int dy) {
  // The source's rectangle is shifted into target coordinates. With width 10 and dx 4 it covers x
  // from -4 to 5, and target pixels outside it keep their content.
  RECT inside = Intersection(area, RECT{-dx, -dy, source.width - dx, source.height - dy});
  for (int y = inside.top; y < inside.bottom; ++y)
    std::copy_n(source.row(y + dy) + inside.left + dx, inside.right - inside.left, target.at(inside.left, y));
}

}  // namespace

BOOL StretchSurface(HDC dest, int x, int y, int width, int height, const BlitSource* source,
                    int xSource, int ySource, int sourceWidth, int sourceHeight, DWORD rop) {
  if (!dest || (RopUsesSource(rop) && (!source || !source->surface))) return FALSE;
  if (!RopUsesSource(rop)) source = nullptr;
  bool mirrorX = Normalise(x, width), mirrorY = Normalise(y, height);
  if (source) {
    // Mirroring on both sides cancels out. BitBlt depends on this: it passes its width and height
    // for the source too, so a negative extent still gives an unmirrored copy.
    mirrorX ^= Normalise(xSource, sourceWidth);
    mirrorY ^= Normalise(ySource, sourceHeight);
    if (sourceWidth == 0 || sourceHeight == 0) return TRUE;
  }
  if (width == 0 || height == 0) return TRUE;
  if (RopUsesPattern(rop) && (!dest->brush || dest->brush->style == BS_NULL)) return TRUE;

  SurfaceAccess target(dest, PixelUse::Write);
  if (!target.usable()) return TRUE;
  RECT area = target.ToClippedSurface(RECT{x, y, x + width, y + height});
  if (IsRectEmpty(&area)) return TRUE;
  target.Limit(area);

  // A source on the target's own surface is read from a copy.
  BlitSource copy;
  // Both objects are declared outside the if because source points at them until the end of the
  // function. Without the copy, pixels written early would be read again as source where the areas
  // overlap.
  PixelSurface snapshot;
  if (source && source->surface == target.surface) {
    snapshot = *source->surface;
    copy = *source;
    copy.surface = &snapshot;
    source = &copy;
  }
  std::uint32_t pattern = dest->brush ? TargetPixel(target, dest->brush->color) : 0;
  // The surface position of the unclipped target corner. Spans are indexed from here and not from
  // the clipped area: with ox 15 and clipping from 20, the first pixel drawn uses columns[5].
  int ox = x + target.origin.x, oy = y + target.origin.y;
  if (source && rop == SRCCOPY && width == sourceWidth && height == sourceHeight && !mirrorX && !mirrorY &&
      source->monochrome == target.mono) {
    CopyRows(target, area, *source->surface, xSource - ox, ySource - oy);
    return TRUE;
  }
  std::vector<Span> columns, rows;
  std::optional<SourceReader> reader;
  if (source) {
    columns = AxisSpans(width, xSource, sourceWidth, mirrorX);
    rows = AxisSpans(height, ySource, sourceHeight, mirrorY);
    reader.emplace(*source, target, dest);
  }
  for (int sy = area.top; sy < area.bottom; ++sy) {
    std::uint32_t* row = target.at(0, sy);
    for (int sx = area.left; sx < area.right; ++sx) {
      std::uint32_t s = 0;
      if (source) {
        const Span& cs = columns[sx - ox];
        const Span& rs = rows[sy - oy];
        // A target pixel whose span lies even partly outside the source is left unchanged. This
        // check is also what keeps SourceReader::At within the surface.
        if (!SpanInside(cs, source->surface->width) || !SpanInside(rs, source->surface->height)) continue;
        s = Combine(*reader, cs, rs, dest->stretchMode);
        if (rop == SRCCOPY) {
          row[sx] = s;
          continue;
        }
      }
      row[sx] = ApplyRop3(rop, pattern, s, row[sx]);
    }
  }
  return TRUE;
}

namespace {

BOOL StretchFromContext(HDC dest, int x, int y, int width, int height, HDC source, int xs, int ys,
                        int ws, int hs, DWORD rop) {
  if (!RopUsesSource(rop)) return StretchSurface(dest, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
  if (!source) return FALSE;
  SurfaceAccess from(source, PixelUse::Read);
  if (!from.surface) return FALSE;
  // The read rectangle is put in order only for Limit. The signed extents go on to StretchSurface,
  // which needs their signs to decide on mirroring.
  RECT read{xs, ys, xs + ws, ys + hs};
  if (read.left > read.right) std::swap(read.left, read.right);
  if (read.top > read.bottom) std::swap(read.top, read.bottom);
  OffsetRect(&read, from.origin.x, from.origin.y);
  from.Limit(read);
  BlitSource blit;
  blit.surface = from.surface;
  blit.monochrome = from.mono;
  blit.bkColor = source->bkColor;
  return StretchSurface(dest, x, y, width, height, &blit, xs + from.origin.x, ys + from.origin.y, ws, hs,
                        rop);
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource,
            DWORD rop) {
  return StretchFromContext(dest, x, y, width, height, source, xSource, ySource, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource,
                int sourceWidth, int sourceHeight, DWORD rop) {
  return StretchFromContext(dest, x, y, width, height, source, xSource, ySource, sourceWidth,
                            sourceHeight, rop);
}

BOOL PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop) {
  // An operation that needs a source is refused, as there is none to read from.
  if (RopUsesSource(rop)) return FALSE;
  return StretchSurface(dest, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}
