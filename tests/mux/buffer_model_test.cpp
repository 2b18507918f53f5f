/*
 * Exercises the bookkeeping the multiplexer keeps for a stream, without writing one. The first
 * tests drive the decoder buffer model and the access unit ring alone. ListedInput then joins
 * them, with units supplied by the test instead of a scan: recording muxed bytes moves on through
 * the ring and books each part in the buffer model under its unit's decode time. That space comes
 * free only once DemuxedTo has moved past this time.
 */
#include <gtest/gtest.h>

#include "mux/access_unit.h"
#include "mux/elementary_input.h"
#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"

namespace {

TEST(DecoderBufferModel, DrainsEntriesRemovedBeforeTheTime) {
  CDecoderBufferModel model;
  model.Reset(1000);
  EXPECT_EQ(model.NextChange(), 0);
  model.AddQueued(300, 10);
  model.AddQueued(200, 20);
  EXPECT_EQ(model.FreeSpace(), 500);
  // The limit is exclusive: the 300 bytes due at 10 go, the 200 due at 20 stay, so 1000 - 200 =
  // 800 are free.
  model.DropRemovedBefore(20);
  EXPECT_EQ(model.FreeSpace(), 800);
  EXPECT_EQ(model.NextChange(), 20);
  model.Clear();
  EXPECT_EQ(model.FreeSpace(), 1000);
}

TEST(AccessUnitRing, TheUnitInUseCountsAsOccupied) {
  CAccessUnitRing ring;
  ring.AllocAccessUnits();
  AccessUnit unit;
  for (int i = 0; i < CAccessUnitRing::kSlots; ++i) ring.Append(unit);
  EXPECT_THROW(ring.Append(unit), FatalStageError);
  AccessUnit* current = ring.Take();
  current->length = 77;
  // The slot behind the pointer from Take stays occupied until the next Take; otherwise this
  // Append could overwrite the length of 77.
  EXPECT_THROW(ring.Append(unit), FatalStageError);
  EXPECT_EQ(current->length, 77u);
  ring.Take();
  ring.Append(unit);
  while (ring.Take()) {}
  EXPECT_THROW(ring.DropLast(), FatalStageError);
}

// An input whose units are set by the test.
class ListedInput : public CElementaryInput {
 public:
  ListedInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine, const std::vector<AccessUnit>& units)
      : CElementaryInput(std::move(reader), engine, kVideo, 6) {
    Configure(0xE0, 1, 100000, 0, false, false);
    AllocAccessUnits();
    for (const AccessUnit& unit : units) ring_.Append(unit);
    endOfScan_ = true;
  }
  uint32_t EstimatedBitRate() override { return 0; }
  bool RunOutDone() override { return MuxCompleted(); }
  void ScanAccessUnits(int) override {}
  void EmitSector() override {}
};

TEST(ElementaryInput, RecordMuxedBytesQueuesByDecodeTime) {
  const auto folder = muxtest::ScratchFolder("record");
  muxtest::FakeEngine engine;
  AccessUnit first, second, third;
  first.length = 500;
  first.DTS = 1000;
  second.length = 3000;
  second.DTS = 2000;
  second.decodeOrder = 1;
  third.length = 10;
  third.DTS = 3000;
  third.decodeOrder = 2;
  ListedInput input(muxtest::OpenReader(muxtest::WriteFile(folder / "x", {1})), engine, {first, second, third});
  ASSERT_TRUE(input.AdvanceAccessUnit());
  // The 2000 bytes cover all 500 of the first unit and 1500 of the second, leaving 1500 unsent;
  // the parts are booked separately, at 1000 and 2000.
  const auto booking = input.RecordMuxedBytes(2000);
  EXPECT_EQ(booking.started, 2);
  EXPECT_EQ(booking.firstWhole, 0);
  EXPECT_EQ(input.UnsentBytes(), 1500u);
  EXPECT_FALSE(input.newAccessUnitNextSector);
  EXPECT_EQ(input.bufferModel.FreeSpace(), 98000);
  input.DemuxedTo(1001);
  EXPECT_EQ(input.bufferModel.FreeSpace(), 98500);
  EXPECT_EQ(input.bufferModel.NextChange(), 2000);
  // Exactly the unsent bytes: the next unit begins the next sector.
  input.RecordMuxedBytes(1500);
  EXPECT_TRUE(input.newAccessUnitNextSector);
  EXPECT_EQ(input.CurrentUnit()->DTS, 3000);
  input.RecordMuxedBytes(10);
  EXPECT_TRUE(input.MuxCompleted());
}

TEST(PacketSource, BufferSizeCodeByScale) {
  CPaddingSource source;
  source.Configure(0xE0, 1, 237568, 0, false, false);
  // Scale 1 counts in units of 1024 bytes, scale 0 in units of 128: 237568 / 1024 = 232 and 4096 /
  // 128 = 32.
  EXPECT_EQ(source.BufferSizeCode(), 232);
  source.Configure(0xC0, 0, 4096, 0, false, false);
  EXPECT_EQ(source.BufferSizeCode(), 32);
}

}  // namespace
