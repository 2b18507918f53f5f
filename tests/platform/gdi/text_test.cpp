/*
 * Tests text measuring and drawing through GDI calls, on in-memory canvases whose pixels are
 * compared or searched for ink. A global test environment starts a Qt application and installs the
 * Qt text engine before the first test, then takes both down after the last. TextCanvas supplies a
 * white surface with a font already selected, and its Ink() turns the drawn pixels into a
 * rectangle to check. The text engine is shared by the whole process, so the test that swaps in a
 * counting engine has to put the real one back.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/gdi/qt_text_engine.h"
#include "tests/platform/gdi/canvas.h"

namespace {

class QtTextEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A platform chosen by the caller is kept. Otherwise offscreen lets the application start on a
    // machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "platform_gdi_text_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
    ASSERT_TRUE(UseQtTextEngine());
  }
  void TearDown() override {
    // The engine goes first, because it draws with Qt fonts and those need the application to be
    // alive.
    SetTextEngine(nullptr);
    delete app_;
  }

 private:
  QGuiApplication* app_ = nullptr;
};

// This runs during static initialisation, before main starts the tests. GoogleTest takes ownership
// of the environment and deletes it.
testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new QtTextEnvironment);

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

LOGFONT Arial(LONG height, LONG weight = FW_NORMAL) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

// A white canvas with an Arial font selected, black text on a transparent
// background.
class TextCanvas : public Canvas {
 public:
  TextCanvas(int w, int h, LONG height = 16) : Canvas(w, h) {
    Fill(kWhite);
    LOGFONT lf = Arial(height);
    font_ = CreateFontIndirect(&lf);
    // The font that was selected before is kept, so the destructor can put it back.
    old_ = SelectObject(dc(), font_);
    SetBkMode(dc(), TRANSPARENT);
  }
  ~TextCanvas() {
    // The order matters: a font must not be deleted while it is still selected into a device
    // context.
    SelectObject(dc(), old_);
    DeleteObject(font_);
  }

  // The smallest rectangle holding every pixel that is not white.
  RECT Ink() const {
    // Starts inside out, so the first inked pixel sets all four edges. A canvas without ink keeps
    // {width, height, 0, 0}, which IsRectEmpty reports as empty.
    RECT r{surface().width, surface().height, 0, 0};
    for (int y = 0; y < surface().height; ++y)
      for (int x = 0; x < surface().width; ++x)
        if (at(x, y) != kWhite) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          // Right and bottom are exclusive: a single inked pixel at (5, 7) gives {5, 7, 6, 8}.
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }

 private:
  HFONT font_;
  HGDIOBJ old_;
};

const char kParagraph[] = "Vantor Plyvex turns Windows Media files into a DVD-Video disc you can play";

}  // namespace

TEST(Fonts, FacesMapToInstalledFonts) {
  EXPECT_EQ(MappedFontFamily("Arial"), "Liberation Sans");
  // Face names match whatever their case, and an unknown face falls back to the sans family.
  EXPECT_EQ(MappedFontFamily("times new roman"), "Liberation Serif");
  EXPECT_EQ(MappedFontFamily("Courier New"), "Liberation Mono");
  EXPECT_EQ(MappedFontFamily("No Such Face Anywhere"), "Liberation Sans");
  // QFontInfo names the font Qt really uses, so this fails where Liberation Sans is not installed
  // and another is substituted.
  EXPECT_EQ(QFontInfo(QFont("Liberation Sans")).family(), "Liberation Sans");
}

TEST(Fonts, NegativeHeightsAreCharacterHeightsPositiveOnesCells) {
  TextCanvas cell(10, 10, 20), character(10, 10, -20);
  TEXTMETRIC a, b;
  ASSERT_TRUE(GetTextMetrics(cell.dc(), &a));
  ASSERT_TRUE(GetTextMetrics(character.dc(), &b));
  EXPECT_NEAR(a.tmHeight, 20, 1);
  EXPECT_GT(b.tmHeight, 20);
  // Internal leading is the part of the cell beyond the character height: a 23 pixel cell for
  // height -20 has a leading of 3.
  EXPECT_EQ(b.tmInternalLeading, b.tmHeight - 20);
  SIZE extent;
  // A length of -1 means the text runs up to its terminating null.
  ASSERT_TRUE(GetTextExtentPoint32(cell.dc(), "Hello", -1, &extent));
  EXPECT_EQ(extent.cy, a.tmHeight);
  EXPECT_GT(extent.cx, 20);
}

// Stored fonts can hold any height; the extremes are drawn at the largest
// size, never overflowing on the way (the sanitizer build sees to that).
TEST(Fonts, ExtremeHeightsAreHeldToTheLargestSize) {
  // The second value is the smallest 32-bit number, whose negation does not fit in 32 bits, so a
  // plain sign flip would overflow.
  for (LONG height : {LONG{0x7FFFFFFF}, LONG{-0x7FFFFFFF - 1}, LONG{kMaxFontHeight} * 4}) {
    SCOPED_TRACE(height);
    TextCanvas c(20, 20, height);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
    EXPECT_GE(tm.tmHeight, kMaxFontHeight * 9 / 10);
    // The upper bound is loose because a negative height sets the character height, and the whole
    // cell comes out taller than that.
    EXPECT_LE(tm.tmHeight, kMaxFontHeight * 2);
    TextOut(c.dc(), 0, 0, "W", 1);
  }
}

// Counts the characters the layout measures, measuring with the real engine.
class CountingEngine : public TextEngine {
 public:
  // The wrapped engine is only borrowed and has to outlive this object.
  explicit CountingEngine(TextEngine& inner) : inner_(inner) {}
  TEXTMETRIC Metrics(const LOGFONT& font) override { return inner_.Metrics(font); }
  int Advance(const LOGFONT& font, std::string_view text) override {
    // Only Advance adds to the count; metrics and drawing pass straight through.
    measured += text.size();
    return inner_.Advance(font, text);
  }
  void Draw(PixelSurface& surface, const RECT& clip, int x, int y, const LOGFONT& font, std::string_view text,
            std::uint32_t pixel, bool antialias) override {
    inner_.Draw(surface, clip, x, y, font, text, pixel, antialias);
  }
  std::size_t measured = 0;

 private:
  TextEngine& inner_;
};

// One long word in a narrow box: the layout measures a few times the text
// (once per line drawn, and no lines below the box), where measuring every
// line's start again would be quadratic.
TEST(DrawText, OneLongWordIsLaidOutInLinearTime) {
  TextEngine* real = GetTextEngine();
  CountingEngine counting(*real);
  SetTextEngine(&counting);
  struct Case {
    std::size_t length;
    RECT box;
    UINT format;
  } cases[] = {
      {20000, {0, 0, 10, 40}, DT_WORDBREAK | DT_EDITCONTROL},
      {20000, {0, 0, 400, 400}, DT_WORDBREAK | DT_EDITCONTROL},
      {20000, {0, 0, 10, 40}, DT_WORDBREAK},
      {5000, {0, 0, 10, 4000}, DT_WORDBREAK | DT_EDITCONTROL},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.box.right);
    TextCanvas c(100, 100);
    // Without a space in it, the word can only be split between letters.
    std::string word(k.length, 'm');
    RECT box = k.box;
    counting.measured = 0;
    const int height = DrawText(c.dc(), word.c_str(), -1, &box, k.format);
    EXPECT_GT(height, 0);
    // For 20000 letters the limit is 800,000 measured characters. At one letter a line, measuring
    // the whole rest for every line would take about 200 million.
    EXPECT_LT(counting.measured, 40 * k.length);
  }
  // The counting engine lives on this test's stack, so it must not stay installed. The loop uses
  // only EXPECT checks, which do not leave the test early, so this line is reached after a failure
  // too.
  SetTextEngine(real);
  // Drawn lines are those of the whole layout, as far as the box goes.
  TextCanvas whole(60, 60), cut(60, 60);
  const std::string text = "one two three four five six seven eight nine ten eleven twelve";
  // Both canvases are 60 pixels high, so lines the tall box allows below that fall off the
  // surface. A line cut by the short box's bottom edge still has to be drawn.
  RECT tall{0, 0, 60, 600}, shortBox{0, 0, 60, 60};
  DrawText(whole.dc(), text.c_str(), -1, &tall, DT_WORDBREAK);
  DrawText(cut.dc(), text.c_str(), -1, &shortBox, DT_WORDBREAK);
  EXPECT_EQ(whole.surface().pixels, cut.surface().pixels);
}

TEST(DrawText, CalculatedRectangleIsTheOneTheTextFills) {
  for (UINT align : {DT_LEFT, DT_CENTER}) {
    SCOPED_TRACE(align);
    TextCanvas wide(400, 200), fitted(400, 200);
    RECT box{10, 10, 160, 190};
    RECT measured = box;
    // DT_CALCRECT rewrites the rectangle it is given, so a copy is passed and box keeps the
    // original width for later checks.
    int height = DrawText(fitted.dc(), kParagraph, -1, &measured, DT_CALCRECT | DT_WORDBREAK | align);
    TEXTMETRIC tm;
    GetTextMetrics(fitted.dc(), &tm);
    EXPECT_EQ(height, measured.bottom - measured.top);
    EXPECT_GT(height, 2 * tm.tmHeight);  // the paragraph wraps onto several lines
    EXPECT_EQ(height % tm.tmHeight, 0);
    EXPECT_LE(measured.right, box.right);
    EXPECT_EQ(measured.left, box.left);
    EXPECT_EQ(fitted.surface().pixels, wide.surface().pixels);  // measuring draws nothing

    // With DT_NOCLIP any ink outside the measured rectangle stays visible, so the bounds below
    // really test the fit.
    DrawText(fitted.dc(), kParagraph, -1, &measured, DT_WORDBREAK | align | DT_NOCLIP);
    RECT ink = fitted.Ink();
    // One pixel of slack at the sides allows for glyph edges that reach slightly past their
    // advance width.
    EXPECT_GE(ink.left, measured.left - 1);
    EXPECT_LE(ink.right, measured.right + 1);
    EXPECT_GE(ink.top, measured.top);
    EXPECT_LE(ink.bottom, measured.bottom);
    EXPECT_GT(ink.bottom, measured.bottom - tm.tmHeight);  // the last line is used
    // Centred text is left out because the measured rectangle may be narrower than the box: 140
    // pixels instead of 150 would move each line's centre 5 pixels left.
    if (align == DT_LEFT) {
      // The same lines as in the rectangle it was measured in.
      DrawText(wide.dc(), kParagraph, -1, &box, DT_WORDBREAK);
      EXPECT_EQ(fitted.surface().pixels, wide.surface().pixels);
    }
  }
}

TEST(DrawText, CentredSingleLineSitsCentredWithinAPixel) {
  for (const char* text : {"H", "HIH", "OK"}) {
    SCOPED_TRACE(text);
    TextCanvas c(121, 41, -18), reference(121, 41, -18);
    RECT box{0, 0, 121, 41};
    DrawText(c.dc(), text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT ink = c.Ink();
    ASSERT_FALSE(IsRectEmpty(&ink));
    // As right is exclusive, ink in columns 55 to 65 gives (55 + 66) / 2 = 60.5, the exact middle
    // of 121 columns.
    double inkCentre = (ink.left + ink.right) / 2.0;
    EXPECT_NEAR(inkCentre, 121 / 2.0, 1.0);
    SIZE extent;
    GetTextExtentPoint32(reference.dc(), text, -1, &extent);
    // Integer division fixes the expected rounding: a 30 by 20 text goes to (45, 10), and DrawText
    // has to match it pixel for pixel.
    TextOut(reference.dc(), (121 - extent.cx) / 2, (41 - extent.cy) / 2, text, -1);
    EXPECT_EQ(c.surface().pixels, reference.surface().pixels);
  }
}

TEST(DrawText, LongWordsBreakOnlyInTheEditControlLook) {
  TextCanvas c(200, 200);
  const char word[] = "Supercalifragilistic";
  SIZE extent;
  GetTextExtentPoint32(c.dc(), word, -1, &extent);
  RECT narrow{0, 0, extent.cx / 3, 100};
  RECT kept = narrow, broken = narrow;
  int keptHeight = DrawText(c.dc(), word, -1, &kept, DT_CALCRECT | DT_WORDBREAK);
  int brokenHeight = DrawText(c.dc(), word, -1, &broken, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
  // An unbroken word widens the calculated rectangle to its full width, past the narrow box that
  // was passed in.
  EXPECT_EQ(kept.right - kept.left, extent.cx);
  EXPECT_EQ(keptHeight, extent.cy);
  // The box is a third of the word's width, rounded down, so the pieces need at least three lines.
  EXPECT_GE(brokenHeight, 3 * extent.cy);
  EXPECT_LE(broken.right, narrow.right);
}

TEST(DrawText, LineEndsTabsAndPrefixes) {
  TextCanvas c(300, 100);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc(), &tm);
  struct Case {
    const char* text;
    UINT format;
    const char* sameWidthAs;  // measured as a plain single line
    int lines;
  } cases[] = {
      {"one\r\ntwo\nthree", 0, "three", 3},
      {"one\r\ntwo", DT_SINGLELINE, "onetwo", 1},
      {"&Save", 0, "Save", 1},
      {"Fish && Chips", 0, "Fish & Chips", 1},
      {"&Save", DT_NOPREFIX, "&Save", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // A fresh rectangle for each case, as DT_CALCRECT overwrites it.
    RECT r{0, 0, 300, 100};
    int h = DrawText(c.dc(), k.text, -1, &r, DT_CALCRECT | k.format);
    SIZE expected;
    // This call takes ampersands literally, so it gives the width of the text as it should look
    // after prefix handling.
    GetTextExtentPoint32(c.dc(), k.sameWidthAs, -1, &expected);
    EXPECT_EQ(h, k.lines * tm.tmHeight);
    if (k.lines == 1) {
      EXPECT_EQ(r.right, expected.cx);
    }
  }
  RECT r{0, 0, 300, 100};
  DrawText(c.dc(), "a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS);
  SIZE b;
  GetTextExtentPoint32(c.dc(), "b", -1, &b);
  // Tab stops lie 8 average character widths apart. With an average of 7, "b" starts at 56,
  // however wide "a" is.
  EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + b.cx);

  // The prefixed character is underlined: a row of ink below the baseline.
  TextCanvas plain(100, 40), prefixed(100, 40);
  RECT box{0, 0, 100, 40};
  DrawText(plain.dc(), "Save", -1, &box, 0);
  DrawText(prefixed.dc(), "&Save", -1, &box, 0);
  // No letter of "Save" goes below the baseline, so lower ink can only be the underline.
  EXPECT_GT(prefixed.Ink().bottom, plain.Ink().bottom);
}

TEST(DrawText, OpaqueBackgroundFillsTheLineAndTransparentLeavesIt) {
  TextCanvas c(200, 40);
  RECT box{0, 0, 200, 40};
  SetBkColor(c.dc(), RGB(0, 0, 255));
  DrawText(c.dc(), "Pale", -1, &box, DT_SINGLELINE);
  // Surface pixels are 0xAARRGGBB, so the blue background would show as 0xFF0000FF. TextCanvas set
  // the transparent mode.
  for (std::uint32_t p : c.surface().pixels) ASSERT_NE(p, 0xFF0000FFu);
  SetBkMode(c.dc(), OPAQUE);
  SetTextColor(c.dc(), RGB(255, 0, 0));
  DrawText(c.dc(), "Pale", -1, &box, DT_SINGLELINE);
  EXPECT_EQ(c.at(0, 0), 0xFF0000FFu);
  // The background covers the text's own cell and not the whole box, so the far corner stays
  // white.
  EXPECT_EQ(c.at(199, 39), kWhite);
}

TEST(DrawText, ClippingAndMonochromeTargets) {
  TextCanvas c(200, 60);
  HRGN rgn = CreateRectRgn(20, 10, 60, 30);
  SelectClipRgn(c.dc(), rgn);
  RECT box{0, 0, 200, 60};
  // DT_NOCLIP lifts only the clipping to the box; the region selected into the device context
  // still holds.
  DrawText(c.dc(), "Clipped words everywhere", -1, &box, DT_NOCLIP);
  ExtTextOut(c.dc(), 0, 20, 0, nullptr, "More clipped words", 18, nullptr);
  RECT ink = c.Ink();
  // Checked first because a blank canvas gives {200, 60, 0, 0}, which would pass all four bounds
  // below.
  ASSERT_FALSE(IsRectEmpty(&ink));
  EXPECT_GE(ink.left, 20);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.right, 60);
  EXPECT_LE(ink.bottom, 30);
  DeleteObject(rgn);

  Canvas mono(100, 30, true);
  mono.Fill(kWhite);
  SetBkMode(mono.dc(), TRANSPARENT);
  TextOut(mono.dc(), 2, 2, "Mono", -1);
  int black = 0;
  for (std::uint32_t p : mono.surface().pixels) {
    // Antialiased edges would leave greys here; a monochrome target may hold pure black and white
    // only.
    ASSERT_TRUE(p == kWhite || p == 0xFF000000u);
    black += p != kWhite;
  }
  EXPECT_GT(black, 20);
}
