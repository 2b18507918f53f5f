/*
 * Reads and writes the clock fields that lie scattered over pack and PES headers, and shifts them
 * all by one offset. RebaseTimestamps moves the SCR first, then lets ParsePesPacket find the
 * timestamps of the packet behind the pack header and moves those it reports. Values are 32-bit,
 * so sums wrap modulo 2^32 and a shift backwards is passed as its unsigned complement.
 */
#include "authoring/program_stream.h"

#include "platform/sys/byte_order.h"

namespace {

bool HasPesHeader(int id) { return id == kPrivateStream1 || (id >= kFirstAudioStream && id <= 0xEF); }

}  // namespace

bool HasStartCode(const uint8_t* p, int code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

uint32_t ReadScr(const uint8_t* h) {
  return (uint32_t((h[4] >> 3) & 3) << 30) | (uint32_t(h[4] & 3) << 28) | (uint32_t(h[5]) << 20) |
         (uint32_t(h[6] >> 3) << 15) | (uint32_t(h[6] & 3) << 13) | (uint32_t(h[7]) << 5) | (h[8] >> 3);
}

// Clears bit 32 of the clock, sets the marker bits and keeps the low two bits of h[8], which
// belong to the SCR extension.
void WriteScr(uint8_t* h, uint32_t v) {
  h[4] = static_cast<uint8_t>(0x44 | ((v >> 30) & 3) << 3 | ((v >> 28) & 3));
  h[5] = static_cast<uint8_t>(v >> 20);
  h[6] = static_cast<uint8_t>(((v >> 15) & 0x1F) << 3 | 0x04 | ((v >> 13) & 3));
  h[7] = static_cast<uint8_t>(v >> 5);
  h[8] = static_cast<uint8_t>((v & 0x1F) << 3 | 0x04 | (h[8] & 3));
}

uint32_t ReadPts(const uint8_t* p) {
  return (uint32_t((p[0] >> 1) & 3) << 30) | (uint32_t(p[1]) << 22) | (uint32_t(p[2] >> 1) << 15) |
         (uint32_t(p[3]) << 7) | (p[4] >> 1);
}

// Keeps the upper four bits of the first byte, the prefix that goes with the PTS/DTS flags. A
// value of 90000 ends in the bytes 05 BF 21.
void WritePts(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>((p[0] & 0xF0) | ((v >> 30) & 3) << 1 | 1);
  p[1] = static_cast<uint8_t>(v >> 22);
  p[2] = static_cast<uint8_t>(((v >> 15) & 0x7F) << 1 | 1);
  p[3] = static_cast<uint8_t>(v >> 7);
  p[4] = static_cast<uint8_t>((v & 0x7F) << 1 | 1);
}

bool ParsePesPacket(const uint8_t* sector, int offset, PesPacket& packet) {
  if (offset + 9 > kSectorSize) return false;
  const uint8_t* p = sector + offset;
  if (p[0] != 0 || p[1] != 0 || p[2] != 1 || !HasPesHeader(p[3]) || (p[6] & 0xC0) != 0x80) return false;
  packet.streamId = p[3];
  packet.end = offset + 6 + static_cast<int>(GetBE16(p + 4));
  packet.payloadStart = offset + 9 + p[8];
  if (packet.end > kSectorSize || packet.payloadStart > packet.end) return false;
  const int flags = p[7] >> 6;
  // A PTS takes 5 bytes and a PTS with DTS takes 10, so a header that declares less than its flags
  // need is refused.
  const int needed = flags == 3 ? 10 : flags == 2 ? 5 : 0;
  if (p[8] < needed) return false;
  packet.ptsOffset = flags >= 2 ? offset + 9 : 0;
  packet.dtsOffset = flags == 3 ? offset + 14 : 0;
  return true;
}

void RebaseTimestamps(uint8_t* sector, uint32_t offset) {
  if (!HasStartCode(sector, kPackStart)) return;
  WriteScr(sector, ReadScr(sector) + offset);
  PesPacket packet;
  if (!ParsePesPacket(sector, 14, packet)) return;
  if (packet.ptsOffset) WritePts(sector + packet.ptsOffset, ReadPts(sector + packet.ptsOffset) + offset);
  if (packet.dtsOffset) WritePts(sector + packet.dtsOffset, ReadPts(sector + packet.dtsOffset) + offset);
}
