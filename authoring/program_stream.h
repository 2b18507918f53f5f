// The pieces of an MPEG-2 program-stream sector that the authoring reads and
// rewrites: pack-header SCR, PES packet headers and their PTS/DTS. Times are
// the low 32 bits of the 33-bit 90 kHz clock values.
#pragma once

#include <cstdint>

constexpr int kSectorSize = 2048;

enum ProgramStreamCode : int {
  kProgramEnd = 0xB9, kPackStart = 0xBA, kSystemHeader = 0xBB, kPrivateStream1 = 0xBD,
  kPaddingStream = 0xBE, kPrivateStream2 = 0xBF, kFirstAudioStream = 0xC0, kVideoStream = 0xE0
};

bool HasStartCode(const uint8_t* p, int code);  // 00 00 01 code

uint32_t ReadScr(const uint8_t* packHeader);
void WriteScr(uint8_t* packHeader, uint32_t scr);
uint32_t ReadPts(const uint8_t* field);
void WritePts(uint8_t* field, uint32_t pts);

// One PES packet of a sector, its lengths clamped to the sector.
struct PesPacket {
  int streamId = 0;
  int payloadStart = 0;  // byte after the PES header
  int end = 0;           // byte after the packet
  int ptsOffset = 0;     // 0 when the packet has no PTS
  int dtsOffset = 0;     // 0 when the packet has no DTS
};

// Parses the packet at byte offset. False when it is not an MPEG-2 packet of a
// stream with a header (BD, C0-EF) or its lengths run past the sector.
bool ParsePesPacket(const uint8_t* sector, int offset, PesPacket& packet);

// Adds offset to the pack header's SCR and to the PTS/DTS of a PES packet of
// stream BD or C0-EF at byte 14.
void RebaseTimestamps(uint8_t* sector, uint32_t offset);
