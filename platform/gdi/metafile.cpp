// Metafile handles, their headers and the record loops. Each record kind is
// an entry of a table that names the call it makes; records without an entry
// are passed over.
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/gdi/metafile_canvas.h"
#include "platform/gdi/metafile_dib.h"
#include "platform/gdi/region.h"

// Holds one metafile of either kind, with its raw bytes and a header in the enhanced form. The
// Set* calls check the header, copy the bytes and hand out the handle; PlayEnhMetaFile sets up a
// canvas and runs one of two loops by the `windows` flag. Each loop steps from record to record,
// looks the type up in its table and gives the entry a reader confined to that record. The entries
// turn fields into canvas calls, sharing the object builders and point readers. DeleteEnhMetaFile
// frees the handle.
struct EnhMetaFile {
  bool windows = false;  // a Windows metafile played as its picture says
  std::vector<BYTE> bytes;
  ENHMETAHEADER header;
  METAFILEPICT picture;
  // Size of the object table, handed to the canvas before the records run because they refer to
  // objects by index.
  WORD objectCount = 0;
  // Byte offset of the first record after a Windows metafile's header. It stays 0 for an enhanced
  // one, whose header is itself a record and is stepped over for want of a table entry.
  std::size_t firstRecord = 0;
};

namespace {

// A 4-byte type and a 4-byte size in bytes.
constexpr std::size_t kEmfRecordHead = 8;
constexpr std::size_t kWmfHeaderBytes = 18;
// A 4-byte size counted in 16-bit words and a 2-byte function number.
constexpr std::size_t kWmfRecordHead = 6;
constexpr UINT kWmfOpaque = 0x2;
constexpr UINT kWmfClipped = 0x4;

// Reads five numbers, eight single bytes and the face name from `at`, with numbers and characters
// of 4 and 2 bytes when wide, 2 and 1 otherwise. The wide form from 12 has its bytes at 32 and its
// name at 40; the narrow one from 6 has them at 16 and 24.
LOGFONT FontFromFields(RecordReader& r, std::size_t at, bool wide) {
  LOGFONT font;
  const std::size_t step = wide ? 4 : 2;
  auto field = [&](int i) { return wide ? r.S32(at + step * i) : r.S16(at + step * i); };
  font.lfHeight = field(0);
  font.lfWidth = field(1);
  font.lfEscapement = field(2);
  font.lfOrientation = field(3);
  font.lfWeight = field(4);
  const std::size_t bytes = at + step * 5;
  // The first four of the eight bytes are used, and the precision, quality and pitch fields keep
  // their zeros. If the record ends too early, all eight stay zero.
  if (const BYTE* b = r.Bytes(bytes, 8)) {
    font.lfItalic = b[0];
    font.lfUnderline = b[1];
    font.lfStrikeOut = b[2];
    font.lfCharSet = b[3];
  }
  const std::size_t face = bytes + 8;
  std::string name;
  if (wide) {
    // The name may be cut short by the end of the record: 60 bytes with the name at 40 leave (60 -
    // 40) / 2 = 10 units. The size is compared first because the unsigned subtraction would wrap.
    const std::size_t units = std::min<std::size_t>(32, (r.Size() > face ? r.Size() - face : 0) / 2);
    if (const BYTE* f = r.Bytes(face, units * 2)) name = Utf16ToUtf8(f, units);
  } else {
    const std::size_t n = std::min<std::size_t>(32, r.Size() > face ? r.Size() - face : 0);
    if (const BYTE* f = r.Bytes(face, n)) name = Latin1ToUtf8(f, n);
  }
  // c_str() ends the name at its first zero, which drops any padding behind it. At most 31 bytes
  // are copied into a zeroed array, so the result is terminated even for a longer name.
  std::strncpy(font.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return font;
}

MetaObject PenObject(int style, LONG width, COLORREF color) {
  MetaObject o;
  o.kind = MetaObject::Kind::Pen;
  o.penStyle = style;
  o.penWidth = width;
  // Drops the top byte, which in a COLORREF can hold flags, and keeps the plain colour.
  o.color = color & 0xFFFFFF;
  return o;
}

// Solid, null or hatched; a hatch that is not one of the six fills solid.
MetaObject BrushObject(UINT style, COLORREF color, std::uint32_t hatch) {
  MetaObject o;
  o.kind = MetaObject::Kind::Brush;
  // Styles other than null begin as solid, and a valid hatch then overrides that. Picture brushes
  // go through PatternBrushObject instead.
  o.brushStyle = style == BS_NULL ? BS_NULL : BS_SOLID;
  if (style == BS_HATCHED && hatch <= static_cast<std::uint32_t>(HS_DIAGCROSS)) {
    o.brushStyle = BS_HATCHED;
    o.hatch = static_cast<int>(hatch);
  }
  o.color = color & 0xFFFFFF;
  return o;
}

// A brush of the picture's pixels; a picture that cannot be read still takes
// its place in the table, as a solid black brush.
MetaObject PatternBrushObject(const std::optional<RecordDib>& dib) {
  // Starting from a solid brush gives the unreadable case its result; a picture that was read
  // replaces the style and adds decoded pixels.
  MetaObject o = BrushObject(BS_SOLID, 0, 0);
  if (!dib) return o;
  o.brushStyle = BS_DIBPATTERN;
  o.pattern = std::make_shared<const PixelSurface>(DecodeDibPicture(dib->format, dib->bits));
  return o;
}

MetaObject RegionObject(const std::vector<RECT>& rects) {
  MetaObject o;
  o.kind = MetaObject::Kind::Region;
  // Begins with an empty rectangle and lets SetRegionRects build the bands, so an empty list still
  // yields a valid, empty region.
  auto region = std::make_shared<Region>(RECT{});
  SetRegionRects(*region, rects);
  o.region = std::move(region);
  return o;
}

// Source rows of a blit count from the picture's top; StretchDIBits counts
// those of a bottom-up picture from its bottom.
RECT BlitSource(const RecordDib& dib, LONG x, LONG y, LONG width, LONG height) {
  // Turns the count around for bottom-up pictures: in one 100 rows high, 20 rows from y = 10
  // become 100 - 10 - 20 = 70 to 90. Every blit has to pass through here so that DrawBitmap meets
  // a single convention.
  const LONG top = dib.format.topDown ? y : dib.format.height - y - height;
  return RECT{x, top, x + width, top + height};
}

MetaObject FontObject(const LOGFONT& font) {
  MetaObject o;
  o.kind = MetaObject::Kind::Font;
  o.font = font;
  return o;
}

// `count` points of two `step`-byte coordinates from `at`; none when the
// record does not hold them all.
std::vector<POINT> ReadPoints(RecordReader& r, std::size_t at, std::size_t count, bool wide) {
  const std::size_t step = wide ? 4 : 2;
  std::vector<POINT> points;
  // The second test limits the count by the record's size, so a product that wrapped around cannot
  // pass and the reserve below stays in proportion to the data.
  if (!r.Has(at, count * 2 * step) || count > r.Size()) return points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + i * 2 * step;
    points.push_back(wide ? POINT{r.S32(p), r.S32(p + 4)} : POINT{r.S16(p), r.S16(p + 2)});
  }
  return points;
}

// ---- enhanced metafile records; fields start after the 8-byte head

using EmfPlay = void (*)(MetafileCanvas&, RecordReader&);

// The two text records differ just in the size of their characters. The text lies at an offset
// counted from the start of the record, and the box is handed on only when the background is to be
// filled.
void EmfText(MetafileCanvas& c, RecordReader& r, bool wide) {
  const LONG x = r.S32(36), y = r.S32(40);
  const std::size_t chars = r.U32(44), offset = r.U32(48);
  const UINT options = r.U32(52);
  RECT box{r.S32(56), r.S32(60), r.S32(64), r.S32(68)};
  const std::size_t bytes = chars * (wide ? 2 : 1);
  // A character takes at least one byte, so a count above the record's size is false and nothing
  // is drawn.
  if (chars > r.Size()) return;
  const BYTE* text = r.Bytes(offset, bytes);
  if (!text) return;
  c.Text(x, y, wide ? Utf16ToUtf8(text, chars) : Latin1ToUtf8(text, chars),
         (options & ETO_OPAQUE) ? &box : nullptr);
}

// Points of a Bézier or line record: count at 24, points from 28.
std::vector<POINT> EmfPoints(RecordReader& r, bool wide) { return ReadPoints(r, 28, r.U32(24), wide); }

// Rectangles in device units: the RGNDATA at 16 (header of 32 bytes, the
// count at 8 in it, then the rectangles).
constexpr std::size_t kEmfRegionData = 16;
// Counted from the region data, not from the record: the number of rectangles is at 16 + 8 = 24
// and the first one at 16 + 32 = 48. Three rectangles thus need a record of at least 48 + 3 * 16 =
// 96 bytes.
constexpr std::size_t kRegionDataCount = 8;
constexpr std::size_t kRegionDataHeader = 32;

// Sets the clip from a list of rectangles combined by the given mode. A record that claims more
// rectangles than it holds is passed over, leaving the clip as it was.
void EmfSelectClipRegion(MetafileCanvas& c, RecordReader& r) {
  const std::size_t bytes = r.U32(8);
  const int mode = r.S32(12);
  // No region data at all is a request in itself, passed on as a null region along with the mode.
  if (bytes == 0) {
    c.SelectClipRegion(nullptr, false, mode);
    return;
  }
  const std::size_t count = r.U32(kEmfRegionData + kRegionDataCount);
  const std::size_t at = kEmfRegionData + kRegionDataHeader;
  if (count > r.Size() || !r.Has(at, count * 16)) return;
  std::vector<RECT> rects;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + 16 * i;
    rects.push_back(RECT{r.S32(p), r.S32(p + 4), r.S32(p + 8), r.S32(p + 12)});
  }
  // Lives on the stack for this one call, unlike region objects, which stay in the table.
  Region region(RECT{});
  SetRegionRects(region, rects);
  c.SelectClipRegion(&region, false, mode);
}

// Offsets of the picture fields of each bitmap record.
struct EmfDibFields {
  // Positions of fields within the record. The info and bits fields found there hold offsets in
  // their turn, again from the record's start, so reading a picture takes two steps.
  std::size_t info, infoBytes, bits, bitsBytes, usage;
};
constexpr EmfDibFields kStretchDibFields{48, 52, 56, 60, 64};
// Here the usage field comes before the other four, at 80, so the initialiser is not in rising
// order.
constexpr EmfDibFields kBlitFields{84, 88, 92, 96, 80};

// Reads the five fields and leaves the checking to ReadRecordDib, which gives nothing when the
// picture cannot be used. `rows` is set for a record that stores just part of the picture's lines.
std::optional<RecordDib> EmfDib(RecordReader& r, const EmfDibFields& f, int rows = -1) {
  return ReadRecordDib(r, r.U32(f.info), r.U32(f.infoBytes), r.U32(f.bits), r.U32(f.bitsBytes), r.U32(f.usage),
                       rows);
}

void EmfStretchDibits(MetafileCanvas& c, RecordReader& r) {
  // The source size is at 40 and 44, but the destination size comes after the raster operation, at
  // 72 and 76. Source rows are already in the form DrawBitmap takes, so they do not go through
  // BlitSource.
  const LONG x = r.S32(24), y = r.S32(28), xs = r.S32(32), ys = r.S32(36), ws = r.S32(40), hs = r.S32(44);
  const std::optional<RecordDib> dib = EmfDib(r, kStretchDibFields);
  if (dib) c.DrawBitmap(*dib, RECT{x, y, x + r.S32(72), y + r.S32(76)}, RECT{xs, ys, xs + ws, ys + hs}, r.U32(68));
}

// The bits hold only the scan lines from the first one given.
void EmfSetDibitsToDevice(MetafileCanvas& c, RecordReader& r) {
  const LONG x = r.S32(24), y = r.S32(28), xs = r.S32(32), ys = r.S32(36), w = r.S32(40), h = r.S32(44);
  const LONG first = r.S32(68), scans = r.S32(72);
  // Without lines there is nothing to draw, and a negative start would shift the source the wrong
  // way.
  if (scans <= 0 || first < 0) return;
  const std::optional<RecordDib> dib = EmfDib(r, kStretchDibFields, scans);
  // Moves the source from the full picture to the stored lines: with ys = 20 and lines from 16 on,
  // it starts at row 4 of the bits. The size is the same on both sides, as this record does not
  // stretch.
  if (dib) c.DrawBitmap(*dib, RECT{x, y, x + w, y + h}, RECT{xs, ys - first, xs + w, ys - first + h}, SRCCOPY);
}

// BitBlt and StretchBlt: without a picture they are operations of the brush.
void EmfBlit(MetafileCanvas& c, RecordReader& r, bool stretched) {
  const LONG x = r.S32(24), y = r.S32(28), w = r.S32(32), h = r.S32(36);
  const DWORD rop = r.U32(40);
  const RECT destination{x, y, x + w, y + h};
  // Must be tested before reading a picture, since a missing one is valid here while an unreadable
  // one draws nothing.
  if (r.U32(kBlitFields.infoBytes) == 0) {
    c.PatBlt(destination, rop);
    return;
  }
  const std::optional<RecordDib> dib = EmfDib(r, kBlitFields);
  if (!dib) return;
  // A plain BitBlt record has no source size, so the fields at 100 and 104 are read for the
  // stretched kind alone, and otherwise the destination's size serves.
  const LONG ws = stretched ? r.S32(100) : w, hs = stretched ? r.S32(104) : h;
  c.DrawBitmap(*dib, destination, BlitSource(*dib, r.S32(44), r.S32(48), ws, hs), rop);
}

struct EmfEntry {
  DWORD type;
  EmfPlay play;
};

// Searched from the top for a matching type, so the order is free but a type must appear once.
// Lambdas without captures turn into plain function pointers, which keeps the table constant.
// Offsets count from the start of the record, so the first field is at 8. Types 85 to 89 repeat 2
// to 6 with 16-bit points: 85 - 83 = 2.
constexpr EmfEntry kEmfRecords[] = {
    {2, [](MetafileCanvas& c, RecordReader& r) { c.PolyBezier(EmfPoints(r, true)); }},
    {5, [](MetafileCanvas& c, RecordReader& r) { c.PolyBezierTo(EmfPoints(r, true)); }},
    {6, [](MetafileCanvas& c, RecordReader& r) { c.PolylineTo(EmfPoints(r, true)); }},
    {3, [](MetafileCanvas& c, RecordReader& r) { c.Polygon(EmfPoints(r, true)); }},
    {4, [](MetafileCanvas& c, RecordReader& r) { c.Polyline(EmfPoints(r, true)); }},
    {9, [](MetafileCanvas& c, RecordReader& r) { c.SetWindowExt(r.S32(8), r.S32(12)); }},
    {10, [](MetafileCanvas& c, RecordReader& r) { c.SetWindowOrg(r.S32(8), r.S32(12)); }},
    {11, [](MetafileCanvas& c, RecordReader& r) { c.SetViewportExt(r.S32(8), r.S32(12)); }},
    {12, [](MetafileCanvas& c, RecordReader& r) { c.SetViewportOrg(r.S32(8), r.S32(12)); }},
    {17, [](MetafileCanvas& c, RecordReader& r) { c.SetMapMode(r.S32(8)); }},
    {18, [](MetafileCanvas& c, RecordReader& r) { c.SetBkMode(r.S32(8)); }},
    {19, [](MetafileCanvas& c, RecordReader& r) { c.SetPolyFillMode(r.S32(8)); }},
    {22, [](MetafileCanvas& c, RecordReader& r) { c.SetTextAlign(r.U32(8)); }},
    {24, [](MetafileCanvas& c, RecordReader& r) { c.SetTextColor(r.U32(8) & 0xFFFFFF); }},
    {25, [](MetafileCanvas& c, RecordReader& r) { c.SetBkColor(r.U32(8) & 0xFFFFFF); }},
    {27, [](MetafileCanvas& c, RecordReader& r) { c.MoveTo(r.S32(8), r.S32(12)); }},
    {29, [](MetafileCanvas& c, RecordReader& r) { c.ExcludeClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); }},
    {30,
     [](MetafileCanvas& c, RecordReader& r) { c.IntersectClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); }},
    {33, [](MetafileCanvas& c, RecordReader&) { c.SaveState(); }},
    {34, [](MetafileCanvas& c, RecordReader& r) { c.RestoreState(r.S32(8)); }},
    {37,
     [](MetafileCanvas& c, RecordReader& r) {
       // The flag bit picks the stock objects, and the rest is the index: 0x80000005 selects stock
       // object 5, NULL_BRUSH. Without the flag it is an index into the metafile's own table.
       const DWORD index = r.U32(8);
       if (index & ENHMETA_STOCK_OBJECT) c.SelectStockObject(static_cast<int>(index & ~ENHMETA_STOCK_OBJECT));
       else c.SelectObject(index);
     }},
    {38,
     [](MetafileCanvas& c, RecordReader& r) {
       // The width is stored as a point, so its unused y at 20 is skipped and the colour is read
       // from 24. Enhanced records name the table slot they fill, at 8.
       c.PutObject(r.U32(8), PenObject(r.S32(12), r.S32(16), r.U32(24)));
     }},
    {39,
     [](MetafileCanvas& c, RecordReader& r) {
       c.PutObject(r.U32(8), BrushObject(r.U32(12), r.U32(16), r.U32(20)));
     }},
    {40, [](MetafileCanvas& c, RecordReader& r) { c.DeleteObject(r.U32(8)); }},
    {42,
     [](MetafileCanvas& c, RecordReader& r) { c.Ellipse(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); }},
    {43,
     [](MetafileCanvas& c, RecordReader& r) {
       c.Rectangle(r.S32(8), r.S32(12), r.S32(16), r.S32(20));
     }},
    {54, [](MetafileCanvas& c, RecordReader& r) { c.LineTo(r.S32(8), r.S32(12)); }},
    {59, [](MetafileCanvas& c, RecordReader&) { c.BeginPath(); }},
    {60, [](MetafileCanvas& c, RecordReader&) { c.EndPath(); }},
    {61, [](MetafileCanvas& c, RecordReader&) { c.CloseFigure(); }},
    {62, [](MetafileCanvas& c, RecordReader&) { c.FillPath(); }},
    {63, [](MetafileCanvas& c, RecordReader&) { c.StrokeAndFillPath(); }},
    {64, [](MetafileCanvas& c, RecordReader&) { c.StrokePath(); }},
    {67, [](MetafileCanvas& c, RecordReader& r) { c.SelectClipPath(r.S32(8)); }},
    {68, [](MetafileCanvas& c, RecordReader&) { c.AbortPath(); }},
    {75, EmfSelectClipRegion},
    {76, [](MetafileCanvas& c, RecordReader& r) { EmfBlit(c, r, false); }},
    {77, [](MetafileCanvas& c, RecordReader& r) { EmfBlit(c, r, true); }},
    {80, EmfSetDibitsToDevice},
    {81, EmfStretchDibits},
    {82,
     [](MetafileCanvas& c, RecordReader& r) {
       // The font starts at 12, behind the slot number.
       c.PutObject(r.U32(8), FontObject(FontFromFields(r, 12, true)));
     }},
    {83, [](MetafileCanvas& c, RecordReader& r) { EmfText(c, r, false); }},
    {84, [](MetafileCanvas& c, RecordReader& r) { EmfText(c, r, true); }},
    {85, [](MetafileCanvas& c, RecordReader& r) { c.PolyBezier(EmfPoints(r, false)); }},
    {86, [](MetafileCanvas& c, RecordReader& r) { c.Polygon(EmfPoints(r, false)); }},
    {87, [](MetafileCanvas& c, RecordReader& r) { c.Polyline(EmfPoints(r, false)); }},
    {88, [](MetafileCanvas& c, RecordReader& r) { c.PolyBezierTo(EmfPoints(r, false)); }},
    {89, [](MetafileCanvas& c, RecordReader& r) { c.PolylineTo(EmfPoints(r, false)); }},
    {94,
     [](MetafileCanvas& c, RecordReader& r) {
       // The usage comes first, at 12, and is passed last.
       c.PutObject(r.U32(8), PatternBrushObject(ReadRecordDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28),
                                                              r.U32(12))));
     }},
    {95,
     [](MetafileCanvas& c, RecordReader& r) {
       // The extended pen has its style at 28, width at 32 and colour at 40; the four bytes at 36
       // are not read.
       c.PutObject(r.U32(8), PenObject(r.S32(28), r.S32(32), r.U32(40)));
     }},
};

// Plays records until the end record, the end of the bytes or a size that does not fit. What was
// drawn before a bad record stays.
void PlayEmfRecords(MetafileCanvas& canvas, const std::vector<BYTE>& bytes) {
  std::size_t offset = 0;
  while (bytes.size() - offset >= kEmfRecordHead) {
    RecordReader head(bytes.data() + offset, kEmfRecordHead);
    const DWORD type = head.U32(0), size = head.U32(4);
    // A size below the head would leave the loop stuck at the same place if it were 0, and one
    // past the end would carry the offset beyond the bytes. Keeping the offset within them also
    // stops the unsigned subtraction in the loop condition from wrapping.
    if (size < kEmfRecordHead || size > bytes.size() - offset) return;
    if (type == EMR_EOF) return;
    for (const EmfEntry& entry : kEmfRecords)
      if (entry.type == type) {
        // The reader covers this record alone, so field offsets start at its head and a short
        // record cannot reach into the next one.
        RecordReader record(bytes.data() + offset, size);
        entry.play(canvas, record);
        break;
      }
    offset += size;
  }
}

// ---- Windows metafile records; parameters start after the 6-byte head

using WmfPlay = void (*)(MetafileCanvas&, RecordReader&);

void WmfTextOut(MetafileCanvas& c, RecordReader& r) {
  // The count is unsigned, so it is converted before it widens; a negative value would otherwise
  // become a huge size.
  const std::size_t count = static_cast<std::uint16_t>(r.S16(6));
  // Text is padded to whole words, and the position follows it: 5 characters take 6 bytes, so y is
  // at 14 and x at 16.
  const std::size_t after = 8 + (count + 1) / 2 * 2;
  const BYTE* text = r.Bytes(8, count);
  if (!text) return;
  c.Text(r.S16(after + 2), r.S16(after), Latin1ToUtf8(text, count), nullptr);
}

// Here the position comes before the text, y first. The box is present only with one of two
// options, so the text starts at 14 without it and at 22 with it.
void WmfExtTextOut(MetafileCanvas& c, RecordReader& r) {
  const LONG y = r.S16(6), x = r.S16(8);
  const std::size_t count = static_cast<std::uint16_t>(r.S16(10));
  const UINT options = r.U16(12);
  std::size_t at = 14;
  RECT box{};
  // Either option makes room for the box, and both must be tested to find the text, although the
  // box is handed on for the opaque one alone.
  if (options & (kWmfOpaque | kWmfClipped)) {
    box = RECT{r.S16(14), r.S16(16), r.S16(18), r.S16(20)};
    at += 8;
  }
  const BYTE* text = r.Bytes(at, count);
  if (!text) return;
  c.Text(x, y, Latin1ToUtf8(text, count), (options & kWmfOpaque) ? &box : nullptr);
}

// A region object: a header of 22 bytes from 6 (the scan count at 10 in
// it), then scans of a count of edges, top, bottom, the edges in pairs and
// the count again.
constexpr std::size_t kWmfRegionScanCount = 6 + 10;
// From the start of the record: the scan count is at 16 and the first scan at 28.
constexpr std::size_t kWmfRegionScans = 6 + 22;

// Turns each pair of edges of a scan into a rectangle between the scan's top and bottom. A scan
// that runs past the record ends the reading, and the rectangles found so far are kept.
void WmfCreateRegion(MetafileCanvas& c, RecordReader& r) {
  const std::size_t scans = r.U16(kWmfRegionScanCount);
  std::vector<RECT> rects;
  std::size_t at = kWmfRegionScans;
  for (std::size_t i = 0; i < scans && r.Has(at, 6); ++i) {
    const std::size_t edges = r.U16(at);
    const LONG top = r.S16(at + 2), bottom = r.S16(at + 4);
    // Covers the edges and the repeated count behind them. A scan with two edges takes 6 + 4 + 2 =
    // 12 bytes and gives one rectangle.
    if (!r.Has(at + 6, edges * 2 + 2)) break;
    for (std::size_t e = 0; e + 1 < edges; e += 2)
      rects.push_back(RECT{r.S16(at + 6 + 2 * e), top, r.S16(at + 8 + 2 * e), bottom});
    at += 6 + edges * 2 + 2;
  }
  // Added even when there are no rectangles, because later records count on its place in the
  // table.
  c.AddObject(RegionObject(rects));
}

// Records without a picture are one word longer than their function's high
// byte says, and are operations of the brush.
bool WmfHasPicture(RecordReader& r, WORD function) { return r.Size() != 2 * std::size_t((function >> 8) + 3); }

// A rectangle stored as height, width, y, x from `at`, as the picture
// records hold their destinations and sources.
RECT WmfBox(RecordReader& r, std::size_t at) {
  // The second half of the box holds the position and the first half the size, so right and bottom
  // are sums: 20, 30, 5, 7 from `at` gives x = 7, y = 5, right = 37, bottom = 25.
  const LONG x = r.S16(at + 6), y = r.S16(at + 4);
  return RECT{x, y, x + r.S16(at + 2), y + r.S16(at)};
}

void WmfStretchDib(MetafileCanvas& c, RecordReader& r) {
  // After the operation at 6 and the usage at 10 come the source box at 12, the destination box at
  // 20 and the packed picture at 28.
  const std::optional<RecordDib> dib = ReadPackedDib(r, 28, r.U16(10));
  if (dib) c.DrawBitmap(*dib, WmfBox(r, 20), WmfBox(r, 12), r.U32(6));
}

// The blits: the source box at `source`, the destination after it (after a
// spare word when there is no picture).
void WmfBlit(MetafileCanvas& c, RecordReader& r, WORD function, std::size_t source, bool stretched) {
  // A stretched source is a full box of 8 bytes, while a plain one is y and x in 4. With the
  // source at 10 the destination is at 18 or 14, and the picture 8 bytes after that.
  const std::size_t destination = source + (stretched ? 8 : 4);
  // For 0x0940 the high byte is 9, so a record of exactly 2 * (9 + 3) = 24 bytes has no picture.
  // The spare word then moves the destination box by 2.
  if (!WmfHasPicture(r, function)) {
    c.PatBlt(WmfBox(r, destination + 2), r.U32(6));
    return;
  }
  const std::optional<RecordDib> dib = ReadPackedDib(r, destination + 8, DIB_RGB_COLORS);
  if (!dib) return;
  const RECT to = WmfBox(r, destination);
  const LONG w = stretched ? r.S16(source + 2) : to.right - to.left;
  const LONG h = stretched ? r.S16(source) : to.bottom - to.top;
  // The stretched form stores height and width before the position, so its y and x are 4 bytes
  // further on.
  const std::size_t origin = stretched ? source + 4 : source;
  c.DrawBitmap(*dib, to, BlitSource(*dib, r.S16(origin + 2), r.S16(origin), w, h), r.U32(6));
}

// The bits hold only the scan lines from the first one given.
void WmfSetDibToDevice(MetafileCanvas& c, RecordReader& r) {
  const LONG first = r.U16(10), scans = r.U16(8);
  // Tested before the picture is read, because the number of lines is passed on as its row count.
  if (scans == 0) return;
  const std::optional<RecordDib> dib = ReadPackedDib(r, 24, r.U16(6), scans);
  if (!dib) return;
  const RECT to = WmfBox(r, 16);
  // Rows count from the first stored line, as in the enhanced record.
  const LONG xs = r.S16(14), ys = r.S16(12) - first;
  c.DrawBitmap(*dib, to, RECT{xs, ys, xs + to.right - to.left, ys + to.bottom - to.top}, SRCCOPY);
}

struct WmfEntry {
  WORD function;
  WmfPlay play;
};

// Windows metafiles number their objects by order of creation, so skipping one would make later
// selections pick the wrong object.
void WmfPlaceholder(MetafileCanvas& c, RecordReader&) {
  MetaObject o;
  o.kind = MetaObject::Kind::Placeholder;
  c.AddObject(o);
}

// Parameters are stored last first, so y comes before x and bottom before right, and the calls
// read from the higher offset down. Create records carry no slot number, so they use AddObject
// where the enhanced ones use PutObject. Function numbers must be unique, as the first match is
// taken.
constexpr WmfEntry kWmfRecords[] = {
    {0x001E, [](MetafileCanvas& c, RecordReader&) { c.SaveState(); }},
    {0x0102, [](MetafileCanvas& c, RecordReader& r) { c.SetBkMode(r.S16(6)); }},
    {0x0103, [](MetafileCanvas& c, RecordReader& r) { c.SetMapMode(r.S16(6)); }},
    {0x0106, [](MetafileCanvas& c, RecordReader& r) { c.SetPolyFillMode(r.S16(6)); }},
    {0x0127, [](MetafileCanvas& c, RecordReader& r) { c.RestoreState(r.S16(6)); }},
    {0x012C, [](MetafileCanvas& c, RecordReader& r) { c.SelectObject(r.U16(6)); }},
    {0x012D, [](MetafileCanvas& c, RecordReader& r) { c.SelectObject(r.U16(6)); }},
    {0x012E, [](MetafileCanvas& c, RecordReader& r) { c.SetTextAlign(r.U16(6)); }},
    {0x01F0, [](MetafileCanvas& c, RecordReader& r) { c.DeleteObject(r.U16(6)); }},
    {0x0201, [](MetafileCanvas& c, RecordReader& r) { c.SetBkColor(r.U32(6) & 0xFFFFFF); }},
    {0x0209, [](MetafileCanvas& c, RecordReader& r) { c.SetTextColor(r.U32(6) & 0xFFFFFF); }},
    {0x020B, [](MetafileCanvas& c, RecordReader& r) { c.SetWindowOrg(r.S16(8), r.S16(6)); }},
    {0x020C, [](MetafileCanvas& c, RecordReader& r) { c.SetWindowExt(r.S16(8), r.S16(6)); }},
    {0x0213, [](MetafileCanvas& c, RecordReader& r) { c.LineTo(r.S16(8), r.S16(6)); }},
    {0x0214, [](MetafileCanvas& c, RecordReader& r) { c.MoveTo(r.S16(8), r.S16(6)); }},
    {0x02FA,
     [](MetafileCanvas& c, RecordReader& r) {
       // The width is a point here too: x is at 8, the y at 10 is skipped, and the colour is at
       // 12.
       c.AddObject(PenObject(r.U16(6), r.S16(8), r.U32(12)));
     }},
    {0x02FB,
     [](MetafileCanvas& c, RecordReader& r) { c.AddObject(FontObject(FontFromFields(r, 6, false))); }},
    {0x02FC,
     [](MetafileCanvas& c, RecordReader& r) { c.AddObject(BrushObject(r.U16(6), r.U32(8), r.U16(12))); }},
    {0x0324,
     [](MetafileCanvas& c, RecordReader& r) {
       // Read as unsigned, so more than 32767 points do not turn negative; ReadPoints then checks
       // that the record holds them.
       c.Polygon(ReadPoints(r, 8, static_cast<std::uint16_t>(r.S16(6)), false));
     }},
    {0x0325,
     [](MetafileCanvas& c, RecordReader& r) {
       c.Polyline(ReadPoints(r, 8, static_cast<std::uint16_t>(r.S16(6)), false));
     }},
    {0x0415, [](MetafileCanvas& c, RecordReader& r) { c.ExcludeClipRect(r.S16(12), r.S16(10), r.S16(8), r.S16(6)); }},
    {0x0416,
     [](MetafileCanvas& c, RecordReader& r) { c.IntersectClipRect(r.S16(12), r.S16(10), r.S16(8), r.S16(6)); }},
    {0x0418,
     [](MetafileCanvas& c, RecordReader& r) { c.Ellipse(r.S16(12), r.S16(10), r.S16(8), r.S16(6)); }},
    {0x041B,
     [](MetafileCanvas& c, RecordReader& r) {
       c.Rectangle(r.S16(12), r.S16(10), r.S16(8), r.S16(6));
     }},
    {0x0521, WmfTextOut},
    {0x061D, [](MetafileCanvas& c, RecordReader& r) { c.PatBlt(WmfBox(r, 10), r.U32(6)); }},
    {0x0940, [](MetafileCanvas& c, RecordReader& r) { WmfBlit(c, r, 0x0940, 10, false); }},
    {0x0A32, WmfExtTextOut},
    {0x0B41, [](MetafileCanvas& c, RecordReader& r) { WmfBlit(c, r, 0x0B41, 10, true); }},
    {0x0D33, WmfSetDibToDevice},
    {0x0F43, WmfStretchDib},
    {0x0142,
     [](MetafileCanvas& c, RecordReader& r) { c.AddObject(PatternBrushObject(ReadPackedDib(r, 10, r.U16(8)))); }},
    {0x06FF, WmfCreateRegion},
    // Objects that are not drawn here still take their place in the table.
    {0x00F7, WmfPlaceholder},
    {0x01F9, WmfPlaceholder},
};

// Works like the enhanced loop, but starts after the file's header and ends at function 0.
void PlayWmfRecords(MetafileCanvas& canvas, const EnhMetaFile& metafile) {
  const std::vector<BYTE>& bytes = metafile.bytes;
  std::size_t offset = metafile.firstRecord;
  // The offset is compared first because the subtraction is unsigned and would wrap if it lay past
  // the end.
  while (offset <= bytes.size() && bytes.size() - offset >= kWmfRecordHead) {
    RecordReader head(bytes.data() + offset, kWmfRecordHead);
    // Sizes are in words. Doubling in 64 bits keeps a huge one huge: 0x80000003 words would wrap
    // to 6 bytes in 32 bits and pass the check below.
    const std::uint64_t size = std::uint64_t{head.U32(0)} * 2;
    const WORD function = head.U16(4);
    if (size < kWmfRecordHead || size > bytes.size() - offset) return;
    if (function == 0) return;
    for (const WmfEntry& entry : kWmfRecords)
      if (entry.function == function) {
        RecordReader record(bytes.data() + offset, static_cast<std::size_t>(size));
        entry.play(canvas, record);
        break;
      }
    offset += static_cast<std::size_t>(size);
  }
}

// Fills the header field by field and then checks it, so its contents mean nothing when this
// returns false. The header must start with the right type and signature and have a size that the
// data can hold.
bool ReadEmfHeader(const BYTE* data, std::size_t size, ENHMETAHEADER& h) {
  if (!data || size < kEnhMetaHeaderBytes) return false;
  RecordReader r(data, size);
  h.iType = r.U32(0);
  h.nSize = r.U32(4);
  h.rclBounds = RECTL{r.S32(8), r.S32(12), r.S32(16), r.S32(20)};
  h.rclFrame = RECTL{r.S32(24), r.S32(28), r.S32(32), r.S32(36)};
  h.dSignature = r.U32(40);
  h.nVersion = r.U32(44);
  h.nBytes = r.U32(48);
  h.nRecords = r.U32(52);
  h.nHandles = r.U16(56);
  h.nPalEntries = r.U32(68);
  h.szlDevice = SIZEL{r.S32(72), r.S32(76)};
  h.szlMillimeters = SIZEL{r.S32(80), r.S32(84)};
  return h.iType == EMR_HEADER && h.dSignature == ENHMETA_SIGNATURE &&
         h.nSize >= kEnhMetaHeaderBytes && h.nSize <= size;
}

}  // namespace

// Returns null for data that does not start with a valid header. The bytes are copied, so the
// caller may free its buffer at once; the handle is freed with DeleteEnhMetaFile.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  ENHMETAHEADER header;
  if (!ReadEmfHeader(data, size, header)) return nullptr;
  auto* metafile = new EnhMetaFile;
  metafile->bytes.assign(data, data + size);
  metafile->header = header;
  metafile->objectCount = header.nHandles;
  return metafile;
}

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC, const METAFILEPICT* picture) {
  if (!data || size < kWmfHeaderBytes) return nullptr;
  RecordReader r(data, size);
  const WORD type = r.U16(0), headerWords = r.U16(2);
  // The header gives its own length in words, normally 9 for 18 bytes. It must cover at least the
  // fields read here and end within the data, since the first record is found from it.
  if ((type != 1 && type != 2) || headerWords * 2u < kWmfHeaderBytes || headerWords * 2u > size)
    return nullptr;
  auto* metafile = new EnhMetaFile;
  metafile->windows = true;
  metafile->bytes.assign(data, data + size);
  metafile->objectCount = r.U16(10);
  metafile->firstRecord = headerWords * 2u;
  // Without a picture description the extents keep the values METAFILEPICT starts with.
  if (picture) metafile->picture = *picture;
  // Windows metafiles have no such header, so one is made up for GetEnhMetaFileHeader. Its bounds
  // and frame are the picture's extents as given, not in the units a real header uses;
  // PlayEnhMetaFile does not read them for this kind.
  ENHMETAHEADER& h = metafile->header;
  h.iType = EMR_HEADER;
  h.nSize = kEnhMetaHeaderBytes;
  h.dSignature = ENHMETA_SIGNATURE;
  h.nBytes = size;
  h.nHandles = metafile->objectCount;
  h.rclBounds = RECTL{0, 0, metafile->picture.xExt, metafile->picture.yExt};
  h.rclFrame = h.rclBounds;
  return metafile;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
  if (!metafile) return 0;
  // Without a buffer the call just tells the size needed. A buffer that is too small gets nothing,
  // not a part of the header.
  if (!header) return static_cast<UINT>(kEnhMetaHeaderBytes);
  if (size < sizeof(ENHMETAHEADER)) return 0;
  *header = metafile->header;
  return static_cast<UINT>(kEnhMetaHeaderBytes);
}

UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE, UINT, PALETTEENTRY*) { return 0; }

// Draws the metafile into the rectangle. FALSE means nothing was played; a damaged record further
// on ends the playing but still gives TRUE.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect) {
  if (!hdc || !metafile || !rect) return FALSE;
  if (metafile->windows) {
    MetafileCanvas canvas(hdc, *rect, {}, {}, {}, true);
    if (!canvas.Usable()) return FALSE;
    // Set before the first record, since the records fill and select table slots.
    canvas.SetObjectCount(metafile->objectCount);
    // Without window records the picture's extents are the window.
    canvas.SetWindowExt(metafile->picture.xExt, metafile->picture.yExt);
    PlayWmfRecords(canvas, *metafile);
    return TRUE;
  }
  const ENHMETAHEADER& h = metafile->header;
  // Both sizes are divisors in the next step.
  if (h.szlMillimeters.cx <= 0 || h.szlMillimeters.cy <= 0) return FALSE;
  // The frame (0.01 mm) in reference-device pixels is what fills the target.
  const CanvasPoint perMm{double(h.szlDevice.cx) / h.szlMillimeters.cx,
                          double(h.szlDevice.cy) / h.szlMillimeters.cy};
  // The frame is in hundredths of a millimetre, hence the division by 100. A device 1920 pixels
  // and 480 mm wide has 4 pixels per mm, so a left edge of 2500 lies at 2500 * 4 / 100 = 100.
  CanvasPoint origin{h.rclFrame.left * perMm.x / 100, h.rclFrame.top * perMm.y / 100};
  // One side is made a double before subtracting, so a frame with extreme edges does not overflow
  // a LONG.
  CanvasPoint extent{(double(h.rclFrame.right) - h.rclFrame.left) * perMm.x / 100,
                     (double(h.rclFrame.bottom) - h.rclFrame.top) * perMm.y / 100};
  // A frame without width or height cannot be scaled to the target, so the bounds, already in
  // device pixels, take its place.
  if (extent.x == 0 || extent.y == 0) {
    origin = {double(h.rclBounds.left), double(h.rclBounds.top)};
    extent = {double(h.rclBounds.right) - h.rclBounds.left,
              double(h.rclBounds.bottom) - h.rclBounds.top};
  }
  MetafileCanvas canvas(hdc, *rect, origin, extent, perMm, false);
  if (!canvas.Usable()) return FALSE;
  canvas.SetObjectCount(metafile->objectCount);
  PlayEmfRecords(canvas, metafile->bytes);
  return TRUE;
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer) {
  // The bytes kept for a Windows metafile are not in the enhanced format, so there are none to
  // give.
  if (!metafile || metafile->windows) return 0;
  const UINT needed = static_cast<UINT>(metafile->bytes.size());
  // Called twice as a rule: once without a buffer for the size, then with one of at least that
  // size.
  if (!buffer) return needed;
  if (size < needed) return 0;
  std::memcpy(buffer, metafile->bytes.data(), needed);
  return needed;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
  if (!metafile) return FALSE;
  delete metafile;
  return TRUE;
}
