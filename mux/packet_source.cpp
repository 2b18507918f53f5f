/*
 * Sets up the state shared by packet sources and supplies the simple payloads: constant fill
 * bytes, and a placeholder that ends the run when asked for data.
 */
#include "mux/packet_source.h"

#include <cstring>

#include "mux/mux_assert.h"
#include "platform/sys/logging.h"

void CPacketSource::Configure(int id, int scale, uint32_t size, uint32_t stuffing, bool buffersInFirstPacket,
                              bool alwaysBuffers) {
  streamId = id;
  bufferScale = scale;
  bufferSize = size;
  zeroStuffing = stuffing;
  // The buffer model restarts with the declared size; maxPacketData and minPacketData are left as
  // they were.
  bufferModel.Reset(size);
  sectorsSent = 0;
  minHeaderData = 0;
  buffersInHeader = buffersInFirstPacket;
  alwaysBuffersInHeader = alwaysBuffers;
  newAccessUnitNextSector = true;
  configured = true;
}

int CPacketSource::BufferSizeCode() const {
  MuxAssert(bufferScale == 0 || bufferScale == 1, "buffer scale 0 or 1");
  // Whole units, remainder dropped: 47,104 bytes give 46 at scale 1 and 368 at scale 0.
  return static_cast<int>(bufferScale == 1 ? bufferSize / 1024 : bufferSize / 128);
}

uint32_t CFillSource::ReadPayload(uint8_t* destination, uint32_t budget) {
  std::memset(destination, fill_, budget);
  return budget;
}

uint32_t CNullSource::ReadPayload(uint8_t*, uint32_t) {
  LogErrorAndExit("INTERNAL ERROR: payload asked of a placeholder stream");
}
