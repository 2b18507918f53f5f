// The GIF codec. The reader decodes one frame (GIF87a and GIF89a) into a
// palette picture, or paints every frame onto a 24-bit screen-sized canvas
// when the file has no global colour table and a first frame smaller than the
// screen. The writer stores palette pictures as one frame and 24-bit pictures
// as a mosaic of small frames with their own colour tables; its code stream
// comes from a run-length emitter that never searches a string table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/image_format.h"
#include "imaging/raster_image.h"

// Where decoded rows go: the picture and the bottom-up index of the row that
// the next line fills.
struct GifRowCursor {
  LONG column = 0;
  LONG row = 0;
  RasterImage* picture = nullptr;
};

// The run-length emitter's state for one frame's code stream.
struct GifCodeEmitter {
  int runPixel = 0;
  int baseCode = 0;
  int runLength = 0;
  int tablePixel = 0;
  int tableSize = 0;
  bool justCleared = false;
  int codeWidth = 0;
  int initialWidth = 0;
  int codesSinceClear = 0;
  int bump = 0;
  int initialBump = 0;
  int clearLimit = 0;
  int initialClearLimit = 0;
  int maxCodes = 0;
  int clearCode = 0;
  int endCode = 0;
  std::uint32_t accumulator = 0;
  int bitCount = 0;
  BYTE block[255] = {};
  int blockLength = 0;
};

class GifImage : public RasterImage {
 public:
  GifImage() : RasterImage(kImageGif) {}
  bool ReadImage(ImageStream* stream);
  bool WriteImage(ImageStream* stream);

  const char* Comment() const { return comment_; }
  void SetComment(const char* text);
  LONG LoopCount() const { return loopCount_; }
  LONG DisposalMethod() const { return disposal_; }
  void SetDisposalMethod(LONG method) { disposal_ = method; }

 private:
  static constexpr int kReadAhead = 16384;
  static constexpr int kTableSlots = 4096;

  struct FrameDescriptor {
    LONG left = 0, top = 0, width = 0, height = 0;
    BYTE flags = 0;
  };

  // ---- reader
  bool ReadFrames(ImageStream* stream);
  int ReadFrame(ImageStream* stream, int frameIndex);
  bool ReadDescriptor(ImageStream* stream, FrameDescriptor& frame, BYTE* table, int& tableSize);
  void SetFramePalette(const BYTE* table, int tableSize);
  void PaintOnCanvas(const FrameDescriptor& frame);
  void AdoptCanvas();
  LONG CountFrames(ImageStream* stream);
  bool ReadExtension(ImageStream* stream);
  void SkipSubBlocks(ImageStream* stream);
  void SkipFrameData(ImageStream* stream);
  void StartFrameData(LONG height, BYTE flags);
  void SeekPastFrameData(ImageStream* stream);
  int NextBufferedByte(ImageStream* stream);
  void InitDecoder(int minimumCodeSize);
  int NextCode(ImageStream* stream);
  int RefillSubBlock(ImageStream* stream);
  int DecodeFrame(ImageStream* stream, GifRowCursor& cursor, LONG lineWidth);
  int StoreLine(GifRowCursor& cursor, BYTE* line, LONG length);
  void OverlayFrame(RasterImage& previous, const RasterImage& frame, LONG left, LONG top) const;
  bool OverlayFrameColours(RasterImage& previous, const RasterImage& frame, LONG left, LONG top) const;
  std::vector<bool> ClearPixels(const RasterImage& picture) const;
  bool KeyMayBeShared(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top, RGBQUAD key) const;
  static bool PaintsIndex(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top, LONG index);
  template <class Test>
  static bool AnyVisiblePixel(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top, Test test);
  template <class Paint>
  static void ForEachVisiblePixel(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top,
                                  Paint paint);

  // ---- writer
  void WriteScreenDescriptor();
  void WriteControlExtension();
  void WriteFrame(bool localTable);
  void WriteComment();
  void WriteTrueColorMosaic();
  void WriteWord(unsigned value);
  void WritePalette();
  int NextPixel();
  void EmitCodes(int initialWidth);
  void ResetCodeState();
  void PutCode(int code);
  void EmitPlain(int code);
  void ClearTable();
  void FlushRun();
  void FlushRunFromClear(int count);
  void FlushRunClearOrRepeat(int count);
  void FlushRunWithTable(int count);
  void RestoreClearLimit();
  int TriangleCost(int count) const;
  void PutBlockByte(BYTE byte);
  void WriteBlock();
  void FlushBlock();
  void FlushCodes();

  // Graphic-control bytes as they stand in the file: flags, delay, index.
  BYTE control_[4] = {};

  // Encoder pixel cursor.
  LONG encodeColumn_ = 0;
  LONG encodeRow_ = 0;
  std::int64_t pixelsLeft_ = 0;

  // Reader interlace state.
  bool interlaced_ = false;
  LONG nextRow_ = 0;
  LONG rowStep_ = 8;
  LONG frameHeight_ = 0;
  int pass_ = 0;

  // Reader read-ahead.
  int aheadPosition_ = kReadAhead + 1;
  int aheadLength_ = 0;
  std::unique_ptr<BYTE[]> ahead_ = std::make_unique<BYTE[]>(kReadAhead);

  // LZW decoder.
  int codeSize_ = 0;
  int clearCode_ = 0;
  int endCode_ = 0;
  int firstFree_ = 0;
  int topSlot_ = 0;
  int nextSlot_ = 0;
  int blockLeft_ = 0;
  int bitsLeft_ = 0;
  BYTE currentByte_ = 0;
  BYTE subBlock_[255] = {};
  int subBlockPosition_ = 0;
  std::unique_ptr<BYTE[]> stack_ = std::make_unique<BYTE[]>(kTableSlots);
  std::unique_ptr<BYTE[]> suffix_ = std::make_unique<BYTE[]>(kTableSlots);
  std::unique_ptr<std::uint16_t[]> prefix_ = std::make_unique<std::uint16_t[]>(kTableSlots);

  // Encoder.
  GifCodeEmitter emitter_;
  ImageStream* out_ = nullptr;

  char comment_[256] = {};
  LONG loopCount_ = 0;
  LONG disposal_ = 0;

  // Reading state across frames.
  LONG screenWidth_ = 0;
  LONG screenHeight_ = 0;
  BYTE globalTable_[768] = {};
  int globalSize_ = 0;
  int canvasCounter_ = 0;
  LONG firstTransparent_ = -1;
  // The transparent index of the graphic control block read last, for the
  // frame that follows it.
  LONG nextTransparent_ = -1;
  std::unique_ptr<RasterImage> canvas_;
};
