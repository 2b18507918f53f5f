/*
 * Turns an MPEG audio elementary stream into access units, one for each frame header. Setup reads
 * the first header in full and fixes version, layer and sampling rate for the whole stream.
 * ReadNextHeader takes just the bit rate code and padding from later headers and works out their
 * length with the stored values. Both store unit_.length and then append the unit with the time
 * from NextFrameTime, so Setup has to run first.
 */
#include "mux/mpeg_audio_input.h"

#include "platform/sys/logging.h"

namespace {

// Eleven set bits, not twelve: the bit after them belongs to the version code, which is 0 for
// MPEG-2.5.
constexpr uint32_t kSyncBits = 0x7FF;
// kbit/s: [MPEG-1 or MPEG-2][layer][code].
constexpr uint32_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// Hz by version (0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1) and code.
constexpr uint32_t kSamplingRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
// Indexed by the zero-based layer_. For Layers II and III, 1152 samples over 8 bits per byte give
// 144.
constexpr uint32_t kSlots[3] = {12, 144, 144};
constexpr uint32_t kSamplesPerFrame[3] = {384, 1152, 1152};
const char* const kVersionNames[4] = {"2.5", "2.0", "reserved", "1.0"};
const char* const kModeNames[4] = {"stereo", "joint stereo", "dual channel", "single channel"};
const char* const kCopyrightNames[2] = {"no copyright", "copyright protected"};
const char* const kOriginalNames[2] = {"copy", "original"};
const char* const kEmphasisNames[4] = {"none", "50/15 microseconds", "reserved", "CCITT J.17"};

}  // namespace

CMpegAudioInput::CMpegAudioInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine)
    : CAudioInput(std::move(reader), engine) {}

// Moves the caller's reader on by eleven bits and does not rewind it. The sync alone is tested, so
// a header with a reserved layer passes here and is refused by Setup.
bool CMpegAudioInput::Probe(CBitReader& reader) { return reader.ReadBits(11) == kSyncBits; }

// Returns 0 for whatever has no usable rate: a reserved version or layer, and codes 0 and 15
// through the table itself. Version 3, layer index 1, code 8 gives 128.
uint32_t CMpegAudioInput::BitRate(uint32_t version, uint32_t layer, uint32_t code) {
  if (version == 1 || layer > 2 || code > 15) return 0;
  return kBitRates[version == 3 ? 0 : 1][layer][code];
}

uint32_t CMpegAudioInput::SamplingRate(uint32_t version, uint32_t code) {
  return version > 3 || code > 3 ? 0 : kSamplingRates[version][code];
}

// Multiplies before dividing, so rounding happens once; the largest product, 384 * 144 * 1000,
// still fits 32 bits. 128 kbit/s in Layer II at 44100 Hz gives 18432000 / 44100 = 417, or 418 with
// padding. samplesPerSecond_ must not be 0, which Setup ensures.
uint32_t CMpegAudioInput::FrameLength(uint32_t bitRateCode, uint32_t padding) const {
  return BitRate(version_, layer_, bitRateCode) * kSlots[layer_] * 1000 / samplesPerSecond_ + padding;
}

Ticks CMpegAudioInput::NextFrameTime() const { return FrameTime(kSamplesPerFrame[layer_], samplesPerSecond_); }

void CMpegAudioInput::Setup(int audioNumber) {
  const MuxSyntax& syntax = engine_.Syntax();
  // The engine numbers audio inputs of all kinds together, so an MPEG file that follows an AC-3
  // file gets 0xC1.
  BeginSetup(audioNumber, kFirstAudioStream + audioNumber, 0, syntax.audioBufferSize, syntax.vcdZeroStuffing,
             "Scanning for header info: Audio stream %02x (%s)", kFirstAudioStream + audioNumber);
  if (reader_->ReadBits(11) != kSyncBits) LogErrorAndExit("Invalid MPEG Audio stream header.");
  ++syncWords_;
  version_ = reader_->ReadBits(2);
  layer_ = 3 - reader_->ReadBits(2);
  protection_ = reader_->ReadBits(1);
  bitRateCode_ = reader_->ReadBits(4);
  samplingRateCode_ = reader_->ReadBits(2);
  const uint32_t padding = reader_->ReadBits(1);
  // Skips the private bit, so that the fields after it are read from their right places.
  reader_->ReadBits(1);
  mode_ = reader_->ReadBits(2);
  modeExtension_ = reader_->ReadBits(2);
  copyright_ = reader_->ReadBits(1);
  original_ = reader_->ReadBits(1);
  emphasis_ = reader_->ReadBits(2);
  samplesPerSecond_ = SamplingRate(version_, samplingRateCode_);
  // Free-format, reserved rates and layers give no frame length to work with.
  if (layer_ > 2 || samplesPerSecond_ == 0 || BitRate(version_, layer_, bitRateCode_) == 0)
    LogErrorAndExit("Invalid MPEG Audio stream header.");
  headerSkip_ = 4;
  // These two sizes describe the first frame's bit rate; later frames get a length of their own in
  // ReadNextHeader.
  frameSize_ = FrameLength(bitRateCode_, 0);
  paddedFrameSize_ = frameSize_ + (layer_ == 0 ? 4 : 1);
  ++(padding ? framesPadded_ : framesUnpadded_);
  unit_.length = padding ? paddedFrameSize_ : frameSize_;
  AppendUnit(NextFrameTime());

  LogInfo("MPEG AUDIO STREAM: %02x", streamId);
  LogInfo("Audio version  : %s", kVersionNames[version_]);
  LogInfo("Layer          : %8u", layer_ + 1);
  LogInfo(protection_ == 0 ? "CRC checksums  :      yes" : "CRC checksums  :       no");
  const uint32_t kbits = BitRate(version_, layer_, bitRateCode_);
  LogInfo("Bit rate       : %8u bytes/sec (%3u kbit/sec)", kbits * 128, kbits);
  LogInfo("Frequency      :     %d Hz", static_cast<int>(samplesPerSecond_));
  LogInfo("Mode           : %8u %s", mode_, kModeNames[mode_]);
  LogInfo("Mode extension : %8u", modeExtension_);
  LogInfo("Copyright bit  : %8u %s", copyright_, kCopyrightNames[copyright_]);
  LogInfo("Original/Copy  : %8u %s", original_, kOriginalNames[original_]);
  LogInfo("Emphasis       : %8u %s", emphasis_, kEmphasisNames[emphasis_]);
}

// A missing sync at the end of the stream is the normal finish and gives kEnd without a message.
// Other data without a sync, or a header with an unusable rate, is warned about and gives
// kStopScan.
CAudioInput::Header CMpegAudioInput::ReadNextHeader() {
  if (reader_->ReadBits(11) != kSyncBits) {
    if (reader_->EndOfStream()) return Header::kEnd;
    LogWarning("Data follows end of last recogniseable MPEG audio frame - bad stream?");
    return Header::kStopScan;
  }
  // Skips version, layer and protection: later headers are taken to agree with the first.
  reader_->ReadBits(5);
  const uint32_t rateCode = reader_->ReadBits(4);
  reader_->ReadBits(2);
  const uint32_t padding = reader_->ReadBits(1);
  // Without this check the computed length would be just 0 or 1, less than the header already
  // read.
  if (BitRate(version_, layer_, rateCode) == 0) {
    LogWarning("Data follows end of last recogniseable MPEG audio frame - bad stream?");
    return Header::kStopScan;
  }
  unit_.length = FrameLength(rateCode, padding);
  AppendUnit(NextFrameTime());
  ++(padding ? framesPadded_ : framesUnpadded_);
  // Completes the 32 header bits, matching the four bytes in headerSkip_.
  reader_->ReadBits(9);
  return Header::kFrame;
}

void CMpegAudioInput::DiscardIncompleteFrame() {
  LogWarning("Discarding incomplete final frame MPEG audio stream %02x!", streamId);
}

void CMpegAudioInput::ReportStatistics() {
  LogInfo("AUDIO_STATISTICS: %02x", streamId);
  LogInfo("Audio stream length %lld bytes.", static_cast<long long>(scratchPosition_ / 8));
  LogInfo("Syncwords      : %8u", syncWords_);
  LogInfo("Frames         : %8u padded", framesPadded_);
  LogInfo("Frames         : %8u unpadded", framesUnpadded_);
}
