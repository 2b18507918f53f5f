// Writes the first inputs of the fuzz targets whose inputs only this program
// makes: stored drawings (one of each drawing-object class), stored pictures
// and metafiles. Usage: make_fuzz_seeds FOLDER; the files land in
// FOLDER/drawing, FOLDER/archive and FOLDER/wmf.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/base_object.h"
#include "controls/image_object.h"
#include "controls/text_object.h"
#include "controls/thumbnail_object.h"
#include "controls/vector_image.h"
#include "imaging/image_format.h"
#include "platform/archive/archive.h"
#include "platform/archive/object_list.h"
#include "platform/sys/byte_order.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are. The stream is a temporary, so the file is closed when
// the statement ends; an existing file is replaced.
void WriteSeed(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The string is taken while the archive still exists, so this relies on the archive passing its
// bytes on without holding any back.
std::string Stored(const std::function<void(CArchive&)>& store) {
  std::ostringstream out;
  CArchive archive(out);
  store(archive);
  return out.str();
}

// A picture whose pixels all differ a little, at 8 bits (grey or colour
// palette) or 24 bits with or without alpha.
void Paint(RasterImage& picture, LONG width, LONG height, int depth, bool alpha) {
  // Comes first: the palette, the alpha channel and the pixels set below all need the picture's
  // size and depth.
  picture.Allocate(width, height, depth, kImageBmp);
  if (depth == 8)
    for (int i = 0; i < 256; ++i) picture.SetPaletteEntry(BYTE(i), BYTE(i), BYTE(255 - i), BYTE(i * 3));
  if (alpha) picture.CreateAlphaChannel();
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      // The index x * 16 + y stays distinct while both are below 16, as in the sizes used here: 11
      // x 9 ends at 10 * 16 + 8 = 168.
      if (depth == 8)
        picture.SetPixelIndexAt(x, y, BYTE(x * 16 + y));
      else
        picture.SetPixelColorAt(x, y, RGBQUAD{BYTE(x * 20), BYTE(y * 20), BYTE(x * y), 0});
      // The cast wraps at 256: at (10, 8) the product 288 becomes 32. Small pictures thus hold low
      // and high alpha values side by side.
      if (alpha) picture.SetAlphaAt(x, y, BYTE((x + y) * 16));
    }
}

// Records filled, outlined and state-only calls, so that a seed holds many kinds of record. The
// caller owns the returned handle and must delete it or hand it to an object.
HENHMETAFILE RecordedShapes() {
  CMetaFileDC recorder;
  recorder.CreateEnhanced(RECT{0, 0, 40, 30});
  recorder.SelectPen(PS_SOLID, 2, RGB(200, 0, 0));
  recorder.SelectBrush(BS_SOLID, RGB(0, 0, 200));
  recorder.Rectangle(2, 2, 20, 15);
  recorder.Ellipse(10, 5, 38, 28);
  const POINT triangle[] = {{0, 29}, {20, 10}, {39, 29}};
  recorder.Polygon(triangle, 3);
  recorder.SelectStockObject(NULL_BRUSH);
  recorder.MoveTo(0, 0);
  recorder.LineTo(39, 29);
  recorder.SetBkMode(TRANSPARENT);
  recorder.SetTextColor(RGB(0, 128, 0));
  return recorder.CloseEnhanced();
}

// Takes ownership of the object, so it must come straight from new.
std::unique_ptr<CMyBaseObject> Placed(CMyBaseObject* object, LONG x, LONG y, LONG width, LONG height) {
  object->m_x = x;
  object->m_y = y;
  object->m_width = width;
  object->m_height = height;
  return std::unique_ptr<CMyBaseObject>(object);
}

// One object of each class, the thumbnail between a picture and a metafile
// picture so that the fuzz target makes them its parts.
std::vector<std::unique_ptr<CMyBaseObject>> EveryDrawingObject() {
  std::vector<std::unique_ptr<CMyBaseObject>> objects;
  objects.push_back(Placed(new CMyBaseObject, 1, 1, 10, 10));
  auto* palette = new CImage;
  Paint(*palette, 9, 7, 8, false);
  objects.push_back(Placed(palette, 2, 3, 30, 20));
  objects.push_back(Placed(new CThumbNailObj, 0, 0, 60, 60));
  auto* vector = new CVectorImage;
  // The picture takes over the handle, which is why it isn't deleted here.
  vector->m_metaFile.m_metafile = RecordedShapes();
  vector->m_metaFile.m_header.key = 0x9AC6CDD7;
  // The header's box repeats the 40 x 30 frame the shapes were recorded in.
  vector->m_metaFile.m_header.right = 40;
  vector->m_metaFile.m_header.bottom = 30;
  vector->m_metaFile.m_header.unitsPerInch = 96;
  objects.push_back(Placed(vector, 5, 5, 50, 40));
  auto* blended = new CImage;
  Paint(*blended, 6, 5, 24, true);
  blended->m_transparency = 100;
  objects.push_back(Placed(blended, 20, 20, 12, 10));
  objects.push_back(Placed(new CText(RECT{0, 40, 60, 60}, RGB(10, 20, 30), "A caption"), 0, 40, 60, 20));
  return objects;
}

void WriteDrawingSeeds(const fs::path& folder) {
  auto objects = EveryDrawingObject();
  // The lists hold plain pointers while objects keeps ownership, so objects has to outlive them.
  CObList all;
  for (const auto& object : objects) all.AddTail(object.get());
  WriteSeed(folder / "every-class", Stored([&](CArchive& a) { all.Serialize(a); }));
  for (std::size_t i = 0; i < objects.size(); ++i) {
    CObList one;
    one.AddTail(objects[i].get());
    // The index keeps the names apart: objects 1 and 4 are both CImage and would otherwise share
    // one file. A thumbnail stored alone has no neighbours, so the fuzz target gives it no parts.
    WriteSeed(folder / ("one-" + std::to_string(i) + "-" + objects[i]->GetRuntimeClass()->m_lpszClassName),
              Stored([&](CArchive& a) { one.Serialize(a); }));
  }
}

// The first byte chooses the lossless form.
void WriteArchiveSeeds(const fs::path& folder) {
  // Three pictures in two forms give six files, from palette-lossy to alpha-lossless. Each is
  // painted afresh, so storing one form can't affect the next.
  const struct {
    const char* name;
    int depth;
    bool alpha;
  } pictures[] = {{"palette", 8, false}, {"colour", 24, false}, {"alpha", 24, true}};
  for (const auto& p : pictures)
    for (bool lossless : {false, true}) {
      RasterImage picture(kImageBmp);
      Paint(picture, 11, 9, p.depth, p.alpha);
      WriteSeed(folder / (std::string(p.name) + (lossless ? "-lossless" : "-lossy")),
                std::string(1, lossless ? '\1' : '\0') +
                    Stored([&](CArchive& a) { picture.Serialize(a, lossless); }));
    }
}

// A placeable Windows metafile of the given records (function, then words).
std::string Wmf(const std::vector<std::vector<WORD>>& records) {
  constexpr std::size_t kPlaceable = 22, kHeader = 18;
  std::vector<BYTE> body;
  // Starts at 3 words, the size of the end record, which the loop doesn't see.
  std::uint32_t largest = 3;
  for (const auto& record : records) {
    // Sizes count 16-bit words: two for the size field itself, then the function and its
    // parameters. {0x0213, 29, 39} gives 2 + 3 = 5 words, or 10 bytes.
    const std::uint32_t words = static_cast<std::uint32_t>(2 + record.size());
    largest = std::max(largest, words);
    std::vector<BYTE> bytes(2 * words);
    PutLE32(bytes.data(), words);
    for (std::size_t i = 0; i < record.size(); ++i) PutLE16(&bytes[4 + 2 * i], record[i]);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  // The closing record: a size of 3 words and function 0.
  const BYTE end[6] = {3, 0, 0, 0, 0, 0};
  body.insert(body.end(), end, end + 6);
  // Filled with zeros, so the fields not written below, such as the handle, left and top, stay 0.
  std::vector<BYTE> bytes(kPlaceable + kHeader);
  PutLE32(&bytes[0], 0x9AC6CDD7);
  PutLE16(&bytes[10], 40);    // right
  PutLE16(&bytes[12], 30);    // bottom
  PutLE16(&bytes[14], 96);    // units per inch
  WORD checksum = 0;
  // XOR of the ten little-endian words before the checksum, so those fields must be filled in by
  // now.
  for (std::size_t i = 0; i < 20; i += 2) checksum ^= static_cast<WORD>(bytes[i] | bytes[i + 1] << 8);
  PutLE16(&bytes[20], checksum);
  // Points into bytes and is valid only until the insert below, which may move the storage.
  BYTE* header = &bytes[kPlaceable];
  PutLE16(header, 1);                // in memory
  PutLE16(header + 2, kHeader / 2);  // header words
  PutLE16(header + 4, 0x300);        // version
  // The size in words of the standard header and the records, without the placeable header. With
  // the end record alone it would be (18 + 6) / 2 = 12.
  PutLE32(header + 6, static_cast<std::uint32_t>((kHeader + body.size()) / 2));
  PutLE16(header + 10, 4);  // objects
  PutLE32(header + 12, largest);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return std::string(bytes.begin(), bytes.end());
}

// Most parameters in the hand-written records stand in reverse of the call's order: 0x020C has
// height 30 before width 40, and 0x041B has bottom, right, top, left. The polygon instead lists
// its count and then x, y pairs. Objects are numbered as they are created, so 0x012D selects brush
// 0 and then pen 1.
void WriteMetafileSeeds(const fs::path& folder) {
  HENHMETAFILE shapes = RecordedShapes();
  // The first call only asks for the size; the second fills the buffer, after which the handle is
  // no longer needed.
  std::string emf(GetEnhMetaFileBits(shapes, 0, nullptr), '\0');
  GetEnhMetaFileBits(shapes, static_cast<UINT>(emf.size()), reinterpret_cast<BYTE*>(emf.data()));
  DeleteEnhMetaFile(shapes);
  WriteSeed(folder / "shapes.emf", emf);
  // Window, a brush and a pen, a rectangle, an ellipse, a polygon and a line.
  WriteSeed(folder / "shapes.wmf", Wmf({{0x020B, 0, 0},
                                        {0x020C, 30, 40},
                                        {0x02FC, 0, 0x00FF, 0x0080, 0},
                                        {0x012D, 0},
                                        {0x02FA, 0, 1, 0, 0x8000, 0},
                                        {0x012D, 1},
                                        {0x041B, 20, 30, 2, 2},
                                        {0x0418, 28, 38, 5, 10},
                                        {0x0324, 3, 0, 29, 20, 10, 39, 29},
                                        {0x0214, 0, 0},
                                        {0x0213, 29, 39}}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  // The name serves as the subfolder of the writer beside it.
  const std::pair<const char*, void (*)(const fs::path&)> kinds[] = {
      {"drawing", WriteDrawingSeeds}, {"archive", WriteArchiveSeeds}, {"wmf", WriteMetafileSeeds}};
  for (const auto& [name, write] : kinds) {
    // Must come before the writer, because opening a file doesn't create its folders. Folders
    // already there are kept, so the program can run again over the same root.
    fs::create_directories(root / name);
    write(root / name);
  }
  return 0;
}
