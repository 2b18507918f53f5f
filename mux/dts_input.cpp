/*
 * Cuts a DTS stream into access units and packs whole frames of it into packets. Setup reads the
 * first frame header, keeps its frame size and sampling rate for the rest of the stream and
 * appends the first unit. ReadNextHeader then parses one header per call and appends one unit for
 * it. ReadPayload divides by the frame size Setup stored, so Setup has to run first. A wrong sync
 * word or too short a frame ends the run by an exception from LogErrorAndExit.
 */
#include "mux/dts_input.h"

#include "mux/mux_assert.h"
#include "platform/sys/logging.h"

namespace {

constexpr uint32_t kSyncWord = 0x7FFE8001;
constexpr uint32_t kBitRates[32] = {32,  56,   64,   96,   112,  128,  192,  224,  256,  320,  384,
                                    448, 512,  576,  640,  768,  960,  1024, 1152, 1280, 1344, 1408,
                                    1411, 1472, 1536, 1920, 2048, 3072, 3840, 0,    0,    0};
constexpr uint32_t kSamplingRates[16] = {0, 8000,  16000, 32000, 0,     0,     11025, 22050,
                                         44100, 0, 0,     12000, 24000, 48000, 0,     0};

}  // namespace

CDtsInput::CDtsInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine)
    : CAudioInput(std::move(reader), engine) {}

bool CDtsInput::Probe(CBitReader& reader) { return reader.ReadBits(32) == kSyncWord; }

uint32_t CDtsInput::CheckedFrameSize(uint32_t size) const {
  if (size < kHeaderSkip) LogErrorAndExit("dts frame of %u bytes is smaller than its header.", size);
  return size;
}

void CDtsInput::Setup(int audioNumber) {
  BeginSetup(audioNumber, kPrivateStream1, 1, kBufferSize, 0, "Scanning for header info: dts Audio stream %02x (%s)",
             audioNumber);
  if (reader_->ReadBits(32) != kSyncWord) LogErrorAndExit("Invalid dts Audio stream header.");
  ++syncWords_;
  reader_->ReadBits(6);
  reader_->ReadBits(1);
  reader_->ReadBits(7);
  // The field holds the length less one, so 1005 means a frame of 1006 bytes. ReadPayload counts
  // frames by this first length, which later frames are expected to share.
  frameSize_ = CheckedFrameSize(reader_->ReadBits(14) + 1);
  reader_->ReadBits(6);
  samplingRateCode_ = reader_->ReadBits(4);
  bitRate_ = kBitRates[reader_->ReadBits(5)];
  reader_->ReadBits(5);
  ++frameCount_;
  headerSkip_ = kHeaderSkip;
  samplesPerSecond_ = kSamplingRates[samplingRateCode_];
  // A reserved sampling rate leaves the frames without timestamps.
  if (samplesPerSecond_ == 0) LogErrorAndExit("Invalid dts Audio stream header.");
  unit_.length = frameSize_;
  LogInfo("dts frame size = %d\n", static_cast<int>(frameSize_));
  AppendUnit(FrameTime(1536, samplesPerSecond_));
  LogInfo("dts AUDIO STREAM:");
  LogInfo("Bit rate       : %8u bytes/sec (%3u kbit/sec)", bitRate_ * 128, bitRate_);
  LogInfo("Frequency      :     %d Hz", static_cast<int>(samplesPerSecond_));
}

CAudioInput::Header CDtsInput::ReadNextHeader() {
  const uint32_t word = reader_->ReadBits(32);
  if (word != kSyncWord) {
    // At the end of the stream a failed match is the normal way out. Before it, the last frame
    // length did not lead to another sync word, and the run stops.
    if (!reader_->EndOfStream())
      LogErrorAndExit("Can't find next dts frame: @ %lld we have %04x - broken bit-stream?",
                      static_cast<long long>(scratchPosition_ / 8), word);
    return Header::kEnd;
  }
  reader_->ReadBits(6);
  reader_->ReadBits(1);
  const uint32_t blocks = reader_->ReadBits(7);
  unit_.length = CheckedFrameSize(reader_->ReadBits(14) + 1);
  reader_->ReadBits(6);
  reader_->ReadBits(4);
  reader_->ReadBits(5);
  reader_->ReadBits(5);
  ++frameCount_;
  // The block count is stored less one too, with 32 samples to a block: a field of 15 gives 16 *
  // 32 = 512 samples.
  AppendUnit(FrameTime((blocks + 1) * 32, samplesPerSecond_));
  return Header::kFrame;
}

void CDtsInput::DiscardIncompleteFrame() {
  LogWarning("Discarding incomplete final frame dts stream %d!", audioNumber_);
  // Takes back the count made when the frame's header was parsed.
  --frameCount_;
}

// Only whole frames go into a packet.
uint32_t CDtsInput::ReadPayload(uint8_t* destination, uint32_t budget) {
  // The 4 bytes are the header before the frames. With a budget of 2016 and frames of 1006 bytes,
  // 2012 / 1006 gives 2 frames; a budget of 2015 gives 1.
  const uint32_t frames = (budget - 4) / frameSize_;
  if (frames == 0)
    LogErrorAndExit("dts frame of %u bytes does not fit into a packet of %u bytes.", frameSize_, budget);
  Booking booking;
  uint32_t firstHeader = 0;
  const uint32_t read = ReadBehindHeader(destination, 4, frames * frameSize_, booking, firstHeader);
  MuxAssert(read > 0, "bytes_read > 0");
  PutFrameHeader(destination, 0x88 + audioNumber_, frames, firstHeader);
  return read + 4;
}

void CDtsInput::ReportStatistics() {
  LogInfo("DTS STATISTICS: %02x", streamId);
  LogInfo("Audio stream length %lld bytes.", static_cast<long long>(scratchPosition_ / 8));
  LogInfo("Frames         : %8u", frameCount_);
}
