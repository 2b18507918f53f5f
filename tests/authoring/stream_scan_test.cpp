/*
 * Feeds hand-made sectors to the packet parser and to the video and audio scanners, and checks
 * what they gather in the VOBU, the object and the set. Packet wraps a payload in a sector, Parse
 * finds the packet in it, and ScanVideo or RecordPacketTime takes both. The scan context and the
 * MPEG audio cursors carry state from one packet to the next, so within a test the packets must go
 * in stream order with the same context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/program_stream.h"
#include "authoring/stream_scan.h"
#include "tests/support/program_stream_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const Bytes& p : pieces)
    for (uint8_t b : p) all.push_back(b);
  return all;
}

// A sector holding exactly payload in one packet (stuffing or padding after).
testps::Sector Packet(int streamId, const Bytes& payload, std::optional<uint32_t> pts = {}) {
  int taken = 0;
  return testps::PacketSector(0, streamId, payload.data(), static_cast<int>(payload.size()), taken, pts);
}

// The packet starts at byte 14, right after the pack header. A failed parse is reported but does
// not stop the test, since a function that returns a value cannot use the ASSERT macros.
PesPacket Parse(const testps::Sector& s) {
  PesPacket packet;
  EXPECT_TRUE(ParsePesPacket(s.data(), 14, packet));
  return packet;
}

// lastVideoSector moves on after the scan, not before it: while a packet is scanned it must still
// name the sector of the packet before, where a picture may have ended.
void ScanVideo(VideoObjectSet& set, testps::Sector& s, VobuEntry& vobu, int sector, VideoScanContext& scan) {
  ScanVideoPacket(set, s.data(), Parse(s), vobu, sector, scan);
  scan.lastVideoSector = sector;
}

// A sequence header has a four-byte start code and three bytes of width and height; the next byte
// holds the aspect in its high half and the frame rate in its low half. This works just for
// packets whose payload begins with that header.
int AspectNibble(const testps::Sector& s, const PesPacket& packet) { return s[packet.payloadStart + 7] >> 4; }

TEST(VideoScan, Mpeg2HeadersSetAttributesCountFieldsOnceAndRewriteTheAspect) {
  VideoObjectSet set;
  VobuEntry vobu;
  VideoScanContext scan;
  testps::Sector first = Packet(0xE0, Join({testps::SequenceHeader(720, 576, 2, 3), testps::SequenceExtension(),
                                            testps::GopHeader(), testps::PictureHeader(0, 1), Bytes(40, 0x11)}));
  // Aspect code 2 is 4:3 and frame rate code 3 is 25 frames/s. The first stream seen fills the
  // empty attributes of the set.
  ScanVideo(set, first, vobu, 0, scan);
  EXPECT_EQ(set.video.mpegVersion, 2);
  EXPECT_EQ(set.video.tvSystem, kTvPal);
  EXPECT_EQ(set.video.resolution, 1);
  EXPECT_EQ(set.video.aspect, kAspect4x3);
  EXPECT_EQ(set.video.frameRate, 3);
  EXPECT_EQ(vobu.fields, 2);  // scanned twice, counted once
  EXPECT_TRUE(scan.state.referencePending);

  // A later stream that says 16:9 keeps the set's 4:3 and is rewritten.
  testps::Sector second = Packet(0xE0, Join({testps::SequenceHeader(720, 576, 3, 3), testps::SequenceExtension(),
                                             testps::GopHeader(), testps::PictureHeader(0, 2), Bytes(40, 0x11)}));
  // Copied before the scan, because scanning rewrites the aspect in the sector itself; the copy
  // still says 16:9 and so tests that the warning comes once.
  testps::Sector third = second;
  ::testing::internal::CaptureStderr();
  ScanVideo(set, second, vobu, 1, scan);
  ScanVideo(set, third, vobu, 2, scan);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(set.video.aspect, kAspect4x3);
  // The nibble was 3 for 16:9 and now holds the code of 4:3.
  EXPECT_EQ(AspectNibble(second, Parse(second)), 2);
  size_t warnings = 0;
  for (size_t at = log.find("attempt to update aspect ratio from 4:3 to 16:9"); at != std::string::npos;
       at = log.find("attempt to update aspect ratio", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << log;
  EXPECT_EQ(vobu.referenceEnds[0], 0);  // the next sector starts with the sequence header
}

TEST(VideoScan, StartCodeAcrossPacketsIsSeenThroughTheWindow) {
  VideoObjectSet set;
  // These packets carry no sequence header, so the version is set by hand.
  set.video.mpegVersion = 2;
  VobuEntry vobu;
  VideoScanContext scan;
  testps::Sector first = Packet(0xE0, Join({testps::GopHeader(), testps::PictureHeader(0, 1), Bytes(30, 0x11), {0, 0, 1}}));
  ScanVideo(set, first, vobu, 7, scan);
  const Bytes p = testps::PictureHeader(1, 2);
  // The first packet ended with 00 00 01; leaving out those three bytes makes this one begin with
  // the picture code itself.
  testps::Sector second = Packet(0xE0, Join({Bytes(p.begin() + 3, p.end()), Bytes(30, 0x11)}));
  ScanVideo(set, second, vobu, 8, scan);
  ASSERT_EQ(vobu.referenceEndCount, 1);
  EXPECT_EQ(vobu.referenceEnds[0], 7);  // the picture start lies in sector 7
  EXPECT_EQ(vobu.fields, 4);
  // No header follows the second picture, so the end of the VOBU must close it, at the last video
  // sector, 8.
  FinishVobuVideo(set, vobu, scan);
  EXPECT_EQ(vobu.referenceEndCount, 2);
  EXPECT_EQ(vobu.referenceEnds[1], 8);
}

TEST(VideoScan, LeadingFieldsOfAnOpenGop) {
  VideoObjectSet set;
  set.video.mpegVersion = 2;
  VobuEntry vobu;
  VideoScanContext scan;
  testps::Sector s = Packet(0xE0, Join({testps::GopHeader(), testps::PictureHeader(2, 1), testps::PictureHeader(0, 3),
                                        testps::PictureHeader(1, 3), testps::PictureHeader(5, 2), Bytes(20, 0x11)}));
  ScanVideo(set, s, vobu, 0, scan);
  EXPECT_EQ(vobu.fields, 8);
  EXPECT_EQ(vobu.leadingFields, 4);
}

// The four bytes before the AC-3 data are the substream number, the count of frames that start in
// the packet and a big-endian pointer to the first one. A pointer of 1 means directly after this
// header.
Bytes Ac3Payload(int frames, int pointer, const Bytes& data) {
  Bytes payload = {0x80, static_cast<uint8_t>(frames), static_cast<uint8_t>(pointer >> 8), static_cast<uint8_t>(pointer)};
  for (uint8_t b : data) payload.push_back(b);
  return payload;
}

TEST(PacketTimes, Ac3FramesGiveTheEndAndTheAttributes) {
  VideoObject object;
  MpegAudioCursors cursors{};
  const Bytes frame = testps::Ac3Frame(7, true, 600);
  testps::Sector s = Packet(0xBD, Ac3Payload(3, 1, Join({frame, frame, frame})), 90000);
  RecordPacketTime(object, s.data(), Parse(s), 12, cursors);
  const AudioChannelTrack& track = object.channels[0];
  ASSERT_EQ(track.packets.size(), 1u);
  EXPECT_EQ(track.packets[0].start, 90000);
  // A frame has 1536 samples, 32 ms at 48 kHz or 2880 ticks, so three frames end at 90000 + 8640.
  EXPECT_EQ(track.packets[0].end, 98640);
  EXPECT_EQ(track.packets[0].sector, 12);
  EXPECT_EQ(track.attributes.channels, 6);
  EXPECT_EQ(track.attributes.samplingRate, 1);

  // The next packet starting later than the end is a gap.
  testps::Sector later = Packet(0xBD, Ac3Payload(1, 1, frame), 100000);
  ::testing::internal::CaptureStderr();
  RecordPacketTime(object, later.data(), Parse(later), 13, cursors);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("WARN: Discontinuity in audio channel 0; please remultiplex input."), std::string::npos);
  EXPECT_NE(log.find("WARN: Previous sector: 1.000 - 1.096"), std::string::npos) << log;
  // The earlier packet is stretched over the gap after the warning has shown its old end, 98640 /
  // 90000 = 1.096 s.
  EXPECT_EQ(track.packets[0].end, 100000);

  // A new object has no earlier packet, so time 0 is no discontinuity here.
  VideoObject stereo;
  testps::Sector two = Packet(0xBD, Ac3Payload(1, 1, testps::Ac3Frame(2, false, 600)), 0);
  RecordPacketTime(stereo, two.data(), Parse(two), 0, cursors);
  EXPECT_EQ(stereo.channels[0].attributes.channels, 2);
}

TEST(PacketTimes, LpcmHeaderAndFrames) {
  VideoObject object;
  MpegAudioCursors cursors{};
  // The low three bits of 0x45 are 5, one less than the six channels; its top two bits, 01, become
  // quantization 2.
  testps::Sector s = Packet(0xBD, Join({{0xA1, 4, 0, 4, 0, 0x45, 0x80}, Bytes(100, 0)}), 1000);
  RecordPacketTime(object, s.data(), Parse(s), 0, cursors);
  // LPCM substreams start at 0xA0 and their tracks at 16, so 0xA1 lands in 17.
  const AudioChannelTrack& track = object.channels[17];
  ASSERT_EQ(track.packets.size(), 1u);
  // Four frames of 1/600 s, 150 ticks each, after 1000.
  EXPECT_EQ(track.packets[0].end, 1600);
  EXPECT_EQ(track.attributes.quantization, 2);
  EXPECT_EQ(track.attributes.channels, 6);
  EXPECT_EQ(track.attributes.samplingRate, 1);
}

TEST(PacketTimes, MpegAudioHeaderSplitAcrossPacketsCountsForTheEarlierPacket) {
  VideoObject object;
  MpegAudioCursors cursors{};
  const Bytes header = {0xFF, 0xFD, 0x84, 0x00};  // MPEG-1 layer II, 128 kbit/s, 48 kHz: 384 bytes
  Bytes frame = header;
  frame.resize(384, 0x55);
  // One whole frame and the first half of the next header; the cursors keep those two bytes for
  // the next call.
  testps::Sector first = Packet(0xC0, Join({frame, {0xFF, 0xFD}}), 0);
  RecordPacketTime(object, first.data(), Parse(first), 0, cursors);
  testps::Sector second = Packet(0xC0, Join({{0x84, 0x00}, Bytes(382, 0x55)}), 4320);
  RecordPacketTime(object, second.data(), Parse(second), 1, cursors);
  const AudioChannelTrack& track = object.channels[8];
  ASSERT_EQ(track.packets.size(), 2u);
  // Both frames begin in this packet, and each lasts 1152 samples or 2160 ticks.
  EXPECT_EQ(track.packets[0].end, 4320);
  // No frame begins here, so the end equals the start.
  EXPECT_EQ(track.packets[1].end, 4320);
  EXPECT_EQ(track.attributes.samplingRate, 1);
}

TEST(PacketTimes, MalformedPacketsAreRefused) {
  testps::Sector s = Packet(0xBD, Bytes(100, 0), 0);
  s[18] = 0x7F;  // packet length far past the sector
  PesPacket packet;
  EXPECT_FALSE(ParsePesPacket(s.data(), 14, packet));
  testps::Sector t = Packet(0xE0, Bytes(100, 0), 0);
  t[22] = 200;  // header data running past the packet
  EXPECT_FALSE(ParsePesPacket(t.data(), 14, packet));
  // Four bytes are left at 2044, too few for a packet header.
  EXPECT_FALSE(ParsePesPacket(t.data(), 2044, packet));
}

}  // namespace
