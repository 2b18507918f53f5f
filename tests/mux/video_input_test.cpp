/*
 * Checks how an MPEG-2 video stream is cut into access units with time stamps, and how those units
 * are packed into sectors. The streams are generated files read through a real reader, while
 * FakeEngine takes the multiplexer's place: it supplies the syntax switches and records the
 * packets and navigation sectors it is asked for. Expected pictures come from the outside decoder
 * mpeg2dec or are worked out from the frame rate. SetupVideo has to come before the first advance,
 * and it is also where a stream without a sequence header is refused.
 */
#include "mux/video_input.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"
#include "tests/support/elementary_media.h"

namespace {

using muxtest::FakeEngine;

// Copies each unit while it is current, since CurrentUnit points only at the present one. The
// first advance reaches the first picture, so the list starts with the unit at DTS 0.
std::vector<AccessUnit> ScanAll(const std::filesystem::path& path, FakeEngine& engine) {
  CVideoInput input(muxtest::OpenReader(path), VideoParams{232}, engine);
  input.SetupVideo(0);
  std::vector<AccessUnit> units;
  while (input.AdvanceAccessUnit()) units.push_back(*input.CurrentUnit());
  return units;
}

// frameTicks is the length of one frame in 27 MHz ticks: 27000000 / 25 = 1080000 for PAL, and
// 27000000 * 1001 / 30000 = 900900 for NTSC.
struct StreamCase {
  const char* name;
  testmedia::Mpeg2VideoSpec spec;
  Ticks frameTicks;
};

// Every picture that mpeg2dec decodes is one access unit, decoded one frame
// after the other and presented in temporal-reference order.
TEST(VideoInput, AccessUnitsMatchTheDecodedPictures) {
  testmedia::Mpeg2VideoSpec pal;
  pal.durationSeconds = 10;
  testmedia::Mpeg2VideoSpec ntsc;
  ntsc.width = 352;
  ntsc.height = 240;
  ntsc.frameRateNum = 30000;
  ntsc.frameRateDen = 1001;
  ntsc.durationSeconds = 4;
  ntsc.gopSize = 18;
  testmedia::Mpeg2VideoSpec withB = pal;
  withB.durationSeconds = 4;
  withB.bFrames = 2;
  const StreamCase cases[] = {{"pal.m2v", pal, 1080000}, {"ntsc.m2v", ntsc, 900900}, {"bframes.m2v", withB, 1080000}};
  if (!muxtest::HaveProgram("mpeg2dec")) return;
  const auto folder = muxtest::ScratchFolder("pictures");
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / c.name;
    testmedia::MakeMpeg2Video(path, c.spec);
    const std::vector<muxtest::DecodedPicture> decoded = muxtest::Mpeg2decPictures(path);
    FakeEngine engine;
    const std::vector<AccessUnit> units = ScanAll(path, engine);
    ASSERT_EQ(units.size(), decoded.size());
    ASSERT_FALSE(units.empty());
    uint64_t total = 0;
    int lastI = 0;
    std::vector<Ticks> presented;
    for (size_t i = 0; i < units.size(); ++i) {
      const AccessUnit& unit = units[i];
      EXPECT_EQ(unit.type, std::string(" IPBD").find(decoded[i].type)) << i;
      if (unit.type == kIPicture) lastI = static_cast<int>(i);
      EXPECT_EQ(unit.DTS, static_cast<Ticks>(i) * c.frameTicks) << i;
      // The extra frame keeps PTS from falling before DTS when pictures are reordered. For a
      // stream coded I P B B with references 0 3 1 2, the DTS are 0 1 2 3 frames and the PTS 1 4 2
      // 3, so the first B picture is shown as it is decoded.
      EXPECT_EQ(unit.PTS, (lastI + decoded[i].temporalReference + 1) * c.frameTicks) << i;
      // The start is counted in bits and the length in bytes. Each unit must begin where the one
      // before it ended, and with the file size check below every byte belongs to exactly one
      // unit.
      EXPECT_EQ(unit.start / 8, static_cast<int64_t>(total)) << i;
      total += unit.length;
      presented.push_back(unit.PTS);
    }
    EXPECT_EQ(total, std::filesystem::file_size(path));
    EXPECT_TRUE(units.front().sequenceHeader);
    // Once sorted, the presentation times must run 1, 2, 3 and so on in frames, which rules out
    // both gaps and two pictures shown at once.
    std::sort(presented.begin(), presented.end());
    for (size_t i = 0; i < presented.size(); ++i) EXPECT_EQ(presented[i], static_cast<Ticks>(i + 1) * c.frameTicks);
  }
}

TEST(VideoInput, SequenceEndBelongsToTheLastUnit) {
  const auto folder = muxtest::ScratchFolder("seqend");
  testmedia::Mpeg2VideoSpec spec;
  spec.durationSeconds = 1;
  const auto path = folder / "end.m2v";
  testmedia::MakeMpeg2Video(path, spec);
  std::vector<uint8_t> bytes = muxtest::ReadFile(path);
  // These four bytes are the MPEG sequence end code. It must not form a unit of its own: one
  // second still gives 25 units, and the last one grows to reach the end of the file.
  bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB7});
  muxtest::WriteFile(path, bytes);
  FakeEngine engine;
  const auto units = ScanAll(path, engine);
  ASSERT_EQ(units.size(), 25u);
  EXPECT_TRUE(units.back().sequenceEnd);
  EXPECT_EQ(units.back().start / 8 + units.back().length, bytes.size());
}

TEST(VideoInput, StreamWithoutSequenceHeaderIsRefused) {
  const auto folder = muxtest::ScratchFolder("noheader");
  FakeEngine engine;
  // The data opens with a picture start code, 00 00 01 00, where a sequence header would be 00 00
  // 01 B3.
  CVideoInput input(muxtest::OpenReader(muxtest::WriteFile(folder / "x.m2v", {0, 0, 1, 0, 1, 2, 3})),
                    VideoParams{232}, engine);
  EXPECT_THROW(input.SetupVideo(0), FatalStageError);
}

TEST(VideoInput, BufferDelayAndFlags) {
  const auto folder = muxtest::ScratchFolder("delay");
  testmedia::Mpeg2VideoSpec spec;
  spec.durationSeconds = 0.2;
  testmedia::MakeMpeg2Video(folder / "v.m2v", spec);
  FakeEngine engine;
  engine.syntax.timestampsOnIPicturesOnly = true;
  engine.syntax.videoBuffersOnIPicturesOnly = true;
  CVideoInput input(muxtest::OpenReader(folder / "v.m2v"), VideoParams{232}, engine);
  input.SetupVideo(0);
  input.SetMaxStdBufferDelay(1260000);
  EXPECT_EQ(input.MaxBufferDelay(), 25380000);
  EXPECT_EQ(input.TimestampFlagsFor(kIPicture), kPtsAndDts);
  EXPECT_EQ(input.TimestampFlagsFor(kPPicture), kNoTimestamps);
  // The switch is changed on the engine after the input was set up, so the input has to consult it
  // on each call. A B picture is shown when it is decoded, so its PTS alone is enough.
  engine.syntax.timestampsOnIPicturesOnly = false;
  EXPECT_EQ(input.TimestampFlagsFor(kBPicture), kPtsOnly);
}

// In the DVD syntax an I picture starts a sector behind a navigation sector,
// and the sector before it ends with the picture in front.
TEST(VideoInput, IPicturesStartSectorsBehindNavigationSectors) {
  const auto folder = muxtest::ScratchFolder("align");
  testmedia::Mpeg2VideoSpec spec;
  spec.durationSeconds = 2;
  spec.gopSize = 12;
  const auto path = folder / "v.m2v";
  testmedia::MakeMpeg2Video(path, spec);
  FakeEngine engine;
  engine.syntax.sectorAlignIPictures = true;
  engine.syntax.timestampsOnIPicturesOnly = true;
  engine.syntax.videoBuffersOnIPicturesOnly = true;
  engine.syntax.buffersInVideo = true;
  CNavVideoInput input(muxtest::OpenReader(path), VideoParams{232}, engine);
  input.SetupVideo(0);
  // The first unit must be current before the sector loop starts.
  ASSERT_TRUE(input.AdvanceAccessUnit());
  std::vector<uint8_t> stream;
  std::vector<size_t> timestamped;
  while (!input.MuxCompleted()) {
    const size_t before = engine.packets.size();
    input.OutputSector();
    ASSERT_EQ(engine.packets.size(), before + 1);
    const muxtest::PacketCall& call = engine.packets.back();
    // The offset is taken before the payload is appended, so it marks the first byte of the
    // timestamped packet.
    if (call.timestampFlags != kNoTimestamps) timestamped.push_back(stream.size());
    stream.insert(stream.end(), call.bytes.begin(), call.bytes.end());
  }
  // The joined payloads must equal the source file, so no byte is lost, repeated or added at the
  // sector borders.
  EXPECT_EQ(stream, muxtest::ReadFile(path));
  EXPECT_EQ(engine.navSectors, 5);  // 50 pictures, one I every 12
  ASSERT_EQ(timestamped.size(), 5u);
  for (size_t offset : timestamped) {
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + offset, stream.begin() + offset + 3),
              (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_TRUE(stream[offset + 3] == 0xB3 || stream[offset + 3] == 0xB8) << offset;
  }
  EXPECT_TRUE(engine.packets.front().buffers);
  EXPECT_FALSE(engine.packets[1].buffers);
  EXPECT_EQ(engine.packets.front().dts, 0);
  EXPECT_EQ(engine.packets.front().pts, 1080000);
}

}  // namespace
