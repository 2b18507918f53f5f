// Fonts and text. The glyphs come from a text engine: the one over Qt's font
// engine is in vp_platform_gdi_text (qt_text_engine.h), which the program
// installs at start-up. Without an engine, text calls fail and draw nothing.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/device_context.h"

class TextEngine {
 public:
  virtual ~TextEngine() = default;
  virtual TEXTMETRIC Metrics(const LOGFONT& font) = 0;
  // Width of a run of text.
  virtual int Advance(const LOGFONT& font, std::string_view text) = 0;
  // Draws a run whose character cell starts at (x, y) (surface coordinates),
  // inside the clip.
  virtual void Draw(PixelSurface& surface, const RECT& clip, int x, int y, const LOGFONT& font,
                    std::string_view text, std::uint32_t pixel, bool antialias) = 0;
};

// Installs the engine (null removes it); the caller keeps it alive.
void SetTextEngine(TextEngine* engine);
TextEngine* GetTextEngine();

// Font heights (and widths) past this many pixels either way are drawn at
// it: a glyph that size already covers any page.
constexpr LONG kMaxFontHeight = 8192;

HFONT CreateFontIndirect(const LOGFONT* lf);

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
// A count of -1 takes the text up to its terminating 0.
BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size);
BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
// ETO_OPAQUE fills the rectangle with the background colour first,
// ETO_CLIPPED keeps the text inside it. Character spacing is the font's.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* spacing);
// Formats text into a rectangle: alignment, word breaks, tabs (every 8 average
// characters), '&' prefixes (the next character underlined, "&&" for '&'),
// DT_CALCRECT to measure. Returns the text's height (with DT_VCENTER or
// DT_BOTTOM on a single line: its bottom's offset from the rectangle's top),
// 0 on failure. Drawing clipped to the rectangle lays out only the lines
// that start above its bottom, and the height counts those.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format);
