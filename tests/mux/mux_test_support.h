// Shared helpers of the multiplexer's tests: scratch files, a fake engine that
// records the packets an input asks for, and the independent checkers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mux/bit_reader.h"
#include "mux/engine_services.h"
#include "mux/packet_source.h"

namespace muxtest {

// A fresh folder for one test, removed at the end of the test binary's run.
std::filesystem::path ScratchFolder(const std::string& name);
std::filesystem::path WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
std::unique_ptr<CFileBitReader> OpenReader(const std::filesystem::path& path);

// Runs a command line; returns its standard output, and its exit status
// through status. A missing program gives status 127.
std::string RunCommand(const std::string& command, int* status = nullptr);
// Fails the current test clearly when a checker program is not installed.
bool HaveProgram(const std::string& name);

// One packet asked of the engine.
struct PacketCall {
  uint32_t maxPayload;
  bool buffers;
  Ticks pts;
  Ticks dts;
  int timestampFlags;
  uint32_t payload;  // bytes the source gave
  std::vector<uint8_t> bytes;
};

class FakeEngine : public MuxEngineServices {
 public:
  MuxSyntax syntax;
  bool runningOut = false;
  Ticks runOutPts = 0;
  uint32_t packetPayload = 2015;  // what PacketPayload answers
  uint32_t sectorPayload = 2025;  // room of a sector without timestamps
  std::vector<PacketCall> packets;
  int navSectors = 0;

  const MuxSyntax& Syntax() const override { return syntax; }
  bool RunningOut() const override { return runningOut; }
  Ticks RunOutPts() const override { return runOutPts; }
  Ticks BytesToTicks(int64_t bytes) const override { return bytes * kTicksPerSecond / 1260000; }
  uint32_t PacketPayload(CPacketSource& source, bool, bool, bool) override {
    return packetPayload - source.PayloadHeaderSize();
  }
  uint32_t WritePacket(uint32_t maxPayload, CPacketSource& source, bool buffers, Ticks pts, Ticks dts,
                       int timestampFlags) override;
  void WriteNavSector() override { ++navSectors; }
  // Payloads are copied here, never lent.
  uint64_t OutputMark() const override { return 0; }
  bool OutputWrittenTo(uint64_t) const override { return true; }
};

// Pictures as mpeg2dec reports them: coding type letter and temporal reference.
struct DecodedPicture {
  char type;
  int temporalReference;
};
std::vector<DecodedPicture> Mpeg2decPictures(const std::filesystem::path& path);

// Frames liba52 finds and decodes in an AC-3 file.
int CountA52Frames(const std::filesystem::path& path);

}  // namespace muxtest
