/*
 * Drives a drawing canvas with synthetic mouse, timer and archive input, then checks the objects'
 * fields, the selection and the pixels grabbed from the window. The fixture rebuilds the same page
 * before each test, so a test can rely on the objects' order and places. The pictures are red in
 * their left half and blue in the right, so a single pixel tells where a picture stands. Input has
 * to be followed by event processing before a grab can show its effect. The later tests pass a
 * stored canvas through a string, whole, damaged or with extreme numbers.
 */
#include <QCursor>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "controls/draw_canvas.h"
#include "controls/image_object.h"
#include "controls/text_object.h"
#include "controls/vector_image.h"
#include "platform/ui/cursors.h"
#include "platform/ui/window_grab.h"
#include "tests/controls/picture_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_responder.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
// Serves both axes: page point (20, 20) is client point (30, 30).
constexpr int kOrigin = 10;

// The picture gets as many pixels as the rectangle has units, so it is drawn one to one and a page
// point maps directly to a picture pixel.
CImage* Picture(RECT rect, bool alpha) {
  auto* image = new CImage(rect);
  MakePicture(*image, rect.right - rect.left, rect.bottom - rect.top, alpha);
  return image;
}

// A canvas of 300 x 220 pixels in a top-level window, its page 280 x 200 at
// (10, 10), with a picture, a locked picture and a text on it.
class CanvasSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create(WindowKind::Plain, "Canvas", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 220}, nullptr, 0));
    ASSERT_TRUE(canvas.Create(&frame, RECT{0, 0, 300, 220}, 100, 280, 200));
    // The frame checks read the dash phase after the pixels were grabbed. A live timer could
    // advance the phase between the two, so tests that want a tick send WM_TIMER themselves.
    canvas.KillTimer(kMarchingAntsTimer);
    // The order of insertion matters: tests expect the picture first, the locked one second and
    // the text third in the object list.
    canvas.AddObject(picture = Picture(RECT{20, 20, 60, 50}, false));
    canvas.AddObject(locked = Picture(RECT{100, 20, 140, 50}, false));
    locked->m_locked = 1;
    canvas.AddObject(text = new CText(RECT{20, 120, 180, 160}, RGB(0, 0, 255), "caption"));
    canvas.RenderPage(TRUE);
    canvas.Invalidate();
    Settle();
  }

  // Runs the event loop several times, so that repaints posted while handling one event are
  // delivered too before a test looks at the window.
  void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  QWidget* W() { return canvas.Widget(); }
  // Client coordinates of a page point.
  static QPoint At(int x, int y) { return QPoint(x + kOrigin, y + kOrigin); }

  // Takes client coordinates; callers wrap page points in At.
  void Click(QPoint p, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(W(), Qt::LeftButton, modifiers, p);
    Settle();
  }
  // As a hand does: arrive, press, move on, release.
  void Drag(QPoint from, QPoint to) {
    QTest::mouseMove(W(), from);
    QTest::mousePress(W(), Qt::LeftButton, {}, from);
    QTest::mouseMove(W(), QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
    // The cursor itself goes to the target as well, so its position agrees with the move event
    // that follows.
    QCursor::setPos(W()->mapToGlobal(to));
    QTest::mouseMove(W(), to);
    QTest::mouseRelease(W(), Qt::LeftButton, {}, to);
    Settle();
  }

  // The PNG is there for a person to look at, and a repeated step name overwrites it; the checks
  // use the second grab, which is returned.
  PixelSurface Grab(const std::string& step) {
    GrabWindowToPng(canvas.GetSafeHwnd(), "canvas_" + step + ".png");
    return GrabWindow(canvas.GetSafeHwnd());
  }
  // Drops the top byte, so colours compare as 0xRRGGBB whatever the alpha.
  static std::uint32_t Px(const PixelSurface& s, int x, int y) { return s.row(y)[x] & 0xFFFFFF; }

  // The outline of a page rectangle: dashes along the top edge between the
  // handles, and inverted handle squares over the white page at the corners.
  void ExpectSelectionFrame(const PixelSurface& s, RECT r) {
    // The rectangle came in by value, so shifting it to client coordinates leaves the caller's
    // untouched.
    OffsetRect(&r, kOrigin, kOrigin);
    const unsigned phase = static_cast<unsigned>(g_marchingAntsPhase);
    // Stays between the corner handle and the middle one. For the picture at client x 30 to 70 it
    // checks 34 to 46, as the middle handle starts at 47. With y = 30 and phase 0, x = 34 gives 64
    // % 6 = 4, black, and x = 36 gives 0, white.
    for (int x = r.left + 4; x < r.left + (r.right - r.left) / 2 - 3; ++x) {
      const bool white = (static_cast<unsigned>(x + r.top) + phase) % 6 < 3;
      EXPECT_EQ(Px(s, x, r.top), white ? kWhite : kBlack) << "top edge at " << x;
    }
    // Two pixels out lies inside a corner handle and four pixels out is past it. Black and white
    // hold only over bare page, so the rectangle needs a margin of white around it.
    EXPECT_EQ(Px(s, r.left - 2, r.top - 2), kBlack);
    EXPECT_EQ(Px(s, r.right + 2, r.bottom + 2), kBlack);
    EXPECT_EQ(Px(s, r.left - 4, r.top - 4), kWhite);
  }
  // Probes the same handle pixel that the frame check expects black.
  static void ExpectNoFrame(const PixelSurface& s, RECT r) {
    OffsetRect(&r, kOrigin, kOrigin);
    EXPECT_EQ(Px(s, r.left - 2, r.top - 2), kWhite);
  }

  // Declared before the canvas so that it is destroyed after it: the canvas is its child window.
  Window frame;
  CDrawCanvas canvas;
  // Plain pointers to objects handed to the canvas. The one test that successfully loads over this
  // canvas does not use them afterwards.
  CImage* picture = nullptr;
  CImage* locked = nullptr;
  CText* text = nullptr;
};

// One long session: each step starts from the selection and positions the step before it left, so
// steps cannot be reordered or removed on their own.
TEST_F(CanvasSession, SelectShiftSelectRubberBandDragAndSnap) {
  PixelSurface s = Grab("0_start");
  EXPECT_EQ(Px(s, 30, 30), 0xFF0000u);  // the picture's red half
  EXPECT_EQ(Px(s, 5, 5), 0x808080u);    // around the page
  ExpectNoFrame(s, picture->ZoomedRect());

  Click(At(25, 25));
  ASSERT_EQ(canvas.Selection().GetCount(), 1u);
  EXPECT_EQ(canvas.Selection().begin().operator*(), picture);
  s = Grab("1_select");
  ExpectSelectionFrame(s, picture->ZoomedRect());
  ExpectNoFrame(s, locked->ZoomedRect());

  // Being locked does not keep an object from being selected; it shows later, when the selection
  // is dragged.
  Click(At(110, 30), Qt::ShiftModifier);
  EXPECT_EQ(canvas.Selection().GetCount(), 2u);
  s = Grab("2_shift_select");
  ExpectSelectionFrame(s, picture->ZoomedRect());
  ExpectSelectionFrame(s, locked->ZoomedRect());

  // A plain click on an object that is already selected drops the others, leaving one.
  Click(At(110, 30));
  EXPECT_EQ(canvas.Selection().GetCount(), 1u);
  EXPECT_EQ(canvas.Selection().begin().operator*(), locked);

  // Over the selection the canvas shows its move cursor; over a handle it
  // remembers the handle.
  QTest::mouseMove(W(), At(120, 35));
  EXPECT_EQ(canvas.m_mode, kModeMove);
  QTest::mouseMove(W(), At(121, 35));  // the cursor is asked for before the move
  EXPECT_NE(GetCursor(), nullptr);
  QTest::mouseMove(W(), At(140, 50));
  // Handles count clockwise from 0 at the top left, so the corner at (140, 50) is 4. The mode
  // holds the handle's number directly.
  EXPECT_EQ(canvas.m_mode, 4);
  EXPECT_EQ(canvas.m_objectUnderCursor, locked);
  QTest::mouseMove(W(), At(200, 100));
  EXPECT_EQ(canvas.m_mode, kModeIdle);

  // A band from empty page over both pictures, not the text; while it is
  // drawn its outline inverts the page.
  QTest::mousePress(W(), Qt::LeftButton, {}, At(10, 10));
  QCursor::setPos(W()->mapToGlobal(At(150, 90)));
  QTest::mouseMove(W(), At(150, 90));
  Settle();
  s = Grab("3_rubber_band_drawn");
  // The band runs from (10, 10) to (150, 90). Its top edge is probed at x = 80, in the gap between
  // the pictures, its right edge at y = 80, and (80, 80) shows that the inside is not inverted.
  EXPECT_EQ(Px(s, 80 + kOrigin, 10 + kOrigin), kBlack);
  EXPECT_EQ(Px(s, 150 + kOrigin, 80 + kOrigin), kBlack);
  EXPECT_EQ(Px(s, 80 + kOrigin, 80 + kOrigin), kWhite);
  // Released higher up than the last move. Whether the band ends at 60 or 90, it takes in both
  // pictures, which end at 50, and stays above the text at 120.
  QTest::mouseRelease(W(), Qt::LeftButton, {}, At(150, 60));
  Settle();
  EXPECT_EQ(canvas.Selection().GetCount(), 2u);
  EXPECT_FALSE(text->m_selected);
  s = Grab("3_rubber_band");
  ExpectSelectionFrame(s, picture->ZoomedRect());
  ExpectSelectionFrame(s, locked->ZoomedRect());

  // Dragging the selection moves the unlocked picture only.
  Drag(At(30, 30), At(55, 43));
  EXPECT_EQ(canvas.Selection().GetCount(), 2u);
  // The drag is (25, 13), so the picture goes from (20, 20) to (45, 33).
  EXPECT_EQ(picture->m_x, 45);
  EXPECT_EQ(picture->m_y, 33);
  EXPECT_EQ(locked->m_x, 100);
  EXPECT_EQ(locked->m_y, 20);
  s = Grab("4_drag");
  EXPECT_EQ(Px(s, 50 + kOrigin, 38 + kOrigin), 0xFF0000u);
  // The place the picture left has to be repainted as bare page.
  EXPECT_EQ(Px(s, 21 + kOrigin, 21 + kOrigin), kWhite);
  ExpectSelectionFrame(s, picture->ZoomedRect());

  // With snapping, 45 + 17 = 62 becomes 60 and 33 - 40 = -7 becomes 0.
  canvas.m_snap = 1;
  Drag(At(50, 40), At(67, 0));
  EXPECT_EQ(picture->m_x, 60);
  EXPECT_EQ(picture->m_y, 0);
  s = Grab("5_snap");
  EXPECT_EQ(Px(s, 65 + kOrigin, 5 + kOrigin), 0xFF0000u);
}

TEST_F(CanvasSession, TheTimerMarchesTheDashesOfTheSelection) {
  Click(At(25, 25));
  for (int tick = 0; tick < 3; ++tick) {
    const int phase = g_marchingAntsPhase;
    // Sent directly, since the real timer is stopped. One tick adds one to the phase, which moves
    // the dashes, six pixels per period, one pixel to the left.
    canvas.SendMessage(WM_TIMER, kMarchingAntsTimer);
    EXPECT_EQ(g_marchingAntsPhase, phase + 1);
    ExpectSelectionFrame(Grab("timer"), picture->ZoomedRect());
  }
}

// The grid is ten units. The negative cases tell truncation from rounding down, which would turn
// -37 into -40 and -9 into -10.
TEST_F(CanvasSession, SnapRoundsTowardZeroOnBothSides) {
  canvas.m_snap = 1;
  struct Case {
    int dx;
    int x;
  } cases[] = {{37, 30}, {-37, -30}, {9, 0}, {-9, 0}, {40, 40}};
  for (const Case& c : cases) {
    // Put back for each case, as the case before moved it. The picture then spans 0 to 40 by 20 to
    // 50, so the press at (35, 30) hits it clear of its handles.
    picture->m_x = 0;
    picture->m_y = 20;
    QTest::mousePress(W(), Qt::LeftButton, {}, At(35, 30));
    QTest::mouseMove(W(), At(35 + c.dx, 31));
    EXPECT_EQ(picture->m_x, c.x) << c.dx;
    // One unit down gives 21, which snaps back to 20.
    EXPECT_EQ(picture->m_y, 20) << c.dx;
    QTest::mouseRelease(W(), Qt::LeftButton, {}, At(35 + c.dx, 31));
  }
}

TEST_F(CanvasSession, InsertsAPictureWhereTheClickIsThroughThePicker) {
  TestResponder responder;
  const TempFolder scratch;
  const std::string path = scratch / "insert.png";
  {
    CImage source;
    MakePicture(source, 12, 8, false);
    BYTE* bytes = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(source.WriteToBuffer(&bytes, &size, kImagePng));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
    // The encoder hands over a buffer that the caller releases with free.
    std::free(bytes);
  }
  responder.ChooseFiles({path});
  // Arms the next click: it inserts instead of just selecting, and the type goes back to none
  // afterwards.
  canvas.m_insertType = kInsertPicture;
  Click(At(200, 80));
  ASSERT_EQ(responder.FilePickers().size(), 1u);
  const FilePickerRequest& request = responder.FilePickers().front();
  EXPECT_EQ(request.title, "Load Image Files");
  EXPECT_EQ(request.defaultExtension, "*.*");
  const std::vector<FileFilter> filters = ParseFileFilter(request.filter);
  ASSERT_EQ(filters.size(), 11u);
  EXPECT_EQ(filters[0].description, "All files (*.*)");
  EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.gif", "*.GIF"}));
  EXPECT_EQ(filters[10].description, "Wmf files (*.wmf)");
  EXPECT_EQ(canvas.m_insertType, kInsertNone);
  ASSERT_EQ(canvas.Objects().GetCount(), 4u);
  // A new object goes to the end of the list, after the three from the fixture.
  auto* inserted = dynamic_cast<CImage*>(*std::prev(canvas.Objects().end()));
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->m_x, 200);
  EXPECT_EQ(inserted->m_y, 80);
  // The object's own size stays 0 until it is first drawn, while the decoded picture already knows
  // its 12 pixels.
  EXPECT_EQ(inserted->m_width, 0);
  EXPECT_EQ(inserted->Width(), 12);
  // The click then selects what lies under it, which an empty picture does not.
  EXPECT_FALSE(inserted->m_selected);

  // A file that is no picture: a box, and nothing inserted.
  std::ofstream(path, std::ios::binary) << "not a picture";
  responder.ChooseFiles({path});
  canvas.m_insertType = kInsertPicture;
  Click(At(200, 150));
  // Exactly one box also shows that the successful insertion before it raised none.
  ASSERT_EQ(responder.Boxes().size(), 1u);
  EXPECT_EQ(responder.Boxes()[0].text, "Can not open file " + path);
  EXPECT_EQ(canvas.Objects().GetCount(), 4u);
}

TEST_F(CanvasSession, InsertsATextOverTheDraggedRectangle) {
  canvas.m_insertType = kInsertText;
  // Dragged from bottom right to top left, so the rectangle must be put in order: (150, 60) to
  // (100, 20) becomes origin (100, 20) and size 50 x 40.
  Drag(At(150, 60), At(100, 20));
  ASSERT_EQ(canvas.Objects().GetCount(), 4u);
  auto* inserted = dynamic_cast<CText*>(*std::prev(canvas.Objects().end()));
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->m_text, "your text here");
  EXPECT_EQ((std::array{inserted->m_x, inserted->m_y, inserted->m_width, inserted->m_height}),
            (std::array{100, 20, 50, 40}));
  EXPECT_EQ(canvas.Selection().GetCount(), 1u);
  EXPECT_EQ(canvas.InsertObject(3, RECT{}), 1);
}

// An archive over an output stream makes Serialize store; over an input stream the same call
// loads. The string is read while the archive still exists, so the bytes must have reached the
// stream when Serialize returns.
std::string StoredCanvas(CDrawCanvas& canvas) {
  std::ostringstream out;
  CArchive archive(out);
  canvas.Serialize(archive);
  return out.str();
}

TEST_F(CanvasSession, AStoredCanvasLoadsBackTheSameObjects) {
  canvas.AddObject(Picture(RECT{150, 60, 170, 80}, true));
  auto* vector = new CVectorImage;
  vector->m_x = 200;
  vector->m_y = 100;
  vector->m_width = vector->m_height = 40;
  vector->m_metaFile.m_metafile = FilledShape(true, 40, 40, RGB(0, 160, 0));
  canvas.AddObject(vector);
  canvas.RenderPage(TRUE);
  const std::string bytes = StoredCanvas(canvas);

  CDrawCanvas copy;
  ASSERT_TRUE(copy.Create(&frame, RECT{0, 0, 300, 220}, 101, 280, 200));
  std::istringstream in(bytes);
  CArchive archive(in);
  copy.Serialize(archive);
  // Three from the fixture and two added here. The equal counts also keep the paired walk below
  // from running past the end of either list.
  ASSERT_EQ(copy.Objects().GetCount(), 5u);
  for (auto original = canvas.Objects().begin(), loaded = copy.Objects().begin(); loaded != copy.Objects().end();
       ++original, ++loaded) {
    auto* a = static_cast<CMyBaseObject*>(*original);
    auto* b = static_cast<CMyBaseObject*>(*loaded);
    EXPECT_EQ(a->GetRuntimeClass(), b->GetRuntimeClass());
    EXPECT_EQ((std::array{a->m_x, a->m_y, a->m_width, a->m_height, a->m_selected, a->m_locked}),
              (std::array{b->m_x, b->m_y, b->m_width, b->m_height, b->m_selected, b->m_locked}));
  }
  EXPECT_EQ(static_cast<CText*>(*std::next(copy.Objects().begin(), 2))->m_text, "caption");
  // The picture with alpha goes losslessly, alpha bytes and all.
  auto* alpha = static_cast<CImage*>(*std::next(copy.Objects().begin(), 3));
  ASSERT_TRUE(alpha->AlphaChannel());
  // Compared with an explicit length of 20 x 20 bytes, because alpha bytes may be zero and would
  // end a C string early.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(alpha->AlphaChannel()), 400),
            std::string(reinterpret_cast<char*>(
                            static_cast<CImage*>(*std::next(canvas.Objects().begin(), 3))->AlphaChannel()),
                        400));
  // Both pages look the same; the opaque pictures went as JPEG, so inside
  // them only the colours of the halves are compared.
  const PixelSurface a = GrabWindow(canvas.GetSafeHwnd());
  copy.Invalidate();
  Settle();
  GrabWindowToPng(copy.GetSafeHwnd(), "canvas_loaded.png");
  const PixelSurface b = GrabWindow(copy.GetSafeHwnd());
  // The centre of the vector shape, which spans (200, 100) to (240, 140), in its green.
  EXPECT_EQ(Px(b, 220 + kOrigin, 120 + kOrigin), 0x00A000u);
  // The loops below index both surfaces with the sizes of the first.
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  auto inJpeg = [&](int x, int y) {
    for (const CImage* p : {picture, locked}) {
      RECT r = p->ZoomedRect();
      OffsetRect(&r, kOrigin, kOrigin);
      if (PtInRect(&r, POINT{x, y})) return true;
    }
    return false;
  };
  int different = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!inJpeg(x, y) && Px(a, x, y) != Px(b, x, y)) ++different;
  // Samples one point in each half, five pixels in from the sides and halfway down, away from the
  // colour boundary where JPEG smears. For the first picture that is x = 25 and 55, with the
  // boundary at 40.
  for (const CImage* p : {picture, locked})
    for (int x : {p->m_x + 5, p->m_x + p->m_width - 5}) {
      const std::uint32_t was = Px(a, x + kOrigin, p->m_y + 15 + kOrigin), is = Px(b, x + kOrigin, p->m_y + 15 + kOrigin);
      for (int shift : {0, 8, 16}) EXPECT_NEAR(int((was >> shift) & 0xFF), int((is >> shift) & 0xFF), 6);
    }
  // Counted first and checked once, so a shifted page gives one failure instead of thousands.
  EXPECT_EQ(different, 0);
}

TEST_F(CanvasSession, DamagedStoredCanvasesAreRefusedAndChangeNothing) {
  const std::string bytes = StoredCanvas(canvas);
  std::string unknown = bytes;
  const std::size_t name = unknown.find("CText");
  ASSERT_NE(name, std::string::npos);
  // The replacement has the same length, so nothing but the class name is wrong.
  unknown.replace(name, 5, "CTeXt");
  std::string huge = bytes;
  // A 16-bit count of 0xFFFF announces a 32-bit count after it. The four inserted bytes are
  // little-endian 0x0FFFFFFF, some 268 million objects that the data cannot hold.
  huge[0] = huge[1] = '\xFF';
  huge.insert(2, std::string("\xFF\xFF\xFF\x0F", 4));
  std::string wrongSchema = bytes;
  wrongSchema[4] = '\x01';  // the first class's schema, after the count and the new-class tag
  // Half the data, one byte short, then the edited copies. The last case claims one object and
  // follows with a null object tag; its explicit length keeps the zero bytes in the string.
  const std::string cases[] = {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 1), unknown, huge,
                               wrongSchema, std::string("\x01\x00\x00\x00", 4)};
  for (const std::string& damaged : cases) {
    std::istringstream in(damaged);
    CArchive archive(in);
    EXPECT_THROW(canvas.Serialize(archive), CArchiveException);
    ASSERT_EQ(canvas.Objects().GetCount(), 3u);
    // Compares the pointer: after a failed load the very same object must still be there. The
    // cases share one canvas, so leftovers of one would show in the next.
    EXPECT_EQ(*canvas.Objects().begin(), picture);
  }
}

TEST_F(CanvasSession, StoredGeometryAtTheEdgesOfTheIntegersLoadsAndDraws) {
  CDrawCanvas source;
  auto* far = new CText(RECT{}, RGB(0, 0, 0), "far");
  // Position plus size does not fit an int on either axis: the right edge overflows upward and the
  // bottom edge downward.
  far->m_x = far->m_width = std::numeric_limits<int>::max();
  far->m_y = far->m_height = std::numeric_limits<int>::min();
  // The selection is rebuilt from the stored flag, which is why two objects count as selected
  // after loading. Selected objects also get their outlines drawn with these numbers.
  far->m_selected = 1;
  auto* faint = Picture(RECT{0, 0, 4, 4}, false);
  faint->m_transparency = std::numeric_limits<int>::min();
  faint->m_selected = 1;
  source.AddObject(far);
  source.AddObject(faint);
  std::istringstream in(StoredCanvas(source));
  CArchive archive(in);
  canvas.Serialize(archive);
  ASSERT_EQ(canvas.Selection().GetCount(), 2u);
  canvas.Invalidate();
  Settle();
  Grab("far_objects");
  // There are no pixels to compare: the test passes when loading, painting and one more tick of
  // the outlines get through.
  canvas.SendMessage(WM_TIMER, kMarchingAntsTimer);
}

}  // namespace
