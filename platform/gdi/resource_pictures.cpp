/*
 * Draws pictures from shape functions and writes them as bitmap, icon and cursor files. A Shape
 * tells whether a point of the unit square belongs to it; MakePictures combines shapes into a list
 * of pictures, each with a paint function that holds its own copies of shapes and colours.
 * WriteResourcePictures goes through that list, has Paint run each function on memory bitmaps of
 * the wanted size, and passes the pixels to the file writers. As shapes know no pixels, one paint
 * function serves both icon sizes.
 */
#include "platform/gdi/resource_pictures.h"

#include <cmath>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

namespace {

// The two key colours fill a state bitmap before its face is painted, and the pixels around the
// face keep them. A face or symbol colour should therefore differ from the key.
constexpr COLORREF kBlueKey = RGB(0, 0, 255);
constexpr COLORREF kMagentaKey = RGB(255, 0, 255);
constexpr COLORREF kOpaque = RGB(0, 0, 0);       // mask: drawn
constexpr COLORREF kClear = RGB(255, 255, 255);  // mask: transparent

// Shapes in a unit square scaled to the picture, so icons draw alike at every size.
using Shape = std::function<bool(double u, double v)>;

void PaintShape(HDC dc, int width, int height, const Shape& shape, COLORREF color) {
  // Each pixel is tested at its centre: at width 32, x = 0 gives u = 0.015625 and x = 31 gives
  // 0.984375, so symmetric shapes stay symmetric. Pixels outside the shape are left alone, which
  // lets layers build up.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (shape((x + 0.5) / width, (y + 0.5) / height)) SetPixel(dc, x, y, color);
}

Shape Disc(double cu, double cv, double r) {
  // Distances are in unit coordinates, so on a picture that is not square this becomes an ellipse.
  return [=](double u, double v) { return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= r * r; };
}

Shape Box(double l, double t, double r, double b) {
  return [=](double u, double v) { return u >= l && u < r && v >= t && v < b; };
}

// The triangle (a, b, c), corners in unit coordinates.
Shape Triangle(POINT a, POINT b, POINT c, double scale = 32.0) {
  return [=](double u, double v) {
    double px = u * scale, py = v * scale;
    // The sign tells on which side of the line p-q the point lies. For the corners (12,9),
    // (24,16), (12,23) and the point (16,16) all three values are 56, so it is inside.
    auto side = [&](POINT p, POINT q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
    double d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
    bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    // Only mixed signs mean outside, so the corners may run either way round and points on an edge
    // belong to the triangle.
    return !(negative && positive);
  };
}

Shape Union(std::vector<Shape> parts) {
  // The parts are captured by value, as the returned function outlives the argument.
  return [parts](double u, double v) {
    for (const Shape& s : parts)
      if (s(u, v)) return true;
    return false;
  };
}

Shape Minus(Shape a, Shape b) {
  return [=](double u, double v) { return a(u, v) && !b(u, v); };
}

// An icon: the shapes in their colours, the mask clear outside their union.
struct Layer {
  Shape shape;
  COLORREF color;
};

ResourcePicture Icon(int id, std::vector<Layer> layers) {
  return {std::to_string(id) + ".ico", PictureKind::Icon, 32, 32, POINT{},
          [layers](HDC color, HDC mask, int w, int h) {
            // The mask begins fully clear and each layer is then painted into it as well as into
            // the colours, so a pixel is opaque as soon as one layer covers it. Later layers cover
            // earlier ones in colour.
            FillSolidRect(mask, 0, 0, w, h, kClear);
            for (const Layer& l : layers) {
              PaintShape(color, w, h, l.shape, l.color);
              PaintShape(mask, w, h, l.shape, kOpaque);
            }
          }};
}

ResourcePicture Cursor(int id, POINT hotspot, Shape outline, Shape inside) {
  return {std::to_string(id) + ".cur", PictureKind::Cursor, 32, 32, hotspot,
          [outline, inside](HDC color, HDC mask, int w, int h) {
            FillSolidRect(mask, 0, 0, w, h, kClear);
            // The outline is painted black and the white inside laid over it, leaving a black rim.
            // The mask comes from the outline alone, so the inside must lie within it or its
            // excess stays transparent.
            PaintShape(color, w, h, outline, RGB(0, 0, 0));
            PaintShape(mask, w, h, outline, kOpaque);
            PaintShape(color, w, h, inside, RGB(255, 255, 255));
          }};
}

void SelectArial(HDC dc, int height, LONG weight) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  // The font selected before is deleted here, so a caller cannot put it back; Caption selects the
  // stock font when it is done.
  DeleteObject(SelectObject(dc, CreateFontIndirect(&lf)));
}

void Caption(HDC dc, const RECT& box, const char* text, COLORREF color, int height, LONG weight) {
  SelectArial(dc, height, weight);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  // DrawText takes a rectangle it may change, so it gets a copy. Vertical centring works only
  // together with DT_SINGLELINE.
  RECT r = box;
  DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
}

enum class ButtonState { Rest, Hover, Pressed };

COLORREF Shade(COLORREF c, ButtonState state) {
  auto scale = [&](int v) {
    double f = state == ButtonState::Hover ? 1.25 : state == ButtonState::Pressed ? 0.75 : 1.0;
    // Without the limit, a component above 204 would pass 255 on hover and wrap round in the BYTE.
    // Fractions are cut off: 150 becomes 187 on hover and 112 when pressed.
    return static_cast<BYTE>(std::min(255.0, v * f));
  };
  return RGB(scale(GetRValue(c)), scale(GetGValue(c)), scale(GetBValue(c)));
}

// A rounded button face on the key colour with a caption or a symbol.
ResourcePicture StateBitmap(int id, int w, int h, COLORREF key, COLORREF face, ButtonState state,
                            const char* caption, Shape symbol = nullptr) {
  return {std::to_string(id) + ".bmp", PictureKind::Bitmap, w, h, POINT{},
          [=](HDC dc, HDC, int width, int height) {
            FillSolidRect(dc, 0, 0, width, height, key);
            // Both values are in units of the width: an 80 x 24 button has radius 0.15 and ratio
            // 0.3. The height must not exceed the width, or the radius passes 0.5 and the bounds
            // of the clamp below cross.
            double radius = 0.5 * height / width;
            double ratio = static_cast<double>(height) / width;
            Shape pill = [=](double u, double v) {
              double x = u, y = v * ratio;
              // The nearest point on the centre line between the two round ends; for 80 x 24 it
              // stays within 0.15 to 0.85. A square picture has the single point 0.5, so its face
              // is a disc.
              double cx = std::clamp(x, radius, 1.0 - radius);
              // The factor applies to the squared radius, so the face reaches about 0.95 of the
              // half height and a thin margin of key colour remains.
              return (x - cx) * (x - cx) + (y - ratio / 2) * (y - ratio / 2) <= radius * radius * 0.9;
            };
            PaintShape(dc, width, height, pill, Shade(face, state));
            // A pressed caption moves one pixel right and down; a symbol keeps its place.
            int shift = state == ButtonState::Pressed ? 1 : 0;
            if (symbol) PaintShape(dc, width, height, symbol, RGB(255, 255, 255));
            // A negative height asks for the character height rather than the cell height; 24 rows
            // give -11 and 36 rows give -16.
            if (caption) Caption(dc, RECT{shift, shift, width + shift, height + shift}, caption,
                                 RGB(255, 255, 255), -(height * 11 / 24), FW_BOLD);
          }};
}

ResourcePicture DataBitmap(const char* name, int w, int h, std::function<void(HDC, int, int)> paint) {
  return {name, PictureKind::Bitmap, w, h, POINT{},
          [paint](HDC dc, HDC, int width, int height) { paint(dc, width, height); }};
}

void Gradient(HDC dc, int width, int height, COLORREF top, COLORREF bottom) {
  for (int y = 0; y < height; ++y) {
    // Dividing by height - 1 makes the last row exactly the bottom colour, and max avoids a
    // division by zero for a single row. The bytes widen to int, so a falling component works:
    // from 40 to 10 over 68 rows, row 33 gets 26.
    auto mix = [&](BYTE a, BYTE b) { return static_cast<BYTE>(a + (b - a) * y / std::max(1, height - 1)); };
    FillSolidRect(dc, 0, y, width, 1,
                  RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                      mix(GetBValue(top), GetBValue(bottom))));
  }
}

std::vector<ResourcePicture> MakePictures() {
  const COLORREF steel = RGB(58, 88, 150), green = RGB(40, 140, 60), slate = RGB(50, 54, 70);
  Shape playSymbol = Triangle(POINT{12, 9}, POINT{24, 16}, POINT{12, 23});
  Shape pauseSymbol = Union({Box(11 / 32.0, 9 / 32.0, 14.5 / 32.0, 23 / 32.0), Box(17.5 / 32.0, 9 / 32.0, 21 / 32.0, 23 / 32.0)});
  Shape stopSymbol = Box(10.5 / 32.0, 10.5 / 32.0, 21.5 / 32.0, 21.5 / 32.0);
  Shape plus = Union({Box(0.42, 0.22, 0.58, 0.78), Box(0.22, 0.42, 0.78, 0.58)});
  Shape cross = [](double u, double v) {
    // Two diagonal strokes. Only u is limited, but staying within 0.1 of a diagonal also keeps v
    // between 0.12 and 0.88.
    return (std::abs(u - v) < 0.1 || std::abs(u + v - 1) < 0.1) && u > 0.22 && u < 0.78;
  };
  Shape arrowUp = Union({Triangle(POINT{16, 4}, POINT{28, 17}, POINT{4, 17}), Box(0.35, 0.5, 0.65, 0.88)});
  Shape arrowDown = [arrowUp](double u, double v) { return arrowUp(u, 1 - v); };
  Shape hand = Union({Box(9 / 32.0, 1 / 32.0, 15 / 32.0, 18 / 32.0), Box(9 / 32.0, 12 / 32.0, 25 / 32.0, 28 / 32.0)});
  Shape handInside = Union({Box(10 / 32.0, 2 / 32.0, 14 / 32.0, 18 / 32.0), Box(10 / 32.0, 13 / 32.0, 24 / 32.0, 27 / 32.0)});
  // The argument is in 32nds and widens the bars alone: 1.5 moves each long side out by 0.046875,
  // and cursor 159 gets its black rim there.
  auto fourWay = [](double grow) {
    double g = grow / 32.0;
    return Union({Box(0.44 - g, 0.12, 0.56 + g, 0.88), Box(0.12, 0.44 - g, 0.88, 0.56 + g),
                  Triangle(POINT{16, 0}, POINT{22, 7}, POINT{10, 7}), Triangle(POINT{16, 32}, POINT{22, 25}, POINT{10, 25}),
                  Triangle(POINT{0, 16}, POINT{7, 10}, POINT{7, 22}), Triangle(POINT{32, 16}, POINT{25, 10}, POINT{25, 22})});
  };
  auto ring = [](Shape outer, Shape inner) { return Minus(outer, inner); };

  // Layers are listed from bottom to top, so a disc comes before the symbol that sits on it.
  std::vector<ResourcePicture> p = {
      Icon(128, {{Disc(0.5, 0.5, 0.47), RGB(190, 196, 210)},
                 {ring(Disc(0.5, 0.5, 0.38), Disc(0.5, 0.5, 0.3)), RGB(120, 150, 220)},
                 {Disc(0.5, 0.5, 0.12), RGB(60, 60, 70)}}),
      Icon(152, {{Disc(0.5, 0.5, 0.47), RGB(40, 150, 60)}, {plus, RGB(255, 255, 255)}}),
      Icon(153, {{Disc(0.5, 0.5, 0.47), RGB(200, 40, 40)}, {cross, RGB(255, 255, 255)}}),
      Icon(154, {{arrowDown, RGB(40, 90, 190)}}),
      Icon(155, {{arrowUp, RGB(40, 90, 190)}}),
      Icon(161, {{Box(0.06, 0.22, 0.45, 0.34), RGB(200, 160, 40)}, {Box(0.06, 0.3, 0.94, 0.84), RGB(240, 200, 70)}}),
      Cursor(158, POINT{12, 1}, hand, handInside),
      Cursor(159, POINT{16, 16}, fourWay(1.5), fourWay(0)),
  };
  struct Labelled {
    int rest, hover, pressed;
    const char* caption;
  };
  // The three pictures of a button share size, key and caption; the state changes only the shade
  // and, when pressed, the caption's place.
  for (const Labelled& b : {Labelled{132, 133, 134, "About"}, Labelled{135, 136, 137, "Buy now"},
                            Labelled{138, 139, 140, "Help"}, Labelled{141, 142, 143, "Home"}}) {
    p.push_back(StateBitmap(b.rest, 80, 24, kBlueKey, steel, ButtonState::Rest, b.caption));
    p.push_back(StateBitmap(b.hover, 80, 24, kBlueKey, steel, ButtonState::Hover, b.caption));
    p.push_back(StateBitmap(b.pressed, 80, 24, kBlueKey, steel, ButtonState::Pressed, b.caption));
  }
  p.push_back(StateBitmap(144, 32, 32, kMagentaKey, slate, ButtonState::Rest, nullptr, pauseSymbol));
  p.push_back(StateBitmap(145, 32, 32, kMagentaKey, slate, ButtonState::Rest, nullptr, playSymbol));
  p.push_back(StateBitmap(160, 32, 32, kMagentaKey, slate, ButtonState::Rest, nullptr, stopSymbol));
  p.push_back(StateBitmap(149, 120, 36, kMagentaKey, green, ButtonState::Rest, "Start now"));
  p.push_back(StateBitmap(150, 120, 36, kMagentaKey, green, ButtonState::Hover, "Start now"));
  p.push_back(StateBitmap(151, 120, 36, kMagentaKey, green, ButtonState::Pressed, "Start now"));

  // The list's row frame on white (its mask colour), the thumbnail of a file
  // without a grabbed frame, and the preview pane's background.
  p.push_back(DataBitmap("back.bmp", 107, 82, [](HDC dc, int w, int h) {
    FillSolidRect(dc, 0, 0, w, h, RGB(255, 255, 255));
    // Same size as the frame painted next but one pixel further right and down, so only a strip
    // along the right and bottom edges stays visible as a shadow.
    FillSolidRect(dc, 5, 4, 97, 76, RGB(160, 164, 176));
    FillSolidRect(dc, 4, 3, 97, 76, RGB(70, 74, 90));
    FillSolidRect(dc, 8, 6, 91, 70, RGB(20, 20, 24));
  }));
  p.push_back(DataBitmap("DefaulImage.bmp", 89, 68, [playSymbol](HDC dc, int w, int h) {
    Gradient(dc, w, h, RGB(40, 60, 110), RGB(10, 16, 34));
    // Squeezes the symbol sideways about the centre (0.5 maps to 0.5). The picture is 89 x 68,
    // about 1.3 times as wide as high, so the triangle keeps the proportions it has on a square.
    PaintShape(dc, w, h, [playSymbol](double u, double v) { return playSymbol(u * 1.3 - 0.15, v); },
               RGB(200, 210, 230));
  }));
  p.push_back(DataBitmap("ScreenBackground.bmp", 320, 240, [](HDC dc, int w, int h) {
    Gradient(dc, w, h, RGB(16, 20, 32), RGB(0, 0, 0));
    Caption(dc, RECT{0, 0, w, h}, "Vantor Plyvex", RGB(90, 110, 160), -28, FW_BOLD);
  }));
  return p;
}

struct PaintedPicture {
  PixelSurface color;
  PixelSurface mask;
};

PaintedPicture Paint(const ResourcePicture& picture, int width, int height) {
  HDC color = CreateCompatibleDC(nullptr), mask = CreateCompatibleDC(nullptr);
  HBITMAP colorBitmap = CreateBitmap(width, height, 1, 32, nullptr);
  // One bit per pixel, enough for the black and white mask. Paint functions of plain bitmaps
  // ignore this context.
  HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ oldColor = SelectObject(color, colorBitmap), oldMask = SelectObject(mask, maskBitmap);
  picture.paint(color, mask, width, height);
  // The bitmaps are taken out of their contexts before they are deleted, since GDI does not delete
  // a bitmap that is still selected.
  SelectObject(color, oldColor);
  SelectObject(mask, oldMask);
  // The surfaces must be taken before DeleteObject ends the bitmaps that hold them.
  PaintedPicture out{colorBitmap->surface, maskBitmap->surface};
  DeleteObject(colorBitmap);
  DeleteObject(maskBitmap);
  DeleteDC(color);
  DeleteDC(mask);
  return out;
}

}  // namespace

const std::vector<ResourcePicture>& ResourcePictures() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<ResourcePicture> pictures = MakePictures();
  return pictures;
}

bool WriteResourcePictures(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const ResourcePicture& picture : ResourcePictures()) {
    std::filesystem::path file = folder / picture.name;
    bool written;
    if (picture.kind == PictureKind::Bitmap) {
      written = WriteBitmapFile(file, Paint(picture, picture.width, picture.height).color);
    } else {
      std::vector<IconPicture> sizes;
      // Icons are painted anew at 32 and at 16 pixels rather than scaled down. Cursors get the
      // full size only, as the hotspot is counted in its pixels: (16,16) would lie outside a
      // 16-pixel picture.
      for (int size : {picture.width, picture.width / 2}) {
        if (picture.kind == PictureKind::Cursor && size != picture.width) continue;
        PaintedPicture painted = Paint(picture, size, size);
        sizes.push_back(IconPicture{painted.color, painted.mask});
      }
      written = WriteIconFile(file, sizes, picture.kind == PictureKind::Cursor, picture.hotspot);
    }
    // Stops at the first failure; files written before it stay in the folder.
    if (!written) return false;
  }
  return true;
}
