// Geometry of a picture: rescaling and the flips and quarter turns that bring
// pictures upright. Each builds its result in a temporary image and moves it
// in whole.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/raster_image.h"

namespace {

LONG Truncate(float v) { return static_cast<LONG>(v); }

// Integer thousandths of a fraction, kept to [0, 1000].
std::int64_t Thousandths(double fraction) {
  // The clamp keeps 1000 minus the result from going negative, so a split pixel never adds a
  // negative share to either cell.
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(fraction * 1000), 0, 1000);
}

// Exact box averaging of a 24-bit picture that shrinks both ways: every source
// pixel is spread over the output cells it covers, in thousandths. The cell
// boundaries advance in double precision (single precision drifts by whole
// pixels across 8,192 columns), and cell indexes are clamped to the output so
// that no rounding can ever reach past a row.
void AreaAverage(const RasterImage& source, RasterImage& target, float xScale, float yScale) {
  // Both scales must be above 1, as Rescale checks: a source pixel then crosses at most one cell
  // boundary each way, which is all the split below provides for.
  const LONG width = source.Width(), height = source.Height();
  const LONG newWidth = target.Width(), newHeight = target.Height();
  // A whole source pixel weighs 1000, so a full cell's sum is the average colour times its area
  // times 1000. With scales 2 and 2.5 the divisor is 5000; five pixels' worth of value 200 add up
  // to 1,000,000, which gives 200 again.
  const std::int64_t area = std::max<std::int64_t>(1, static_cast<std::int64_t>(xScale * yScale * 1000));
  // One spare cell past the last takes the shares written at i + 3 when the last cell itself is
  // split.
  const std::size_t cells = 3 * static_cast<std::size_t>(newWidth) + 3;
  std::vector<std::int64_t> current(cells, 0), next(cells, 0);
  auto emit = [&](LONG outY, LONG k, const std::vector<std::int64_t>& acc) {
    if (outY >= newHeight || k >= newWidth) return;
    BYTE* out = target.Row(outY) + 3 * static_cast<std::size_t>(k);
    for (int c = 0; c < 3; ++c) out[c] = static_cast<BYTE>(acc[3 * k + c] / area);
  };

  // fy and fx hold a cell's end less one, so the first pixel index to reach them is the pixel in
  // which the cell ends, and the difference is the share lying past it. With yScale 2.5, fy is
  // 1.5: rows 0 and 1 count in full, row 2 gives 500 thousandths to each cell, and fy moves on to
  // 4.0.
  double fy = yScale - 1.0;
  LONG outY = 0;
  for (LONG y = 0; y < height; ++y) {
    const BYTE* src = source.Row(y);
    const bool rowBoundary = y >= fy;
    const std::int64_t fracY = rowBoundary ? Thousandths(y - fy) : 0;
    double fx = xScale - 1.0;
    LONG k = 0;
    for (LONG x = 0; x < width; ++x) {
      const BYTE* p = src + 3 * static_cast<std::size_t>(x);
      const LONG cell = std::min(k, newWidth - 1);
      const std::size_t i = 3 * static_cast<std::size_t>(cell);
      if (x < fx) {
        for (int c = 0; c < 3; ++c) {
          if (!rowBoundary) {
            current[i + c] += 1000 * p[c];
          } else {
            current[i + c] += p[c] * (1000 - fracY);
            next[i + c] += p[c] * fracY;
          }
        }
        continue;
      }
      const std::int64_t fracX = Thousandths(x - fx);
      for (int c = 0; c < 3; ++c) {
        if (!rowBoundary) {
          current[i + c] += p[c] * (1000 - fracX);
          current[i + 3 + c] += p[c] * fracX;
        } else {
          // The product of two shares is in millionths; dividing by 1000 brings it back to the
          // thousandths of the other branches.
          current[i + c] += p[c] * (1000 - fracY) * (1000 - fracX) / 1000;
          next[i + c] += p[c] * (1000 - fracX) * fracY / 1000;
          current[i + 3 + c] += p[c] * (1000 - fracY) * fracX / 1000;
          // Assigned, not added: after a swap next still holds the sums of a finished row, and
          // this first write to the cell replaces them. Later pixels of the row then add to it.
          next[i + 3 + c] = p[c] * fracY * fracX / 1000;
        }
      }
      // On a boundary row a cell has its last contribution once its column ends, so it can be
      // written out at once.
      if (rowBoundary && cell == k) emit(outY, k, current);
      ++k;
      fx += xScale;
    }
    if (!rowBoundary) continue;
    // Rounding can leave the last column's boundary just beyond the final pixel; the cell is then
    // still open and is written here.
    if (k < newWidth) emit(outY, k, current);
    std::swap(current, next);
    // Only the first cell needs clearing, because the others are assigned when the cell to their
    // left ends.
    std::fill_n(next.begin(), 3, 0);
    ++outY;
    fy += yScale;
  }
  // The same for rows: if the last boundary was not reached, the sums gathered so far supply the
  // last output row.
  if (outY < newHeight)
    for (LONG k = 0; k < newWidth; ++k) emit(newHeight - 1, k, current);
}

// Takes for each output pixel the one source pixel at its scaled, rounded-down position: halving a
// row of 8 reads columns 0, 2, 4 and 6. Progress and cancel belong to the source, since the target
// is a temporary.
void Nearest(RasterImage& source, RasterImage& target, float xScale, float yScale) {
  for (LONG y = 0; y < target.Height(); ++y) {
    source.info.progress = static_cast<LONG>(100LL * y / target.Height());
    if (source.info.cancel) return;
    LONG sy = Truncate(y * yScale);
    for (LONG x = 0; x < target.Width(); ++x)
      target.SetPixelColorAt(x, y, source.PixelColorAt(Truncate(x * xScale), sy));
  }
}

// Blends the four source pixels around the scaled position by nearness: at fx 2.25, column 2
// counts 0.75 and column 3 counts 0.25. Neighbours are held to the last row and column, so at the
// edge a pixel is blended with itself.
void Bilinear(RasterImage& source, RasterImage& target, float xScale, float yScale) {
  const LONG lastX = source.Width() - 1, lastY = source.Height() - 1;
  for (LONG y = 0; y < target.Height(); ++y) {
    source.info.progress = static_cast<LONG>(100LL * y / target.Height());
    if (source.info.cancel) return;
    float fy = y * yScale;
    LONG y0 = std::min(Truncate(fy), lastY), y1 = std::min(y0 + 1, lastY);
    float dy = fy - y0;
    for (LONG x = 0; x < target.Width(); ++x) {
      float fx = x * xScale;
      LONG x0 = std::min(Truncate(fx), lastX), x1 = std::min(x0 + 1, lastX);
      float dx = fx - x0;
      RGBQUAD c00 = source.PixelColorAt(x0, y0), c01 = source.PixelColorAt(x0, y1);
      RGBQUAD c10 = source.PixelColorAt(x1, y0), c11 = source.PixelColorAt(x1, y1);
      auto mix = [&](BYTE RGBQUAD::*channel) {
        float left = (1 - dy) * (c00.*channel) + dy * (c01.*channel);
        float right = (1 - dy) * (c10.*channel) + dy * (c11.*channel);
        return static_cast<BYTE>(Truncate((1 - dx) * left + dx * right));
      };
      RGBQUAD out{mix(&RGBQUAD::rgbBlue), mix(&RGBQUAD::rgbGreen), mix(&RGBQUAD::rgbRed), 0};
      target.SetPixelColorAt(x, y, out);
    }
  }
}

}  // namespace

// The scales are source pixels per output pixel: 800 wide to 200 gives 4.0. Mode 0 smooths, by
// area averaging where a 24-bit picture shrinks both ways and bilinearly otherwise; other modes
// take the nearest pixel. A failed allocation leaves this picture as it was.
bool RasterImage::Rescale(LONG newWidth, LONG newHeight, int mode) {
  if (newWidth <= 0 || newHeight <= 0 || !dib) return false;
  float xScale = static_cast<float>(Width()) / newWidth;
  float yScale = static_cast<float>(Height()) / newHeight;
  if (newWidth == Width() && newHeight == Height()) return true;

  RasterImage temp(0);
  temp.CopyInfoIfEmpty(*this);
  if (!temp.Allocate(newWidth, newHeight, BitCount(), info.format)) return false;
  temp.SetPaletteFromQuads(PaletteData(), 256);
  if (mode != 0)
    Nearest(*this, temp, xScale, yScale);
  else if (BitCount() == 24 && xScale > 1 && yScale > 1)
    AreaAverage(*this, temp, xScale, yScale);
  else
    Bilinear(*this, temp, xScale, yScale);

  // Alpha is sampled at the rounded-down position in every mode, so it is not blended even where
  // the colours are.
  if (alphaChannel && temp.CreateAlphaChannel())
    for (LONG y = 0; y < newHeight; ++y)
      for (LONG x = 0; x < newWidth; ++x)
        temp.SetAlphaAt(x, y, AlphaAt(Truncate(x * xScale), Truncate(y * yScale)));
  TakeBuffersFrom(temp);
  return true;
}

bool RasterImage::FlipRows() {
  if (!dib) return false;
  RasterImage copy(*this, false, false, true);
  if (!copy.dib) return false;
  // Whole strides are copied, padding included. Alpha is not part of the rows and is turned by its
  // own call.
  for (LONG y = 0; y < Height(); ++y) std::memcpy(copy.Row(y), Row(Height() - 1 - y), info.stride);
  copy.FlipAlphaChannel();
  TakeBuffersFrom(copy);
  return true;
}

bool RasterImage::MirrorColumns() {
  if (!dib) return false;
  RasterImage copy(*this, false, false, true);
  if (!copy.dib) return false;
  const LONG width = Width();
  for (LONG y = 0; y < Height(); ++y) {
    const BYTE* src = Row(y);
    BYTE* dst = copy.Row(y);
    switch (BitCount()) {
      case 8:
        std::reverse_copy(src, src + width, dst);
        break;
      case 24:
        // Three bytes move together so that the channel order inside a pixel survives; reversing
        // single bytes would swap red and blue.
        for (LONG x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + 3 * (width - 1 - x), 3);
        break;
      default:
        for (LONG x = 0; x < width; ++x) copy.SetPixelIndexAt(x, y, PixelIndexAt(width - 1 - x, y));
        break;
    }
  }
  copy.MirrorAlphaChannel();
  TakeBuffersFrom(copy);
  return true;
}

namespace {

// A quarter turn: new(x, y) = old(map(x, y)), pixels and alpha alike.
template <class Map>
bool QuarterTurn(RasterImage& self, RasterImage* target, Map map) {
  if (!self.HasPicture()) return false;
  RasterImage temp(0);
  temp.CopyInfoIfEmpty(self);
  // A quarter turn swaps the sides: 4 by 3 becomes 3 by 4.
  if (!temp.Allocate(self.Height(), self.Width(), self.BitCount(), self.info.format)) return false;
  temp.SetPaletteFromQuads(self.PaletteData(), 256);
  // Paletted pixels move by index, which works for depths below a byte too; without a palette a
  // pixel is taken to be three bytes.
  const bool palette = self.PaletteEntries() != 0;
  for (LONG y = 0; y < temp.Height(); ++y)
    for (LONG x = 0; x < temp.Width(); ++x) {
      auto [ox, oy] = map(x, y);
      if (palette)
        temp.SetPixelIndexAt(x, y, self.PixelIndexAt(ox, oy));
      else
        std::memcpy(temp.Row(y) + 3 * static_cast<std::size_t>(x),
                    self.Row(oy) + 3 * static_cast<std::size_t>(ox), 3);
    }
  if (self.AlphaChannel() && temp.CreateAlphaChannel())
    for (LONG y = 0; y < temp.Height(); ++y)
      for (LONG x = 0; x < temp.Width(); ++x) {
        auto [ox, oy] = map(x, y);
        temp.SetAlphaAt(x, y, self.AlphaAt(ox, oy));
      }
  (target ? *target : self).TakeBuffersFrom(temp);
  return true;
}

}  // namespace

// Row 0 is the bottom row. For a picture 4 wide and 3 high, new(0, 0) comes from old(0, 2), so the
// top left corner lands at the bottom left. With a target given, the result goes there and this
// picture keeps its own buffers.
bool RasterImage::RotateCounterClockwise(RasterImage* target) {
  const LONG height = Height();
  return QuarterTurn(*this, target,
                     [height](LONG x, LONG y) { return std::pair<LONG, LONG>{y, height - 1 - x}; });
}

// In the same 4 by 3 picture new(0, 0) comes from old(3, 0): the bottom right corner lands at the
// bottom left.
bool RasterImage::RotateClockwise(RasterImage* target) {
  const LONG width = Width();
  return QuarterTurn(*this, target,
                     [width](LONG x, LONG y) { return std::pair<LONG, LONG>{width - 1 - y, x}; });
}
