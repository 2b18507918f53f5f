// The multiplexer's door: the argument vector the entry builds, the settings
// of one multiplex, and the job that fills them from a command line and
// recognises the input files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mux/bit_reader.h"
#include "mux/mux_params.h"

class CMuxArgumentList {
 public:
  CMuxArgumentList();
  // Copies the string in; returns the new count.
  int Append(const char* text);
  int Count() const { return static_cast<int>(entries_.size()); }
  char** Slots() { return slots_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> slots_;
};

enum InputKind { kMpegAudioInput = 0, kAc3Input = 1, kLpcmInput = 2, kDtsInput = 3, kMpegVideoInput = 4 };

struct MuxInputRecord {
  std::unique_ptr<CFileBitReader> reader;
  InputKind kind;
};

enum MuxFormat {
  kGenericMpeg1 = 0,
  kVcd = 1,
  kUserRateVcd = 2,
  kGenericMpeg2 = 3,
  kSvcd = 4,
  kUserRateSvcd = 5,
  kVcdStills = 6,
  kSvcdStills = 7,
  kDvdWithNavSectors = 8,
  kDvd = 9,
};

class CMuxJob {
 public:
  virtual ~CMuxJob() = default;

  int dataRate = 0;  // bytes per second; 0 = compute from the inputs
  int packetsPerPack = 1;
  int videoOffset = 0;  // 27 MHz ticks
  int audioOffset = 0;
  int sectorSize = 2048;
  bool variableBitRate = false;
  int mpegVersion = 1;
  int outputProfile = kGenericMpeg1;
  bool multiFileSegment = false;
  bool systemHeaderInEveryPack = false;
  int runOutLimit = 0;  // seconds; 0 = multiplex everything
  int verbosity = 1;
  std::string outputPattern;
  int maxSegmentSize = 0;  // MB; 0 = no limit
  std::vector<MuxInputRecord> inputs;
  std::vector<LpcmParams> lpcmParams;
  std::vector<VideoParams> videoParams;
  int audioInputs = 0;
  int videoInputs = 0;
  int lpcmInputs = 0;

  // The records of one kind, in input order.
  std::vector<MuxInputRecord*> SelectInputsByKind(InputKind kind);
};

class CCommandLineMuxJob : public CMuxJob {
 public:
  CCommandLineMuxJob(int argc, char* const* argv);

 private:
  void ParseOption(int letter, const char* value, const char* program);
  void OpenInputs(const std::vector<std::string>& names);
  void ClassifyInputs(std::vector<std::unique_ptr<CFileBitReader>> readers);
};

// Parsers of the option values; false refuses the value.
bool ParseVideoBuffers(const char* text, std::vector<VideoParams>& list);
bool ParseLpcmParams(const char* text, std::vector<LpcmParams>& list);
bool ParseTimeOffset(const char* text, int& videoOffset, int& audioOffset);
bool ParseWorkarounds(const char* text);

// Writes the usage text to standard error and ends the stage with status 1.
[[noreturn]] void PrintUsageAndExit(const char* program);
