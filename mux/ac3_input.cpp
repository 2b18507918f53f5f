/*
 * Splits an AC-3 elementary stream into frames for the multiplexer. Setup must run first: it reads
 * the first frame's header and keeps the sampling rate that later headers rely on. ReadNextHeader
 * then books one unit per frame with its length and duration, and ReadPayload hands out frame
 * bytes behind a four-byte private stream header.
 */
#include "mux/ac3_input.h"

#include "mux/mux_assert.h"
#include "platform/sys/logging.h"

namespace {

constexpr uint32_t kSyncWord = 0x0B77;
constexpr uint32_t kSamplesPerFrame = 1536;
// The fourth code has no rate; FrameSize returns 0 for it, so Setup reports an error before the
// rate is used.
constexpr uint32_t kSamplingRates[4] = {48000, 44100, 32000, 0};
// Indexed by frame-size code / 2, as two neighbouring codes share a bit rate.
constexpr uint32_t kBitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
// 16-bit words per frame by sampling-rate code and frame-size code / 2.
constexpr uint32_t kFrameWords[3][19] = {
    {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
    {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393},
    {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920},
};

}  // namespace

CAc3Input::CAc3Input(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine)
    : CAudioInput(std::move(reader), engine) {}

// Uses up 16 bits of the reader and does not put them back.
bool CAc3Input::Probe(CBitReader& reader) { return reader.ReadBits(16) == kSyncWord; }

uint32_t CAc3Input::FrameSize(uint32_t samplingRateCode, uint32_t frameSizeCode) {
  if (samplingRateCode >= 3 || frameSizeCode >= 38) return 0;
  const uint32_t words = kFrameWords[samplingRateCode][frameSizeCode >> 1];
  // At 44100 Hz an odd code means one word more: code 16 gives 2 * 278 = 556 bytes and code 17
  // gives 558. At the other rates both codes of a pair give the same size.
  return 2 * words + ((frameSizeCode & 1) && samplingRateCode == 1 ? 2 : 0);
}

// Depends on samplingRateCode_, which must be set before the call.
uint32_t CAc3Input::CheckedFrameSize(uint32_t frameSizeCode) const {
  const uint32_t size = FrameSize(samplingRateCode_, frameSizeCode);
  if (size == 0) LogErrorAndExit("Invalid AC3 Audio stream header.");
  return size;
}

void CAc3Input::Setup(int audioNumber) {
  BeginSetup(audioNumber, kPrivateStream1, 1, kBufferSize, 0, "Scanning for header info: AC3 Audio stream %02x (%s)",
             audioNumber);
  if (reader_->ReadBits(16) != kSyncWord) LogErrorAndExit("Invalid AC3 Audio stream header.");
  ++syncWords_;
  // Skips the 16-bit checksum between the sync word and the rate code.
  reader_->ReadBits(16);
  samplingRateCode_ = reader_->ReadBits(2);
  const uint32_t frameSizeCode = reader_->ReadBits(6);
  frameSize_ = CheckedFrameSize(frameSizeCode);
  // Sync word, checksum and the two codes take 16 + 16 + 2 + 6 bits, so five bytes of the frame
  // are already read.
  headerSkip_ = 5;
  ++frameCount_;
  unit_.length = frameSize_;
  LogInfo("AC3 frame size = %d\n", static_cast<int>(frameSize_));
  bitRate_ = kBitRates[frameSizeCode >> 1];
  samplesPerSecond_ = kSamplingRates[samplingRateCode_];
  // A frame lasts 1536 samples, which is 32 ms at 48000 Hz.
  AppendUnit(FrameTime(kSamplesPerFrame, samplesPerSecond_));
  LogInfo("AC3 AUDIO STREAM:");
  LogInfo("Bit rate       : %8u bytes/sec (%3u kbit/sec)", bitRate_ * 128, bitRate_);
  LogInfo("Frequency      :     %d Hz", static_cast<int>(samplesPerSecond_));
}

CAudioInput::Header CAc3Input::ReadNextHeader() {
  const uint32_t word = reader_->ReadBits(16);
  // A mismatch at the end of the stream is the normal finish; anywhere else it is reported as an
  // error.
  if (word != kSyncWord) {
    if (!reader_->EndOfStream())
      LogErrorAndExit("Can't find next AC3 frame: @ %lld we have %04x - broken bit-stream?",
                      static_cast<long long>(scratchPosition_ / 8), word);
    return Header::kEnd;
  }
  reader_->ReadBits(16);
  // The rate code is passed over: the size is worked out with the one from Setup.
  reader_->ReadBits(2);
  unit_.length = CheckedFrameSize(reader_->ReadBits(6));
  ++frameCount_;
  AppendUnit(FrameTime(kSamplesPerFrame, samplesPerSecond_));
  return Header::kFrame;
}

void CAc3Input::DiscardIncompleteFrame() {
  LogWarning("Discarding incomplete final frame AC3 stream %d!", audioNumber_);
  // The frame was counted when its header was read, so the count is taken back.
  --frameCount_;
}

uint32_t CAc3Input::ReadPayload(uint8_t* destination, uint32_t budget) {
  Booking booking;
  uint32_t firstHeader = 0;
  // Data goes in behind four reserved bytes, filled in afterwards because the number of frames
  // started is known only then. The budget must exceed 4, as the unsigned subtraction would wrap
  // below that.
  const uint32_t read = ReadBehindHeader(destination, 4, budget - 4, booking, firstHeader);
  MuxAssert(read > 0, "bytes_read > 0");
  PutFrameHeader(destination, 0x80 + audioNumber_, booking.started, firstHeader);
  return read + 4;
}

void CAc3Input::ReportStatistics() {
  LogInfo("AUDIO_STATISTICS: %02x", streamId);
  LogInfo("Audio stream length %lld bytes.", static_cast<long long>(scratchPosition_ / 8));
  LogInfo("Frames         : %8u", frameCount_);
}
