// One record per entry of the main window's file list, in list order.
#pragma once

#include <memory>
#include <string>

class CImage;

struct VideoItemData {
  std::shared_ptr<CImage> pThumbnail;  // the 89 x 68 thumbnail; null until one is made
  std::string strSourceFile;           // the path as the file dialog returned it
  double dDuration = 0;                // seconds
  double dFrameCount = 0;              // frame rate x duration
  double dStartTime = 0;               // seconds
  double dEndTime = 0;                 // start time + duration
  int nWidth = 0;
  int nHeight = 0;
  double dFileSizeMB = 0;
  double dFrameRate = 0;
};
