/*
 * Checks the program stream writer byte by byte against headers worked out by hand. Each test
 * writes into its own file through the fixture, then calls Written, which closes the output and
 * reads the file back. Sources with a known fill byte or a fixed configuration stand behind the
 * packets, so the tests can tell payload, stuffing and padding apart. Offsets in the checks count
 * from the start of a sector, and a pack header, where one is passed, takes the first 14 bytes.
 */
#include "mux/ps_writer.h"

#include <gtest/gtest.h>

#include "tests/mux/mux_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Record(const uint8_t* buffer, int length) { return Bytes(buffer, buffer + length); }

// Hands out a fixed number of 0x55 bytes per packet.
class FixedSource : public CPacketSource {
 public:
  explicit FixedSource(uint32_t bytes) : bytes_(bytes) {}
  uint32_t ReadPayload(uint8_t* destination, uint32_t budget) override {
    const uint32_t n = std::min(bytes_, budget);
    // 0x55 differs from the 0xFF of stuffing and the 0x00 of padding, so the first payload byte
    // can be located in a sector.
    std::fill(destination, destination + n, 0x55);
    return n;
  }

 private:
  uint32_t bytes_;
};

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = muxtest::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    output_ = std::make_unique<CSegmentedFileOutput>((folder_ / "out.vob").string());
    output_->OpenFile();
  }
  Bytes Written() {
    // Closing comes first, because bytes still held by the output would be absent from the file;
    // nothing more can be written after this call.
    output_->CloseFile();
    return muxtest::ReadFile(folder_ / "out.vob");
  }
  std::filesystem::path folder_;
  std::unique_ptr<CSegmentedFileOutput> output_;
};

TEST_F(WriterTest, PackHeadersCarryScrAndMuxRate) {
  struct Case {
    int version;
    Ticks scr;
    Bytes bytes;
  };
  // The SCR is split into a 90 kHz base and a 27 MHz remainder: 27000299 is 90000 * 300 + 299. The
  // base has 33 bits, so 2^33 + 5 is written as 5. The rate 25200 is 0x6270 in units of 50 bytes
  // per second, which shifted past two marker bits gives 01 89 C3. The MPEG-1 header has no
  // remainder and is 12 bytes long instead of 14.
  const Case cases[] = {
      {2, 0, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8}},
      {2, 27000299, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x16, 0xFC, 0x86, 0x57, 0x01, 0x89, 0xC3, 0xF8}},
      {2, ((int64_t{1} << 33) + 5) * 300, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x2C, 0x01, 0x01, 0x89, 0xC3, 0xF8}},
      {1, 27000000, {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x05, 0xBF, 0x21, 0x80, 0xC4, 0xE1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scr);
    CProgramStreamWriter writer(c.version, 2048, *output_, 0);
    PackHeaderRecord record;
    EXPECT_EQ(writer.BuildPackHeader(record, c.scr, 25200), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Record(record.buffer, record.length), c.bytes);
    // The record keeps the full time, even where the base in the bytes has wrapped.
    EXPECT_EQ(record.SCR, c.scr);
  }
}

TEST_F(WriterTest, DvdSystemHeaderListsTheFourBuffers) {
  CProgramStreamWriter writer(2, 2048, *output_, 0);
  // The second argument picks the unit of the buffer size, 1 for 1024 bytes and 0 for 128: 237568
  // / 1024 is 232 (E0 E8), and 4096 / 128 is 32 (C0 20).
  CNullSource sources[4];
  sources[0].Configure(0xB9, 1, 237568, 0, false, false);
  sources[1].Configure(0xB8, 0, 4096, 0, false, false);
  sources[2].Configure(0xBD, 1, 59392, 0, false, false);
  sources[3].Configure(0xBF, 1, 2048, 0, false, false);
  SystemHeaderRecord record;
  writer.BuildSystemHeader(record, 25200, false, false, true, true, {&sources[0], &sources[1], &sources[2], &sources[3]});
  // The length 0x0012 is 18: six bytes of fixed fields and three for each of the four buffers.
  const Bytes expected = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF,
                          0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
  EXPECT_EQ(Record(record.buffer, record.length), expected);
}

TEST_F(WriterTest, LastSectorIsPaddingAndProgramEnd) {
  CProgramStreamWriter writer(2, 2048, *output_, 0);
  PackHeaderRecord pack;
  writer.BuildPackHeader(pack, 0, 25200);
  CPaddingSource padding;
  padding.Configure(kPaddingStream, 0, 0, 0, false, false);
  writer.WriteSector(&pack, nullptr, 0, padding, false, true, 0, 0, kNoTimestamps);
  const Bytes sector = Written();
  ASSERT_EQ(sector.size(), 2048u);
  // The padding packet's length 0x07E8 is 2024: 2048 less 14 for the pack header, 6 for the
  // packet's own start and 4 for the program end code.
  EXPECT_EQ(Bytes(sector.begin() + 14, sector.begin() + 20), (Bytes{0x00, 0x00, 0x01, 0xBE, 0x07, 0xE8}));
  EXPECT_TRUE(std::all_of(sector.begin() + 20, sector.begin() + 2044, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Bytes(sector.begin() + 2044, sector.end()), (Bytes{0x00, 0x00, 0x01, 0xB9}));
}

// A 2,048-byte MPEG-2 sector with a pack header and PTS and DTS leaves 2,015
// bytes; a source short of that gets stuffing, or a padding packet from 10 on.
TEST_F(WriterTest, ShortPayloadsGetStuffingOrPadding) {
  CProgramStreamWriter writer(2, 2048, *output_, 0);
  PackHeaderRecord pack;
  writer.BuildPackHeader(pack, 0, 25200);
  // These leave 0, 5, 9 and 10 bytes over, which covers both sides of the change from stuffing to
  // padding.
  const uint32_t sizes[] = {2015, 2010, 2006, 2005};
  for (uint32_t size : sizes) {
    FixedSource source(size);
    source.Configure(0xE0, 1, 237568, 0, false, false);
    // 2048 - 14 (pack) - 6 (start code and length) - 3 (flags and header length) - 10 (PTS and
    // DTS) = 2015.
    EXPECT_EQ(writer.PacketPayloadSize(source, &pack, nullptr, false, true, true), 2015u);
    EXPECT_EQ(writer.WriteSector(&pack, nullptr, 0, source, false, false, 27000000, 26000000, kPtsAndDts), size);
  }
  const Bytes out = Written();
  ASSERT_EQ(out.size(), 4u * 2048);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(sizes[i]);
    const uint8_t* s = out.data() + 2048 * i;
    const uint32_t rest = 2015 - sizes[i];
    const uint32_t stuffing = rest < 10 ? rest : 0;
    const uint32_t packetLength = (s[18] << 8) | s[19];
    EXPECT_EQ(s[22], 10 + stuffing);  // header data length
    EXPECT_EQ(s[23] >> 4, 3);         // PTS followed by DTS
    // For 2010 bytes this is 3 + 10 + 5 + 2010 = 2028, which with the 20 bytes before it fills the
    // sector.
    EXPECT_EQ(packetLength, 3 + 10 + stuffing + sizes[i]);
    for (uint32_t k = 0; k < stuffing; ++k) EXPECT_EQ(s[33 + k], 0xFF);
    EXPECT_EQ(s[33 + stuffing], 0x55);
    if (rest >= 10) {
      // For 2005 bytes the packet length is 2018, so padding starts at 2038 and takes the last 10
      // bytes, 6 of them its own start.
      const uint8_t* padding = s + 20 + packetLength;
      EXPECT_EQ(Bytes(padding, padding + 4), (Bytes{0x00, 0x00, 0x01, 0xBE}));
      EXPECT_EQ(((padding[4] << 8) | padding[5]) + 6u, rest);
    }
  }
}

TEST_F(WriterTest, BufferFieldAndTimestampsInTheHeader) {
  CProgramStreamWriter writer(2, 2048, *output_, 0);
  FixedSource source(4000);
  source.Configure(0xE0, 1, 237568, 0, true, false);
  // Without a pack header the packet starts at byte 0, so its header data begins at byte 9. The
  // source offers more than fits, which leaves no stuffing in the header.
  writer.WriteSector(nullptr, nullptr, 0, source, true, false, 27000000, 27000000 - 1080000, kPtsAndDts);
  const Bytes s = Written();
  EXPECT_EQ(s[8], 13);  // PTS, DTS and the buffer field
  EXPECT_EQ(Bytes(s.begin() + 9, s.begin() + 14), (Bytes{0x31, 0x00, 0x05, 0xBF, 0x21}));
  // 0x1E announces the buffer field; 0x60E8 holds its marker bits, the 1024-byte unit and the size
  // 232.
  EXPECT_EQ(Bytes(s.begin() + 19, s.begin() + 22), (Bytes{0x1E, 0x60, 0xE8}));
}

TEST_F(WriterTest, Mpeg1StuffingGoesBehindTheLengthField) {
  CProgramStreamWriter writer(1, 2324, *output_, 0);
  // The payload is three bytes short of the room left by the 6-byte packet start and the single
  // 0x0F byte that stands for no timestamps.
  FixedSource source(2324 - 6 - 1 - 3);
  source.Configure(0xC0, 0, 4096, 0, false, false);
  writer.WriteSector(nullptr, nullptr, 0, source, false, false, 0, 0, kNoTimestamps);
  const Bytes s = Written();
  EXPECT_EQ(Bytes(s.begin() + 6, s.begin() + 10), (Bytes{0xFF, 0xFF, 0xFF, 0x0F}));
  EXPECT_EQ(s[10], 0x55);
}

}  // namespace
