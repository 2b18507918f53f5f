/*
 * Checks how the AC-3, LPCM, DTS and MPEG audio inputs split a stream into access units and how
 * the first three cut it into packets. Streams are synthesized into scratch files, opened through
 * a reader and handed to an input together with a FakeEngine, which sets the payload limits and
 * records the packets. Scanning tests run Setup and then advance until no unit is left; packet
 * tests run Setup, advance once and then call OutputSector. Times are in 27 MHz ticks.
 */
#include <gtest/gtest.h>

#include "mux/ac3_input.h"
#include "mux/dts_input.h"
#include "mux/lpcm_input.h"
#include "mux/mpeg_audio_input.h"
#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"
#include "tests/support/elementary_media.h"

namespace {

using Bytes = std::vector<uint8_t>;
using muxtest::FakeEngine;

// Runs Setup first, then copies each unit out, because the input moves on to another unit with the
// next advance.
template <typename Input>
std::vector<AccessUnit> ScanAll(Input& input) {
  input.Setup(0);
  std::vector<AccessUnit> units;
  while (input.AdvanceAccessUnit()) units.push_back(*input.CurrentUnit());
  return units;
}

// Returns the message of the fatal error that run raises, or an empty string if it raises none, so
// a missing error fails the caller's comparison. Other exception types pass through and fail the
// test.
std::string FatalMessage(const std::function<void()>& run) {
  try {
    run();
  } catch (const FatalStageError& e) {
    EXPECT_EQ(e.status(), 1);
    return e.what();
  }
  return "";
}

TEST(Ac3Input, FrameSizesFromTheCodeTable) {
  // Arguments are the sample rate code and the frame size code. A frame holds 1536 samples, 32 ms
  // at 48 kHz, so 192 kbit/s gives 192000 * 0.032 / 8 = 768 bytes.
  EXPECT_EQ(CAc3Input::FrameSize(0, 20), 768u);
  EXPECT_EQ(CAc3Input::FrameSize(1, 21), 836u);
  EXPECT_EQ(CAc3Input::FrameSize(0, 28), 1536u);
  // Size codes end at 37 and rate code 3 is reserved; both report 0 instead of a size.
  EXPECT_EQ(CAc3Input::FrameSize(0, 38), 0u);
  EXPECT_EQ(CAc3Input::FrameSize(3, 20), 0u);
}

TEST(Ac3Input, CountsTheFramesLiba52Decodes) {
  const auto folder = muxtest::ScratchFolder("ac3count");
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    testmedia::Ac3Spec spec;
    spec.sampleRate = rate;
    spec.durationSeconds = 3;
    const auto path = folder / ("a" + std::to_string(rate) + ".ac3");
    testmedia::MakeAc3Audio(path, spec);
    FakeEngine engine;
    CAc3Input input(muxtest::OpenReader(path), engine);
    const auto units = ScanAll(input);
    // liba52 serves as an independent count, so a mistake in the input's own frame parsing can't
    // confirm itself.
    EXPECT_EQ(static_cast<int>(units.size()), muxtest::CountA52Frames(path));
    EXPECT_EQ(static_cast<int>(input.FrameCount()), muxtest::CountA52Frames(path));
    uint64_t total = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      // Multiplying before dividing matters at 44100 Hz, where a frame lasts 940408.16 ticks:
      // rounding happens once per stamp and doesn't add up over the frames.
      EXPECT_EQ(units[i].PTS, static_cast<Ticks>(i * 1536 * 27000000ull / rate));
      total += units[i].length;
    }
    // The lengths add up to the file size, so no bytes are skipped or counted twice between
    // frames.
    EXPECT_EQ(total, std::filesystem::file_size(path));
  }
}

TEST(Ac3Input, CorruptHeadersAreRefused) {
  struct Case {
    Bytes bytes;
    const char* message;
  };
  // Byte 4 holds the rate code in its top two bits and the size code in the lower six. The cases
  // are a reserved rate, a size code past the table and a wrong second sync byte.
  const Case cases[] = {
      {{0x0B, 0x77, 0, 0, 0xC0 | 20, 0, 0, 0}, "Invalid AC3 Audio stream header."},
      {{0x0B, 0x77, 0, 0, 38, 0, 0, 0}, "Invalid AC3 Audio stream header."},
      {{0x0B, 0x76, 0, 0, 20, 0, 0, 0}, "Invalid AC3 Audio stream header."},
  };
  const auto folder = muxtest::ScratchFolder("ac3corrupt");
  for (const Case& c : cases) {
    FakeEngine engine;
    CAc3Input input(muxtest::OpenReader(muxtest::WriteFile(folder / "bad.ac3", c.bytes)), engine);
    EXPECT_EQ(FatalMessage([&] { ScanAll(input); }), c.message);
  }
  // A good first frame followed by garbage is a broken stream.
  Bytes bytes(768 * 2, 0x11);
  // Rate code 0 with size code 20 announces 768 bytes, so the next sync word is expected at offset
  // 768, where only 0x11 filler lies.
  bytes[0] = 0x0B, bytes[1] = 0x77, bytes[4] = 20;
  FakeEngine engine;
  CAc3Input input(muxtest::OpenReader(muxtest::WriteFile(folder / "broken.ac3", bytes)), engine);
  EXPECT_NE(FatalMessage([&] { ScanAll(input); }).find("Can't find next AC3 frame: @ 768"), std::string::npos);
}

TEST(Ac3Input, IncompleteLastFrameIsDropped) {
  const auto folder = muxtest::ScratchFolder("ac3cut");
  testmedia::Ac3Spec spec;
  spec.durationSeconds = 1;
  const auto path = folder / "a.ac3";
  testmedia::MakeAc3Audio(path, spec);
  Bytes bytes = muxtest::ReadFile(path);
  const int frames = muxtest::CountA52Frames(path);
  // 100 bytes are less than one frame, so the cut reaches only the last one.
  bytes.resize(bytes.size() - 100);
  muxtest::WriteFile(path, bytes);
  FakeEngine engine;
  CAc3Input input(muxtest::OpenReader(path), engine);
  EXPECT_EQ(static_cast<int>(ScanAll(input).size()), frames - 1);
  EXPECT_EQ(static_cast<int>(input.FrameCount()), frames - 1);
}

// 224 kbit/s at 48 kHz: frames of 896 bytes behind a 4-byte substream header.
TEST(Ac3Input, SubstreamHeadersCountFramesAndPointAtTheFirst) {
  const auto folder = muxtest::ScratchFolder("ac3packets");
  testmedia::Ac3Spec spec;
  spec.durationSeconds = 1;
  const auto path = folder / "a.ac3";
  testmedia::MakeAc3Audio(path, spec);
  FakeEngine engine;
  engine.syntax.buffersInAudio = true;
  CAc3Input input(muxtest::OpenReader(path), engine);
  input.Setup(0);
  ASSERT_TRUE(input.AdvanceAccessUnit());
  Bytes stream;
  while (!input.MuxCompleted()) {
    input.OutputSector();
    const auto& bytes = engine.packets.back().bytes;
    // The 4-byte substream header is stripped, leaving pure AC-3 data to compare with the file.
    stream.insert(stream.end(), bytes.begin() + 4, bytes.end());
  }
  EXPECT_EQ(stream, muxtest::ReadFile(path));
  const auto& first = engine.packets[0];
  // Substream 0x80 with three frames starting here, at 0, 896 and 1792. The 16-bit pointer counts
  // from 1, so 1 means the first frame begins right behind the header.
  EXPECT_EQ(Bytes(first.bytes.begin(), first.bytes.begin() + 4), (Bytes{0x80, 3, 0x00, 0x01}));
  EXPECT_TRUE(first.buffers);
  EXPECT_EQ(first.timestampFlags, kPtsOnly);
  const auto& second = engine.packets[1];
  EXPECT_FALSE(second.buffers);
  // The first packet carries 2011 bytes of audio, so 2688 - 2011 = 677 bytes of the third frame
  // spill over and the pointer becomes 678.
  const uint32_t rest = 3 * 896 - 2011;
  EXPECT_EQ(Bytes(second.bytes.begin(), second.bytes.begin() + 4),
            (Bytes{0x80, 2, static_cast<uint8_t>((rest + 1) >> 8), static_cast<uint8_t>(rest + 1)}));
  // The stamp belongs to the first frame that starts in the packet, the fourth of the stream, not
  // to the spilled tail before it.
  EXPECT_EQ(second.pts, 3 * 864000);
  // The last packet ends with the last frame.
  EXPECT_EQ(engine.packets.back().maxPayload, engine.packets.back().payload);
}

// Builds a little-endian PCM WAV file. The RIFF size stays 0; only the data chunk's size is real.
Bytes WavFile(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes, bool extraChunk) {
  Bytes b;
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8)); };
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  tag("RIFF");
  put32(0);
  tag("WAVE");
  if (extraChunk) {
    tag("LIST");
    put32(3);
    // The chunk size says 3, but RIFF pads chunks to an even length, so a reader must step over a
    // fourth byte to reach "fmt ".
    b.insert(b.end(), {1, 2, 3, 0});
  }
  tag("fmt ");
  put32(16);
  put16(1);
  put16(channels);
  put32(rate);
  put32(rate * channels * bits / 8);
  put16(static_cast<uint16_t>(channels * bits / 8));
  put16(bits);
  tag("data");
  put32(dataBytes);
  // Neighbouring bytes always differ, so an unswapped sample can't pass for a swapped one.
  for (uint32_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<uint8_t>(i * 13 + 1));
  return b;
}

TEST(LpcmInput, WavSamplesAreSwappedIntoDvdOrder) {
  const auto folder = muxtest::ScratchFolder("lpcm");
  // A unit is 1/600 s: 48000 * 4 / 600 = 320 bytes, or 27000000 / 600 = 45000 ticks.
  const Bytes wav = WavFile(48000, 2, 16, 320 * 20, true);
  const size_t dataStart = wav.size() - 320 * 20;
  FakeEngine engine;
  CLpcmInput input(muxtest::OpenReader(muxtest::WriteFile(folder / "a.wav", wav)), engine, LpcmParams{});
  const auto units = ScanAll(input);
  ASSERT_EQ(units.size(), 20u);
  // Unit starts are counted in bits from the beginning of the file, hence the factor 8.
  EXPECT_EQ(units[0].start, static_cast<int64_t>(dataStart) * 8);
  EXPECT_EQ(units[1].PTS, 45000);
  EXPECT_EQ(input.FormatByte(), 0x01);

  // The scan has used up the first input, so sending needs a fresh reader on the same file.
  CLpcmInput sender(muxtest::OpenReader(folder / "a.wav"), engine, LpcmParams{});
  sender.Setup(0);
  ASSERT_TRUE(sender.AdvanceAccessUnit());
  Bytes stream;
  while (!sender.MuxCompleted()) {
    sender.OutputSector();
    const auto& bytes = engine.packets.back().bytes;
    EXPECT_EQ(bytes[0], 0xA0);
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[6], 0x80);
    // Seven header bytes precede the samples in each packet.
    stream.insert(stream.end(), bytes.begin() + 7, bytes.end());
  }
  ASSERT_EQ(stream.size(), 320u * 20);
  for (size_t i = 0; i < stream.size(); i += 2) {
    // WAV stores the low byte first and DVD the high byte first, so each pair is exchanged.
    EXPECT_EQ(stream[i], wav[dataStart + i + 1]);
    EXPECT_EQ(stream[i + 1], wav[dataStart + i]);
  }
}

TEST(LpcmInput, FormatsTheSwapCannotHandleAreRefused) {
  const auto folder = muxtest::ScratchFolder("lpcm24");
  FakeEngine engine;
  CLpcmInput input(muxtest::OpenReader(muxtest::WriteFile(folder / "a.wav", WavFile(48000, 2, 24, 960, false))),
                   engine, LpcmParams{});
  // The constructor runs outside FatalMessage, so the refusal has to come from Setup.
  EXPECT_NE(FatalMessage([&] { input.Setup(0); }).find("24 bits"), std::string::npos);
  EXPECT_EQ(LpcmParams{}.samplesPerSecond, 48000u);
  EXPECT_FALSE(LpcmParams::Checked(44100, 2, 16));
  EXPECT_EQ(LpcmParams::Checked(96000, 6, 24)->channels, 6u);
}

TEST(LpcmInput, ProbeTakesLowerCaseWavNamesOnly) {
  const auto folder = muxtest::ScratchFolder("lpcmprobe");
  // Both files hold the same single byte, so the name alone decides.
  EXPECT_TRUE(CLpcmInput::Probe(*muxtest::OpenReader(muxtest::WriteFile(folder / "music.wav", {1}))));
  EXPECT_FALSE(CLpcmInput::Probe(*muxtest::OpenReader(muxtest::WriteFile(folder / "music.WAV", {1}))));
}

Bytes DtsFrames(int frames, uint32_t size) {
  Bytes b;
  for (int f = 0; f < frames; ++f) {
    Bytes frame(size, 0x22);
    // After the sync word: 6+1+7 bits (blocks 15), 14 bits size-1, 6 bits, rate code 13, bit-rate code 15
    uint64_t bits = 0;
    auto push = [&](uint64_t value, int n) { bits = bits << n | value; };
    // The fields add up to 48 bits, exactly the six bytes written behind the sync word. The size
    // is stored minus one: 2012 for 2013 bytes.
    push(0, 6), push(0, 1), push(15, 7), push(size - 1, 14), push(0, 6), push(13, 4), push(15, 5), push(0, 5);
    const uint8_t sync[4] = {0x7F, 0xFE, 0x80, 0x01};
    std::copy(sync, sync + 4, frame.begin());
    for (int i = 0; i < 6; ++i) frame[4 + i] = static_cast<uint8_t>(bits >> (8 * (5 - i)));
    b.insert(b.end(), frame.begin(), frame.end());
  }
  return b;
}

TEST(DtsInput, PacketsTakeWholeFramesOnly) {
  const auto folder = muxtest::ScratchFolder("dts");
  FakeEngine engine;
  // Room for the 4-byte header and exactly two frames: 4 + 2 * 2013 = 4030.
  engine.packetPayload = 4030;
  engine.sectorPayload = 4030;
  CDtsInput input(muxtest::OpenReader(muxtest::WriteFile(folder / "a.dts", DtsFrames(6, 2013))), engine);
  input.Setup(0);
  ASSERT_TRUE(input.AdvanceAccessUnit());
  EXPECT_EQ(input.CurrentUnit()->length, 2013u);
  input.OutputSector();
  EXPECT_EQ(engine.packets.back().payload, 4030u);
  EXPECT_EQ(engine.packets.back().bytes[1], 2);
  // Three bytes less no longer hold two frames, so one goes out alone: 4 + 2013 = 2017.
  engine.packetPayload = engine.sectorPayload = 4027;
  input.OutputSector();
  EXPECT_EQ(engine.packets.back().payload, 2017u);
  // Less than the 2017 bytes a single frame needs; frames are not split, so this is fatal.
  engine.packetPayload = engine.sectorPayload = 2000;
  EXPECT_NE(FatalMessage([&] { input.OutputSector(); }).find("does not fit"), std::string::npos);
}

TEST(MpegAudioInput, LayerTwoFrameSizes) {
  EXPECT_EQ(CMpegAudioInput::BitRate(3, 1, 10), 192u);
  EXPECT_EQ(CMpegAudioInput::SamplingRate(3, 1), 48000u);
  // One 192 kbit/s 48 kHz frame header, then the next.
  Bytes frames(576 * 3, 0);
  for (int f = 0; f < 3; ++f) {
    // In the third byte, 0xA is bit rate index 10 and the 4 selects 48 kHz without padding: 144 *
    // 192000 / 48000 = 576 bytes.
    const uint8_t header[4] = {0xFF, 0xFD, 0xA4, 0x00};
    std::copy(header, header + 4, frames.begin() + 576 * f);
  }
  const auto folder = muxtest::ScratchFolder("mpa");
  FakeEngine engine;
  CMpegAudioInput input(muxtest::OpenReader(muxtest::WriteFile(folder / "a.mp2", frames)), engine);
  const auto units = ScanAll(input);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].length, 576u);
  // A Layer II frame holds 1152 samples, 24 ms at 48 kHz, which is 648000 ticks.
  EXPECT_EQ(units[1].PTS, 648000);
  // Padding lengthens a Layer II frame by one byte.
  EXPECT_EQ(input.FrameSize(true), 577u);
  EXPECT_EQ(input.streamId, 0xC0);
}

}  // namespace
