/*
 * Cuts linear PCM into units of 1/600 second and writes them behind a 7-byte header. Setup steps
 * over a WAV header if there is one, takes the sample format from it and works out the bytes per
 * unit. As samples carry no frame headers, ReadNextHeader makes units of that fixed size until the
 * stream ends. ReadPayload swaps the bytes of WAV samples, passes raw ones unchanged, and fills in
 * the header from what the booking says about the units in the packet.
 */
#include "mux/lpcm_input.h"

#include <utility>
#include <vector>

#include "platform/sys/logging.h"

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
         static_cast<uint32_t>(d);
}

// The first byte is the lowest: 44 AC 00 00 in hex gives 0xAC44, or 44100. At most 4 bytes fit the
// result.
uint32_t ReadLittleEndian(CBitReader& reader, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= reader.ReadBits(8) << (8 * i);
  return value;
}

constexpr Ticks kFrameTicks = 45000;  // 1/600 s

}  // namespace

CLpcmInput::CLpcmInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine,
                       const LpcmParams& params)
    : CAudioInput(std::move(reader), engine), params_(params) {}

// Goes by the file name alone and reads nothing; the extension has to be lower-case "wav".
bool CLpcmInput::Probe(CBitReader& reader) {
  const std::string& name = reader.Name();
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "wav") == 0;
}

// Walks the RIFF chunks up to the data chunk; both cursors then stand at the
// first sample. A file without a RIFF header is taken as raw samples.
void CLpcmInput::ReadWavHeader() {
  const CBitReader::State start = reader_->SaveState();
  if (reader_->ReadBits(32) != FourCC('R', 'I', 'F', 'F')) {
    reader_->RestoreState(start);
    return;
  }
  ReadLittleEndian(*reader_, 4);
  if (reader_->ReadBits(32) != FourCC('W', 'A', 'V', 'E'))
    LogErrorAndExit("File %s is a RIFF file but not a WAV file.", reader_->Name().c_str());
  bool haveFormat = false;
  for (;;) {
    const uint32_t id = reader_->ReadBits(32);
    const uint32_t size = ReadLittleEndian(*reader_, 4);
    if (reader_->EndOfStream()) LogErrorAndExit("WAV file %s has no data chunk.", reader_->Name().c_str());
    if (id == FourCC('d', 'a', 't', 'a')) break;
    // RIFF pads chunks to an even length without counting the pad byte: a size of 17 takes up 18
    // bytes.
    uint32_t skip = size + (size & 1);
    if (id == FourCC('f', 'm', 't', ' ') && size >= 16) {
      const uint32_t tag = ReadLittleEndian(*reader_, 2);
      const uint32_t channels = ReadLittleEndian(*reader_, 2);
      const uint32_t rate = ReadLittleEndian(*reader_, 4);
      reader_->SkipBytes(6);
      const uint32_t bits = ReadLittleEndian(*reader_, 2);
      const std::optional<LpcmParams> checked = LpcmParams::Checked(rate, channels, bits);
      if (tag != 1 || bits != 16 || !checked)
        LogErrorAndExit("WAV file %s holds %u Hz, %u channels, %u bits: only 16-bit PCM at 48000 or 96000 Hz "
                        "with 1 to 7 channels can be multiplexed.",
                        reader_->Name().c_str(), rate, channels, bits);
      params_ = *checked;
      haveFormat = true;
      // The fields above took 2 + 2 + 4 + 6 + 2 = 16 bytes. A format chunk of 18 bytes thus has 2
      // left to skip.
      skip -= 16;
    }
    reader_->SkipBytes(skip);
  }
  if (!haveFormat) LogErrorAndExit("WAV file %s has no format chunk.", reader_->Name().c_str());
  wav_ = true;
  // Parsing moved only the scanning cursor. Reading the same bytes into a throwaway buffer brings
  // the payload cursor level, or the header would be sent as samples. With a plain 44-byte header
  // BitCount() is 352, which gives 44.
  std::vector<uint8_t> header(static_cast<size_t>(reader_->BitCount() / 8));
  reader_->ReadBufferedBytes(header.data(), header.size());
}

void CLpcmInput::Setup(int audioNumber) {
  BeginSetup(audioNumber, kPrivateStream1, 1, kBufferSize, 0, "Scanning for header info: LPCM Audio stream %02x (%s)",
             audioNumber);
  minHeaderData = 10;
  headerSkip_ = 0;
  ReadWavHeader();
  scratchPosition_ = reader_->BitCount();
  // 150 / 90000 is the 1/600 second of a unit, and dividing last keeps the precision. 48000 Hz, 2
  // channels and 16 bits give 192000 bytes a second and 320 bytes a unit.
  bytesPerFrame_ = params_.samplesPerSecond * params_.channels * params_.bitsPerSample / 8 * 150 / 90000;
  frameIndex_ = 0;
  dynamicRangeCode_ = 0x80;
  unit_.length = bytesPerFrame_;
  AppendUnit(0);
  LogInfo("LPCM AUDIO STREAM:");
  LogInfo("Bit rate       : %8u bytes/sec (%u) bit/sec)", EstimatedBitRate() / 8, EstimatedBitRate());
  LogInfo("Channels       :     %d", static_cast<int>(params_.channels));
  LogInfo("Bits per sample:     %d", static_cast<int>(params_.bitsPerSample));
  LogInfo("Frequency      :     %d Hz", static_cast<int>(params_.samplesPerSecond));
}

CAudioInput::Header CLpcmInput::ReadNextHeader() {
  if (reader_->EndOfStream()) return Header::kEnd;
  unit_.length = bytesPerFrame_;
  // The time is computed from the counter rather than summed up: 600 gives 27000000, one second.
  // The cast comes first because a 32-bit int product would overflow after 47721 units, about 80
  // seconds.
  AppendUnit(static_cast<Ticks>(decodeCounter_) * kFrameTicks);
  ++frameCount_;
  LogDebug("Got frame %d\n", decodeCounter_);
  return Header::kFrame;
}

void CLpcmInput::DiscardIncompleteFrame() {
  LogWarning("Discarding incomplete final frame LPCM  stream %d", audioNumber_);
}

// Sample size goes in the top two bits, the rate in bit 4 and channels less one at the bottom. 24
// bits, 96000 Hz and 6 channels give 0x80 | 0x10 | 0x05 = 0x95.
uint8_t CLpcmInput::FormatByte() const {
  const int bitsCode = params_.bitsPerSample == 16 ? 0 : params_.bitsPerSample == 20 ? 1 : params_.bitsPerSample == 24 ? 2 : 3;
  return static_cast<uint8_t>(bitsCode << 6 | (params_.samplesPerSecond != 48000 ? 1 : 0) << 4 |
                              (params_.channels - 1));
}

uint32_t CLpcmInput::ReadPayload(uint8_t* destination, uint32_t budget) {
  // WAV samples are swapped in place, so a packet takes whole samples only.
  const uint32_t count = wav_ ? (budget - 7) & ~1u : budget - 7;
  Booking booking;
  uint32_t firstHeader = 0;
  const uint32_t read = ReadBehindHeader(destination, 7, count, booking, firstHeader);
  if (wav_)
    for (uint32_t i = 0; i + 1 < read; i += 2) std::swap(destination[7 + i], destination[8 + i]);
  // Unit numbers run in groups of 20, so unit 47 is written as 7. A packet in which no unit both
  // begins and ends repeats the last number.
  if (booking.firstWhole >= 0) frameIndex_ = booking.firstWhole % 20;
  destination[0] = static_cast<uint8_t>(0xA0 + audioNumber_);
  destination[1] = static_cast<uint8_t>(booking.started);
  // The offset counts from the last byte of this field, destination[3], so the first sample byte
  // at destination[7] is 4. A firstHeader of 300 becomes 304, stored as 0x01 and 0x30.
  destination[2] = static_cast<uint8_t>((firstHeader + 4) >> 8);
  destination[3] = static_cast<uint8_t>(firstHeader + 4);
  destination[4] = static_cast<uint8_t>(frameIndex_);
  destination[5] = FormatByte();
  destination[6] = dynamicRangeCode_;
  return read + 7;
}

void CLpcmInput::ReportStatistics() {
  LogInfo("AUDIO_STATISTICS: %02x", streamId);
  LogInfo("Audio stream length %lld bytes.", static_cast<long long>(scratchPosition_ / 8));
  LogInfo("Frames         : %8u ", frameCount_);
}
