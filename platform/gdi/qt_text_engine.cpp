/*
 * Measures and draws text for LOGFONT requests with Qt fonts, painting straight into a surface's
 * pixels. Each request goes through Load, which builds the font and its metrics once and keeps
 * them for later calls, so measuring and drawing agree on the same font. MakeFont picks the family
 * through MappedFontFamily and converts the requested height to a pixel size. UseQtTextEngine has
 * to succeed before any of this is used, because Qt fonts need a running GUI application.
 */
#include "platform/gdi/qt_text_engine.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace {

constexpr const char* kFallbackFamily = "Liberation Sans";
constexpr int kDefaultCellHeight = 16;

struct FaceMapping {
  const char* face;
  const char* family;
};

// Searched before the installed fonts, so a face listed here is replaced even where the real one
// is installed.
constexpr FaceMapping kFaceMappings[] = {
    {"Arial", "Liberation Sans"},           {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},   {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},  {"Microsoft Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},          {"Verdana", "Liberation Sans"},
    {"System", "Liberation Sans"},          {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},          {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},         {"Lucida Console", "Liberation Mono"},
};

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

struct LoadedFont {
  QFont font;
  std::unique_ptr<QFontMetrics> metrics;
};

class QtTextEngine final : public TextEngine {
 public:
  TEXTMETRIC Metrics(const LOGFONT& lf) override {
    const LoadedFont& f = Load(lf);
    TEXTMETRIC tm;
    tm.tmAscent = f.metrics->ascent();
    tm.tmDescent = f.metrics->descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The part of the cell beyond the character size: an ascent and descent totalling 23 at pixel
    // size 20 leave 3. MakeFont always sets a pixel size, so pixelSize() is valid here.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - f.font.pixelSize());
    tm.tmExternalLeading = std::max(0, f.metrics->leading());
    tm.tmAveCharWidth = f.metrics->averageCharWidth();
    tm.tmMaxCharWidth = f.metrics->maxWidth();
    tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    return tm;
  }

  int Advance(const LOGFONT& lf, std::string_view text) override {
    return Load(lf).metrics->horizontalAdvance(Utf8(text));
  }

  void Draw(PixelSurface& surface, const RECT& clip, int x, int y, const LOGFONT& lf,
            std::string_view text, std::uint32_t pixel, bool antialias) override {
    const LoadedFont& f = Load(lf);
    // The image wraps the surface's memory without copying it, so what is painted lands in the
    // surface directly. The pixels must not be reallocated while the painter lives.
    QImage image(reinterpret_cast<uchar*>(surface.pixels.data()), surface.width, surface.height,
                 surface.width * 4, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setClipRect(QRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
    // Works on a copy, since the cached font serves both smooth and plain drawing and must not
    // keep one call's style.
    QFont font = f.font;
    font.setStyleStrategy(antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    painter.setPen(QColor::fromRgb(pixel));
    // The caller's y is the top of the cell, while Qt draws from the baseline, hence the added
    // ascent.
    painter.drawText(QPoint(x, y + f.metrics->ascent()), Utf8(text));
  }

 private:
  const LoadedFont& Load(const LOGFONT& lf) {
    // The raw bytes of the structure are the key, so requests differing in any byte, even after
    // the end of the face name, get entries of their own.
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    // References into a std::map survive later insertions, so a returned font stays valid as the
    // cache grows.
    LoadedFont& f = fonts_[key];
    f.font = MakeFont(lf);
    f.metrics = std::make_unique<QFontMetrics>(f.font);
    return f;
  }

  static QFont MakeFont(const LOGFONT& lf) {
    // One byte longer than the field, so a name that fills it completely still ends in a zero.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    QFont font(QString::fromStdString(MappedFontFamily(face)));
    // A weight of 0 asks for the default; others are held to the 1 to 1000 that Qt accepts.
    font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(lf.lfWeight ? lf.lfWeight : FW_NORMAL, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    // A negative height is the character height, a positive one the whole
    // cell (ascent and descent).
    // Any stored height is taken in 64 bits and held to the largest size.
    const std::int64_t height = std::clamp<std::int64_t>(lf.lfHeight ? lf.lfHeight : kDefaultCellHeight,
                                                         -kMaxFontHeight, kMaxFontHeight);
    if (height < 0) {
      font.setPixelSize(static_cast<int>(-height));
      return font;
    }
    constexpr int kReference = 1000;
    // Measures the face at a large reference size to find its ratio of cell to character height.
    // If ascent and descent total 1150 at 1000, a requested cell of 23 gives 23 * 1000 / 1150 = 20
    // pixels.
    font.setPixelSize(kReference);
    QFontMetricsF reference(font);
    const double cell = reference.ascent() + reference.descent();
    const double size = cell > 0 ? double(height) * kReference / cell : double(height);
    // Held to at least 1, because Qt refuses a pixel size of 0.
    font.setPixelSize(static_cast<int>(std::clamp<double>(std::lround(size), 1, kMaxFontHeight)));
    return font;
  }

  std::map<std::string, LoadedFont> fonts_;
};

}  // namespace

// Both lookups ignore case. A null or empty name matches nothing and gets the fallback; an
// installed face is returned in the caller's spelling.
std::string MappedFontFamily(const char* face) {
  std::string_view name = face ? face : "";
  for (const FaceMapping& m : kFaceMappings) {
    if (QString::fromUtf8(m.face).compare(Utf8(name), Qt::CaseInsensitive) == 0) return m.family;
  }
  if (!name.empty() && QFontDatabase::families().contains(Utf8(name), Qt::CaseInsensitive))
    return std::string(name);
  return kFallbackFamily;
}

bool UseQtTextEngine() {
  // The cast also gives null for a plain QCoreApplication, which cannot handle fonts.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // Kept to the end of the process: its fonts must not outlive Qt's own.
  static QtTextEngine* const engine = new QtTextEngine;
  // A repeated call installs the same engine again, with its cached fonts.
  SetTextEngine(engine);
  return true;
}
