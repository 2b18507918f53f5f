// The progress record that the transcoder and the disc burner hand to the
// window: a percent and a status text.
#pragma once

struct ProgressInfo {
  int percent = 0;
  char text[2048] = {};
};

using ProgressCallback = void (*)(ProgressInfo* info, void* reserved);
