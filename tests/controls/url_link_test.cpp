/*
 * Creates a dialog of six links and checks their text, fitted size, colours, underline, clicks and
 * tips through messages, simulated mouse events and painted pixels. During its data exchange the
 * dialog gives each static a known font and notes its rectangle, then attaches the link, so tests
 * can compare the fitted place with the original one. The fixture sets two URLs before creating
 * the dialog and then moves the mouse away, so tests begin with the links at rest. Click tests put
 * a spawn recorder and a message box responder in place first and read afterwards what reached
 * them.
 */
#include "controls/url_link.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_responder.h"

namespace {

enum : int { kHome = 200, kCentred, kRight, kCentreImage, kEmpty, kOwnText };

constexpr COLORREF kLink = RGB(0, 0, 238), kVisited = RGB(85, 26, 139), kHover = RGB(255, 0, 0);

// The texts choose the cases: kEmpty has none, so its link must show the URL, while kOwnText's
// text is a URL and must serve as one. The first four rows differ in alignment, and their boxes
// are wider than their text so that fitting has something to cut away.
const DialogTemplate kTemplate{
    403, "Links", 0, 0, 220, 120, WS_POPUP | WS_CAPTION | WS_SYSMENU, "Tahoma", 8,
    {{kHome, WindowKind::Static, "Home page", 4, 4, 120, 12, WS_VISIBLE},
     {kCentred, WindowKind::Static, "Centred", 4, 20, 120, 12, WS_VISIBLE | SS_CENTER},
     {kRight, WindowKind::Static, "Right", 4, 36, 120, 12, WS_VISIBLE | SS_RIGHT},
     {kCentreImage, WindowKind::Static, "Middle", 4, 52, 120, 30, WS_VISIBLE | SS_CENTERIMAGE},
     {kEmpty, WindowKind::Static, "", 4, 86, 200, 12, WS_VISIBLE},
     {kOwnText, WindowKind::Static, "https://example.org/text", 4, 100, 200, 12, WS_VISIBLE}}};

// Shared by the dialog's statics and UnderlinedExtent; the fitted sizes can be compared only while
// both use the same font. A negative height counts the characters without the internal leading.
constexpr int kLinkFontHeight = -13;

class LinksDialog : public Dialog {
 public:
  LinksDialog() : Dialog(kTemplate) {}
  CUrlLink home, centred, right, centreImage, empty, ownText;
  std::vector<RECT> before;  // the statics' rectangles as the template made them

 protected:
  void DoDataExchange(DataExchange* dx) override {
    // The order here is the order of the rectangles in before, and the fitting test picks its rows
    // by index 0 to 3.
    const std::pair<int, CUrlLink*> links[] = {{kHome, &home},   {kCentred, &centred}, {kRight, &right},
                                               {kCentreImage, &centreImage}, {kEmpty, &empty},
                                               {kOwnText, &ownText}};
    for (auto [id, link] : links) {
      Window* item = GetDlgItem(id);
      if (!item) continue;
      // Only before the link has its window: a later exchange would append rectangles that are
      // already fitted.
      if (!link->GetSafeHwnd()) {
        // The font goes in before DDX_Control, so that the link is fitted to text in this font.
        item->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(SharpFont(kLinkFontHeight)), FALSE);
        RECT r;
        item->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates; client coordinates match what RectInParent
        // returns and don't depend on where the dialog stands.
        ScreenToClient(&r);
        before.push_back(r);
      }
      DDX_Control(dx, id, *link);
    }
  }
};

RECT RectInParent(Window& w) {
  RECT r;
  w.GetWindowRect(&r);
  w.GetParent()->ScreenToClient(&r);
  return r;
}

// Measures with the underline on even for links that rest without one, since that is the size the
// links are expected to be fitted to.
SIZE UnderlinedExtent(const std::string& text) {
  LOGFONT lf;
  GetObject(SharpFont(kLinkFontHeight), sizeof(lf), &lf);
  lf.lfUnderline = 1;
  HFONT font = CreateFontIndirect(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  SIZE extent;
  GetTextExtentPoint32(dc, text.c_str(), -1, &extent);
  // The context goes first, because a font still selected into one can't be deleted.
  DeleteDC(dc);
  DeleteObject(font);
  return extent;
}

// Asks the window for its current font, so the answer follows the link as it changes fonts between
// rest and hover.
bool Underlined(Window& w) {
  LOGFONT lf;
  GetObject(reinterpret_cast<HGDIOBJ>(w.SendMessage(WM_GETFONT)), sizeof(lf), &lf);
  return lf.lfUnderline != 0;
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    // No registered HTML handler unless a test writes one.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Set before Create attaches the links: home keeps the text it has, while empty takes its URL
    // as text.
    dialog.home.SetLinkUrl("https://example.org/home");
    dialog.empty.SetLinkUrl("https://example.org/empty");
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    QApplication::setActiveWindow(dialog.Widget());
    MoveMouseAway(dialog);
  }

  // Each test runs in a process of its own, several at once: a folder of its own too.
  TempFolder configFolder;
  // Initialised from configFolder, so it has to stay declared after it.
  const std::filesystem::path& config = configFolder.path();
  LinksDialog dialog;
};

}  // namespace

TEST_F(Links, TheUrlAndTheTextStandInForEachOther) {
  EXPECT_EQ(dialog.empty.GetWindowText(), "https://example.org/empty");
  EXPECT_EQ(dialog.ownText.GetLinkUrl(), "https://example.org/text");
  EXPECT_EQ(dialog.home.GetWindowText(), "Home page");
  // The template doesn't give this style, so the link adds it; without it a static sends its
  // parent no click notifications.
  EXPECT_TRUE(dialog.home.GetStyle() & SS_NOTIFY);
}

TEST_F(Links, FittingKeepsTheEdgeOrCentreOfTheAlignment) {
  struct Row {
    CUrlLink* link;
    int index;  // in the dialog's list of template rectangles
    const char* what;
  };
  const Row rows[] = {{&dialog.home, 0, "left"},
                      {&dialog.centred, 1, "centred"},
                      {&dialog.right, 2, "right"},
                      {&dialog.centreImage, 3, "centred image"}};
  for (const Row& row : rows) {
    const RECT was = dialog.before[static_cast<std::size_t>(row.index)];
    const RECT now = RectInParent(*row.link);
    const SIZE text = UnderlinedExtent(row.link->GetWindowText());
    const DWORD style = row.link->GetStyle();
    SCOPED_TRACE(row.what);
    EXPECT_NEAR(now.right - now.left, text.cx, 1);
    EXPECT_NEAR(now.bottom - now.top, text.cy, 1);
    // The sums are twice the centre, which avoids halving. A box from 4 to 124 has the sum 128;
    // text 51 wide placed at 38 to 89 has 127, hence the tolerance of 1.
    if (style & SS_CENTER) {
      EXPECT_NEAR(now.left + now.right, was.left + was.right, 1);
    } else if (style & SS_RIGHT) {
      EXPECT_EQ(now.right, was.right);
    } else {
      EXPECT_EQ(now.left, was.left);
    }
    if (style & SS_CENTERIMAGE) {
      EXPECT_NEAR(now.top + now.bottom, was.top + was.bottom, 1);
    } else {
      EXPECT_EQ(now.top, was.top);
    }
  }
}

TEST_F(Links, HoverTurnsTheLinkRedAndUnderlinedUntilShortlyAfterTheMouseLeaves) {
  CUrlLink& link = dialog.home;
  EXPECT_GT(CountColor(PaintedSurface(link), kLink), 0);
  EXPECT_FALSE(Underlined(link));
  MoveMouseTo(link, {3, 3});
  ASSERT_TRUE(link.IsHovered());
  EXPECT_GT(CountColor(PaintedSurface(link), kHover), 0);
  EXPECT_TRUE(Underlined(link));
  MoveMouseAway(dialog);
  // The hover ends a little after the mouse has left, so the test polls for up to 200 ms before it
  // looks at colour and font.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !link.IsHovered(); }, 200));
  EXPECT_EQ(CountColor(PaintedSurface(link), kHover), 0);
  EXPECT_GT(CountColor(PaintedSurface(link), kLink), 0);
  EXPECT_FALSE(Underlined(link));
}

TEST_F(Links, TheUnderlineModesHoldThroughAHover) {
  struct Row {
    int mode;
    bool atRest, hovered;
  };
  // Mode 1 underlines at rest and under the mouse, 0 in neither state, and -1 only under the
  // mouse. One link takes all three in turn, so changing the mode must also refresh its font.
  for (const Row& row : {Row{1, true, true}, Row{0, false, false}, Row{-1, false, true}}) {
    CUrlLink& link = dialog.centred;
    link.SetUnderlineMode(row.mode);
    EXPECT_EQ(Underlined(link), row.atRest) << row.mode;
    MoveMouseTo(link, {3, 3});
    EXPECT_EQ(Underlined(link), row.hovered) << row.mode;
    MoveMouseAway(dialog);
    // Stops the test on failure, since the next row needs a link at rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.IsHovered(); }, 200));
    EXPECT_EQ(Underlined(link), row.atRest) << row.mode;
  }
}

TEST_F(Links, AClickStartsTheDesktopHandlerAndMarksTheLinkVisited) {
  SpawnRecorder spawner;
  TestResponder responder;
  CUrlLink& link = dialog.home;
  QTest::mouseClick(link.Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_EQ(spawner.calls.size(), 1u);
  // The URL arrives as one whole argument after the program's name.
  EXPECT_EQ(spawner.calls[0], (std::vector<std::string>{"xdg-open", "https://example.org/home"}));
  EXPECT_TRUE(link.IsVisited());
  EXPECT_GT(CountColor(PaintedSurface(link), kVisited), 0);
  EXPECT_TRUE(responder.Boxes().empty());
}

TEST_F(Links, AFailedOpenClearsVisitedAndShowsTheReason) {
  CUrlLink& link = dialog.home;
  // Marked beforehand, so that the failed open has something to clear.
  link.MarkVisited(TRUE);
  SpawnRecorder spawner(ENOENT);
  TestResponder responder;
  QTest::mouseClick(link.Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(link.IsVisited());
  EXPECT_GT(CountColor(PaintedSurface(link), kLink), 0);
  ASSERT_EQ(responder.Boxes().size(), 1u);
  EXPECT_EQ(responder.Boxes()[0].text, "Unable to open hyperlink:\n\nThe specified file was not found.");
  // The mask keeps only the icon bits of the box type, leaving out its buttons.
  EXPECT_EQ(responder.Boxes()[0].type & 0xF0, MB_ICONEXCLAMATION);
}

TEST_F(Links, RefusedUrlsNeverReachTheSpawner) {
  for (const char* url : {"javascript:alert(1)", "http://example.org/a;rm -rf ~", "ftp://example.org/",
                          "file:///tmp/$(id)"}) {
    // Made anew for each URL, so that the counts below start from zero.
    SpawnRecorder spawner;
    TestResponder responder;
    dialog.home.SetLinkUrl(url);
    QTest::mouseClick(dialog.home.Widget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(spawner.calls.empty()) << url;
    ASSERT_EQ(responder.Boxes().size(), 1u) << url;
    EXPECT_EQ(responder.Boxes()[0].text, CUrlLink::OpenErrorText(31)) << url;
  }
}

// Codes without a text of their own, here 4 and -7, are put into the message as numbers. The
// trailing space after code 26 belongs to the expected text.
TEST(OpenErrorText, GivesTheReasonForEachCode) {
  const std::string heading = "Unable to open hyperlink:\n\n";
  const std::pair<int, const char*> rows[] = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred. "},
      {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
      {31, "There is no application associated\nwith the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
      {4, "Unknown Error (4) occurred."},
      {-7, "Unknown Error (-7) occurred."},
  };
  for (const auto& [code, reason] : rows) EXPECT_EQ(CUrlLink::OpenErrorText(code), heading + reason) << code;
}

TEST_F(Links, TheHandCursorAndTheUrlTipShowOverTheLink) {
  CUrlLink& link = dialog.home;
  EXPECT_TRUE(link.Widget()->toolTip().contains("https://example.org/home"));
  MoveMouseTo(link, {3, 3});
  EXPECT_EQ(link.Widget()->cursor().shape(), Qt::PointingHandCursor);
  // Changed while the mouse is over the link: the new tip must show without another hover.
  link.SetTipText("Our home page");
  EXPECT_TRUE(link.Widget()->toolTip().contains("Our home page"));
}
