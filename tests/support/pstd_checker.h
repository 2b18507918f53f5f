// A program-stream timing checker for the multiplexer's tests. It takes the
// stream's layout from mpegdemux -l, the pictures from mpeg2dec -v and the
// AC-3 frames from liba52, replays the delivery of every payload byte at the
// pack's SCR and mux rate, and removes each access unit at its decoding time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pstd {

struct Pack {
  int64_t offset;
  int64_t scr;  // 90 kHz
  int64_t muxRate;  // units of 50 bytes per second
};

struct Packet {
  int64_t offset;
  int streamId;
  int substream;  // -1 when none
  int64_t size;  // bytes from the start code on
  int64_t pts = -1;
  int64_t dts = -1;
  size_t pack;  // index into the packs
};

// The layout as mpegdemux lists it.
struct Layout {
  std::vector<Pack> packs;
  std::vector<Packet> packets;
  int systemHeaders = 0;
  int endCodes = 0;
  int64_t endCodeOffset = -1;
};
Layout ListStream(const std::filesystem::path& vob);

struct StreamReport {
  int64_t bufferSize = 0;  // from the stream's own P-STD field
  int accessUnits = 0;
  int late = 0;       // units whose last byte arrived after their decoding time
  int overflows = 0;  // packets after which the buffer held more than its size
  int64_t peakFullness = 0;
  std::vector<std::string> problems;  // the first few, for the test log
};

struct Report {
  StreamReport video;
  StreamReport audio;
};

// Checks video stream 0xE0 and the AC-3 substream 0x80 of private stream 1.
// The folder receives the demultiplexed streams.
Report CheckStream(const std::filesystem::path& vob, const std::filesystem::path& scratch);

}  // namespace pstd
