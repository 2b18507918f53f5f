// Reading back what the video manager needs from a title set's
// VTS_nn_0.IFO. The file may be left over or come from elsewhere, so its
// identifier, pointers and counts are checked against the bytes read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/vts_ifo_layout.h"

struct TitleSetSummary {
  bool menusPresent = false;
  std::vector<int> chapters;  // per title
  int sectors = 0;            // size of the title set
  uint8_t attributes[vtsi::kAttributeBytes] = {};
  uint8_t category[4] = {};
};

// A file that is not a usable title-set IFO ends the run with an "ERR:".
TitleSetSummary ReadTitleSetSummary(const std::string& path);
