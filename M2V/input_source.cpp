#include "M2V/input_source.h"

#include <cstring>

namespace {

// Protocols that reach this machine's files and descriptors.
bool IsLocalProtocol(const char* name) {
  return std::strcmp(name, "file") == 0 || std::strcmp(name, "pipe") == 0 || std::strcmp(name, "fd") == 0;
}

// Every protocol but the local ones: what a network source opens (a playlist
// naming its parts, a TLS layer under https) stays on the network, so a
// remote file can never make the library read a local one.
std::string NetworkProtocols() {
  std::string list;
  void* opaque = nullptr;
  while (const char* name = avio_enum_protocols(&opaque, 0)) {
    if (IsLocalProtocol(name)) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

}  // namespace

InputSource ClassifyInputName(const char* name, const AVInputFormat* format) {
  InputSource source;
  source.name = name;
  // A capture device is no file: the format takes the name itself.
  if (format && (format->flags & AVFMT_NOFILE)) {
    source.kind = InputSourceKind::Device;
    return source;
  }
  // /dev/stdin is mostly a pipe, which the file checks would refuse.
  if (source.name == "-" || source.name == "/dev/stdin") source.name = "pipe:";
  const char* protocol = avio_find_protocol_name(source.name.c_str());
  if (source.name.rfind("pipe:", 0) == 0) {
    source.kind = InputSourceKind::StandardInput;
    source.protocols = "pipe";
  } else if (!protocol || std::strcmp(protocol, "file") == 0) {
    // An unknown protocol prefix is left to the library's message.
    source.kind = InputSourceKind::LocalFile;
    source.protocols = "file";
  } else {
    source.kind = InputSourceKind::Protocol;
    source.protocols = IsLocalProtocol(protocol) ? protocol : NetworkProtocols();
  }
  return source;
}
