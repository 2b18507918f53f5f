// What an input name stands for, and which of libavformat's protocols may
// serve it.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

enum class InputSourceKind {
  LocalFile,      // a path: opened by the file protocol after our own checks
  StandardInput,  // "-", "pipe:..." or "/dev/stdin"
  Protocol,       // any other protocol of libavformat: http, tcp, udp, rtsp, ...
  Device,         // a capture format of libavdevice: the name is its device
};

struct InputSource {
  InputSourceKind kind = InputSourceKind::LocalFile;
  std::string name;       // as libavformat gets it
  std::string protocols;  // the protocol whitelist; empty for a device, which opens none
};

// `format` is the input format forced for the name, or null.
InputSource ClassifyInputName(const char* name, const AVInputFormat* format);
