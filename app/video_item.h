// One entry of the main window's file list: the file, its facts and its
// thumbnail.
#pragma once

#include <memory>
#include <string>

#include "imaging/raster_image.h"

// The thumbnail's size, and where it sits in the 107 x 82 row frame.
constexpr int kThumbnailWidth = 89;
constexpr int kThumbnailHeight = 68;
constexpr int kRowFrameWidth = 107;
constexpr int kRowFrameHeight = 82;
constexpr int kThumbnailLeft = 9;
constexpr int kThumbnailTop = 7;

struct VideoItemData {
  std::unique_ptr<RasterImage> pThumbnail;
  std::string strSourceFile;  // as the file dialog returned it
  double dDuration = 0;       // seconds
  double dFrameCount = 0;     // frame rate x duration
  double dStartTime = 0;      // seconds
  double dEndTime = 0;        // start + duration
  int nWidth = 0;
  int nHeight = 0;
  double dFileSizeMB = 0;
  double dFrameRate = 0;
};
