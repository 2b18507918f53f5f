// Turns the multiplexer's decisions into bytes: pack headers, system headers
// and packet headers in MPEG-1 (ISO/IEC 11172-1) or MPEG-2 program-stream
// (ISO/IEC 13818-1) syntax, assembled one sector at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "mux/engine_services.h"
#include "mux/mux_types.h"
#include "mux/packet_source.h"
#include "mux/segmented_output.h"

struct PackHeaderRecord {
  uint8_t buffer[256] = {};
  int length = 0;
  Ticks SCR = 0;
};

struct SystemHeaderRecord {
  uint8_t buffer[256] = {};
  int length = 0;
};

class CProgramStreamWriter {
 public:
  CProgramStreamWriter(int mpegVersion, uint32_t sectorSize, CSegmentedFileOutput& output,
                       int64_t maxSegmentSize);
  virtual ~CProgramStreamWriter() = default;

  virtual int BuildPackHeader(PackHeaderRecord& record, Ticks scr, uint32_t muxRate);
  virtual int BuildSystemHeader(SystemHeaderRecord& record, uint32_t rateBound, bool fixed, bool csps,
                                bool audioLock, bool videoLock, const std::vector<const CPacketSource*>& sources);

  uint32_t PacketPayloadSize(const CPacketSource& source, const PackHeaderRecord* pack,
                             const SystemHeaderRecord* system, bool buffers, bool pts, bool dts) const;
  uint32_t WriteSector(const PackHeaderRecord* pack, const SystemHeaderRecord* system, uint32_t maxPayload,
                       CPacketSource& source, bool buffers, bool endCode, Ticks pts, Ticks dts,
                       int timestampFlags);
  bool SegmentFull() const;

  uint32_t SectorSize() const { return sectorSize_; }
  int MpegVersion() const { return mpegVersion_; }

  static void EncodeTimestamp(Ticks ticks, int prefix, uint8_t* position);
  static void EncodeScr(Ticks ticks, uint8_t* position);
  // The PTS, or PTS and DTS, the flags ask for; returns the position after them.
  static uint8_t* PutTimestamps(uint8_t* position, Ticks pts, Ticks dts, int timestampFlags);

 private:
  uint8_t* CopyHeaders(uint8_t* sector, const PackHeaderRecord* pack, const SystemHeaderRecord* system) const;
  // Returns the position after the header; lengthField and headerDataLength
  // receive where those bytes are (headerDataLength null for MPEG-1 and padding).
  uint8_t* BuildPacketHeader(uint8_t* position, const CPacketSource& source, bool buffers, Ticks pts, Ticks dts,
                             int timestampFlags, uint8_t*& headerDataLength) const;
  void FillWithPadding(uint8_t* position, uint32_t rest) const;

  CSegmentedFileOutput& output_;
  int mpegVersion_;
  uint32_t sectorSize_;
  int64_t maxSegmentSize_;
};

constexpr uint8_t kProgramEndCode[4] = {0x00, 0x00, 0x01, 0xB9};
