// The progress record every long stage hands to the window: a percent and the
// report line. The record is valid only during the callback.
#pragma once

struct ProgressInfo {
  int percent = 0;
  char text[2048] = {};
};

using ProgressCallback = void (*)(ProgressInfo* info, void* reserved);
