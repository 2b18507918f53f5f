// What the elementary inputs need of the multiplex engine: the syntax the
// output profile chose, the run-out state, and the packet writer. The engine
// implements it; tests drive an input against a fake.
#pragma once

#include <cstdint>

#include "mux/mux_types.h"

class CPacketSource;

// Timestamp flags of a packet.
enum TimestampFlags { kNoTimestamps = 0, kPtsOnly = 2, kPtsAndDts = 3 };

struct MuxSyntax {
  bool systemHeaderInEveryPack = false;
  bool timestampsForEveryVideoUnit = false;
  bool systemHeaderInFirstPack = false;
  bool buffersInVideo = false;
  bool alwaysBuffersInVideo = false;
  bool buffersInAudio = false;
  bool alwaysBuffersInAudio = false;
  bool sectorAlignIPictures = false;
  bool splitAtSequenceEnd = false;
  bool sequenceStartsWithVideo = false;
  bool timestampsOnIPicturesOnly = false;
  bool videoBuffersOnIPicturesOnly = false;
  uint32_t audioBufferSize = 4096;
  uint32_t vcdZeroStuffing = 0;
  int mpegVersion = 1;
  uint32_t sectorSize = 2048;
  int outputProfile = 0;
  Ticks runOutLimit = 0;  // 0: multiplex everything
};

class MuxEngineServices {
 public:
  virtual ~MuxEngineServices() = default;

  virtual const MuxSyntax& Syntax() const = 0;
  virtual bool RunningOut() const = 0;
  virtual Ticks RunOutPts() const = 0;
  virtual Ticks BytesToTicks(int64_t bytes) const = 0;
  // Payload bytes one sector leaves for the source with the current headers.
  virtual uint32_t PacketPayload(CPacketSource& source, bool buffers, bool pts, bool dts) = 0;
  virtual uint32_t WritePacket(uint32_t maxPayload, CPacketSource& source, bool buffers, Ticks pts, Ticks dts,
                               int timestampFlags) = 0;
  virtual void WriteNavSector() = 0;
  // Lent payloads: the output's mark for what it takes now, and whether it
  // has written everything up to a mark.
  virtual uint64_t OutputMark() const = 0;
  virtual bool OutputWrittenTo(uint64_t mark) const = 0;
};
