// What one transcode holds from its first option to its end: the settings as
// the options leave them, the opened inputs and the created outputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/libav/handles.h"
#include "M2V/transcoder_settings.h"

// Which file a name opened, to tell an output that would overwrite an input.
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct InputFile {
  InputFormatPtr format;
  FileIdentity identity;
  int64_t tsOffset = 0;                  // microseconds
  int64_t startPoint = 0;                // the source time that becomes 0 of the outputs
  bool rateEmulate = false;              // "-re": read at the native frame rate
  std::vector<CodecContextPtr> decoders;  // one per stream, null for data streams
};

// How an output picture is made from the decoded one, fixed when the output
// is created.
struct PicturePlan {
  int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
  int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
  int padColor[3] = {16, 128, 128};
};

struct OutputStreamDef {
  AVStream* stream = nullptr;
  CodecContextPtr encoder;  // null for a stream copy
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  PicturePlan plan;
};

struct OutputFile {
  OutputFormatPtr format;
  std::string name;
  std::vector<OutputStreamDef> streams;
  // Bytes written so far, kept by whichever thread writes the file.
  std::atomic<int64_t> position{0};
};

// Counted by the threads that encode; read by the progress reports.
struct TranscodeStatistics {
  std::atomic<int64_t> videoBytes{0};
  std::atomic<int64_t> audioBytes{0};
  std::atomic<int64_t> headerBytes{0};

  TranscodeStatistics() = default;
  TranscodeStatistics(const TranscodeStatistics& other) { *this = other; }
  TranscodeStatistics& operator=(const TranscodeStatistics& other) {
    videoBytes = other.videoBytes.load();
    audioBytes = other.audioBytes.load();
    headerBytes = other.headerBytes.load();
    return *this;
  }
};

struct TranscodeContext {
  TranscoderSettings settings;
  std::vector<std::unique_ptr<InputFile>> inputs;
  std::vector<std::unique_ptr<OutputFile>> outputs;
  bool stdinUsed = false;
  // Capture devices run on their own clocks: the loop reads the one whose
  // stream is furthest behind in input time.
  bool inputSync = false;
  TranscodeStatistics stats;
};
