/*
 * Plays an enhanced metafile into a rectangle and moves it, with its placeable header, through an
 * archive. PlayInRect derives a natural size from the header and lets PlaceInRect adjust a copy of
 * the rectangle before playback. SerializeMetaFile keeps one order both ways: header, byte count,
 * metafile bytes.
 */
#include "controls/vector_metafile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The natural size is the bounding box in tenths of a millimetre.
constexpr LONG kTenthsOfMmPerInch = 254;
constexpr WORD kHeaderPadding = 0;

enum class Align { Start, Centre, End };

struct Placement {
  Align vertical;
  Align horizontal;
};

// Modes 1 to 9.
constexpr Placement kPlacements[9] = {
    {Align::Start, Align::Start},  {Align::Start, Align::Centre},  {Align::Start, Align::End},
    {Align::Centre, Align::Start}, {Align::Centre, Align::Centre}, {Align::Centre, Align::End},
    {Align::End, Align::Start},    {Align::End, Align::Centre},    {Align::End, Align::End},
};

// Start keeps the low edge, End the high edge and Centre the midpoint: 0 to 100 with size 40
// centred becomes 30 to 70. A size above the span runs past the edges, so PlaceInRect clamps
// afterwards.
void Place(LONG& low, LONG& high, LONG size, Align align) {
  switch (align) {
    case Align::Start: high = low + size; break;
    case Align::Centre:
      low = (low + high - size) / 2;
      high = low + size;
      break;
    case Align::End: low = high - size; break;
  }
}

// The larger side of the rectangle shrinks to the picture's aspect, centred.
void Fit(RECT& r, LONG width, LONG height) {
  // A picture without area has no aspect and would divide by zero below, so the rectangle stays as
  // it is.
  if (width <= 0 || height <= 0) return;
  const std::int64_t across = std::int64_t{r.right - r.left} * height;
  const std::int64_t down = std::int64_t{r.bottom - r.top} * width;
  // The cross products compare the two aspects without rounding. A 200 by 100 rectangle and a
  // square 50 by 50 picture give 10000 against 5000, so the width shrinks to 100, from 50 to 150.
  if (across > down) {
    Place(r.left, r.right, static_cast<LONG>(std::int64_t{r.bottom - r.top} * width / height), Align::Centre);
  } else {
    Place(r.top, r.bottom, static_cast<LONG>(std::int64_t{r.right - r.left} * height / width), Align::Centre);
  }
}

LONG Inside(LONG value, LONG low, LONG high) { return std::max(low, std::min(value, high)); }

void ExchangeHeader(CArchive& archive, PlaceableMetaHeader& h) {
  // The signed box travels as WORD copies, which are put back after the exchange; when storing,
  // this restores the same values.
  WORD left = static_cast<WORD>(h.left), top = static_cast<WORD>(h.top), right = static_cast<WORD>(h.right),
       bottom = static_cast<WORD>(h.bottom), padding = kHeaderPadding;
  ExchangeField(archive, h.key);
  for (WORD* field : {&h.metafileHandle, &left, &top, &right, &bottom, &h.unitsPerInch})
    ExchangeField(archive, *field);
  ExchangeField(archive, h.reserved);
  ExchangeField(archive, h.checksum);
  ExchangeField(archive, padding);
  h.left = static_cast<std::int16_t>(left);
  h.top = static_cast<std::int16_t>(top);
  h.right = static_cast<std::int16_t>(right);
  h.bottom = static_cast<std::int16_t>(bottom);
}

}  // namespace

CVectorMetaFile::~CVectorMetaFile() { DeleteEnhMetaFile(m_metafile); }

void CVectorMetaFile::PlaceInRect(RECT* rect, LONG width, LONG height, int mode) {
  RECT& r = *rect;
  if (mode == kPlaceFit) {
    Fit(r, width, height);
    return;
  }
  if (mode < 1 || mode > 9) return;
  const RECT incoming = r;
  // Modes run row by row: mode 6 is entry 5, centred vertically and at the right edge.
  const Placement& p = kPlacements[mode - 1];
  Place(r.top, r.bottom, height, p.vertical);
  Place(r.left, r.right, width, p.horizontal);
  // Only the target rectangle is trimmed; playback still scales the whole picture into it, so an
  // oversized picture is squeezed, not cropped.
  r.left = Inside(r.left, incoming.left, incoming.right);
  r.right = Inside(r.right, incoming.left, incoming.right);
  r.top = Inside(r.top, incoming.top, incoming.bottom);
  r.bottom = Inside(r.bottom, incoming.top, incoming.bottom);
}

int CVectorMetaFile::PlayInRect(HDC dc, const RECT* rect, int mode) const {
  if (!m_metafile) return 0;
  RECT target = *rect;
  // Without units per inch there is no natural size, so every mode stretches. Otherwise 2880 units
  // at 1440 per inch give 508.
  if (m_header.unitsPerInch != 0) {
    const LONG width = (LONG{m_header.right} - m_header.left) * kTenthsOfMmPerInch / m_header.unitsPerInch;
    const LONG height = (LONG{m_header.bottom} - m_header.top) * kTenthsOfMmPerInch / m_header.unitsPerInch;
    PlaceInRect(&target, width, height, mode);
  }
  return PlayEnhMetaFile(dc, m_metafile, &target);
}

void CVectorMetaFile::SerializeMetaFile(CArchive& archive) {
  ExchangeHeader(archive, m_header);
  if (archive.IsStoring()) {
    // Without a metafile the size is 0, and the zero count written tells the loader to leave the
    // handle null.
    const UINT size = GetEnhMetaFileBits(m_metafile, 0, nullptr);
    std::vector<BYTE> bits(size);
    const DWORD stored = size ? GetEnhMetaFileBits(m_metafile, size, bits.data()) : 0;
    archive << stored;
    archive.Write(bits.data(), stored);
    return;
  }
  DWORD size;
  archive >> size;
  DeleteEnhMetaFile(m_metafile);
  // Cleared at once, so that leaving early or by an exception below can't make the destructor
  // delete the old handle again.
  m_metafile = nullptr;
  if (size == 0) return;
  archive.ExpectBytes(size, "the metafile");
  std::vector<BYTE> bits(size);
  archive.ReadExactly(bits.data(), size);
  m_metafile = SetEnhMetaFileBits(size, bits.data());
}
