// Everything the multiplexer puts into a packet comes from a packet source: a
// stream id, a declared decoder buffer, the packet-size limits and a payload.
#pragma once

#include <cstdint>
#include <span>

#include "mux/access_unit.h"

enum StreamId {
  kPrivateStream1 = 0xBD,
  kPaddingStream = 0xBE,
  kPrivateStream2 = 0xBF,
  kFirstAudioStream = 0xC0,
  kFirstVideoStream = 0xE0,
};

class CPacketSource {
 public:
  virtual ~CPacketSource() = default;

  virtual uint32_t ReadPayload(uint8_t* destination, uint32_t budget) = 0;
  // A source that lends its payload hands over bytes that stay in its input
  // buffer until the output has written them, instead of copying them.
  virtual bool LendsPayload() const { return false; }
  virtual std::span<const uint8_t> LendPayload(uint32_t) { return {}; }
  // Bytes of substream header in front of the payload of every packet.
  virtual uint32_t PayloadHeaderSize() const { return 0; }

  void Configure(int id, int scale, uint32_t size, uint32_t stuffing, bool buffersInFirstPacket,
                 bool alwaysBuffers);
  // The decoder buffer size in units of the buffer scale.
  int BufferSizeCode() const;

  int streamId = 0;
  int bufferScale = 0;  // 0: units of 128 bytes, 1: units of 1,024 bytes
  uint32_t bufferSize = 0;
  CDecoderBufferModel bufferModel;
  uint32_t maxPacketData = 0;
  uint32_t minPacketData = 0;
  uint32_t zeroStuffing = 0;
  int sectorsSent = 0;
  uint32_t minHeaderData = 0;
  bool buffersInHeader = false;
  bool alwaysBuffersInHeader = false;
  bool newAccessUnitNextSector = false;
  bool configured = false;
};

// Fills its payload with one byte value; the padding streams.
class CFillSource : public CPacketSource {
 public:
  explicit CFillSource(uint8_t fill) : fill_(fill) {}
  uint32_t ReadPayload(uint8_t* destination, uint32_t budget) override;

 private:
  uint8_t fill_;
};

class CPaddingSource : public CFillSource {
 public:
  CPaddingSource() : CFillSource(0x00) {}
};

class CVcdAudioPadSource : public CFillSource {
 public:
  CVcdAudioPadSource() : CFillSource(0xFF) {}
};

// Stands in a system header for a stream that sends nothing.
class CNullSource : public CPacketSource {
 public:
  uint32_t ReadPayload(uint8_t* destination, uint32_t budget) override;
};
