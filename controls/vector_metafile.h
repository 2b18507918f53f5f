// CVectorMetaFile: an enhanced metafile with the placeable header it came
// with, played into a rectangle by a placement mode, and stored as header
// and metafile bytes.
#pragma once

#include "platform/archive/archive.h"
#include "platform/gdi/metafile_recorder.h"

// The placeable-metafile header: the picture's bounding box in its own
// units and how many of them make an inch.
struct PlaceableMetaHeader {
  DWORD key = 0;
  WORD metafileHandle = 0;
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  WORD unitsPerInch = 0;
  DWORD reserved = 0;
  WORD checksum = 0;
};

// Placement modes: 1 to 9 align the natural size top, middle or bottom by
// left, centre or right (clipped to the rectangle), 11 fits it keeping its
// aspect, any other stretches the picture over the rectangle.
constexpr int kPlaceFit = 11;

class CVectorMetaFile : public CMetaFileDC {
 public:
  CVectorMetaFile() = default;
  ~CVectorMetaFile() override;

  // 0 without a metafile, else whether playback drew.
  int PlayInRect(HDC dc, const RECT* rect, int mode) const;
  static void PlaceInRect(RECT* rect, LONG width, LONG height, int mode);
  void SerializeMetaFile(CArchive& archive);

  PlaceableMetaHeader m_header;
  HENHMETAFILE m_metafile = nullptr;
};
