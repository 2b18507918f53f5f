// The Windows icon codec: reads one image of an icon file (palette and 24-bit
// entries with their AND masks, 32-bit entries with their alpha, and
// PNG-compressed entries) and writes a one-image icon file.
#pragma once

#include <vector>

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

class IcoImage : public RasterImage {
 public:
  IcoImage() : RasterImage(kImageIco) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);

 private:
  struct Entry {
    LONG width = 0, height = 0;
    BYTE colorCount = 0;
    WORD bitCount = 0;
    DWORD bytes = 0, offset = 0;
  };
  bool ReadBitmapEntry(ImageStream* stream, const Entry& entry);
  bool ReadPngEntry(ImageStream* stream, const Entry& entry);
  void ReadPalette(ImageStream* stream, DWORD fileEntries);
  void ApplyMask(const BYTE* mask);
  std::vector<BYTE> BuildMask() const;
};
