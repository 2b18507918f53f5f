// Copies the program streams of one domain sector by sector into its VOB
// files, learning the VOBUs, packet times and stream attributes on the way.
#pragma once

#include <string>

#include "authoring/model.h"

using AuthorProgressCallback = void (*)(int stage, int percent);

constexpr int kVobSplitSectors = 0x7FFF0;  // 524,272 sectors, just under 1 GiB

class DvdRunFiles;

struct VobWriteOptions {
  AuthorProgressCallback progress = nullptr;
  int splitSectors = kVobSplitSectors;
  DvdRunFiles* created = nullptr;  // where the run notes the files it makes
};

// Output names: titles "<base>_<k>.VOB" from k = 1, title-set menus
// "<base>_0.VOB", video-manager menus the base name itself.
std::string VobFileName(const std::string& baseName, int fileNumber);

void WriteVobs(const std::string& baseName, VideoObjectSet& set, DomainKind kind, const VobWriteOptions& options);
