// Painting costs of the drawing layer, each against its limit in the same run:
// - a 720 x 576 24-bit DIB painted 1:1 with StretchDIBits, against copying its
//   bytes (memcpy): at most 20 times as long (the pixels change from 3 to 4 bytes on the way);
// - a small fill on a 4000 x 4000 DIB section (the largest picture a metafile
//   renders to), against the same fill on a plain bitmap: at most 20 times as
//   long, so that a call costs what it draws and not the whole section.
//
//   bench_gdi_paint
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

template <typename F>
double BestSeconds(int rounds, F run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

bool Report(const char* what, double seconds, double limitSeconds, double allowed) {
  double ratio = seconds / limitSeconds;
  std::printf("%-44s %9.3f ms  limit %9.3f ms  ratio %6.2f (allowed %.0f)\n", what, seconds * 1e3,
              limitSeconds * 1e3, ratio, allowed);
  return ratio <= allowed;
}

bool PaintDib() {
  const int w = 720, h = 576;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biBitCount = 24;
  std::vector<BYTE> bits(static_cast<std::size_t>(((w * 3 + 3) & ~3) * h));
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>(i * 7);
  std::vector<BYTE> copy(bits.size());
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  SetStretchBltMode(dc, COLORONCOLOR);
  double paint = BestSeconds(20, [&] {
    StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
  });
  double limit = BestSeconds(20, [&] { std::memcpy(copy.data(), bits.data(), bits.size()); });
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return Report("StretchDIBits 720 x 576 x 24 bits, 1:1", paint, limit, 20);
}

double SmallFills(HBITMAP bitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(RGB(200, 40, 40));
  double seconds = BestSeconds(5, [&] {
    for (int i = 0; i < 200; ++i) {
      RECT r{i * 16, i * 16, i * 16 + 16, i * 16 + 16};
      FillRect(dc, &r, brush);
    }
  });
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteDC(dc);
  return seconds;
}

bool FillSection() {
  const int size = 4000;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = size;
  bmi.bmiHeader.biHeight = size;
  bmi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP plain = CreateBitmap(size, size, 1, 32, nullptr);
  double onSection = SmallFills(section);
  double onPlain = SmallFills(plain);
  DeleteObject(section);
  DeleteObject(plain);
  return Report("200 fills of 16 x 16 on a 4000 x 4000 section", onSection, onPlain, 20);
}

}  // namespace

int main() {
  bool ok = PaintDib();
  ok = FillSection() && ok;
  std::printf(ok ? "within the limits\n" : "OVER A LIMIT\n");
  return ok ? 0 : 1;
}
