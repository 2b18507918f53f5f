// Facts of a media file that its header may state wrongly: where its packets
// really end, and a video stream's real frame rate rather than the
// container's time base.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

struct FileTail {
  int64_t end = AV_NOPTS_VALUE;  // the end of the last packet, microseconds on the file's clock
  double frameRate = 0;          // of the video stream asked for, over the tail's packets; 0 when unknown
};

// Reads the packets of the file's last bytes (not the whole file) and puts
// the reading back at the file's start.
FileTail ScanFileTail(AVFormatContext* input, int videoStream);

// The file's length in microseconds, from its first timestamp to the end of
// its last packet as the tail shows it; else the header's, which some files
// state short and some as their end time rather than a length;
// AV_NOPTS_VALUE when neither is known.
int64_t FileLength(const AVFormatContext* input, const FileTail& tail);

// The stream's stated rate when it is a frame rate at all: ASF states its
// millisecond time base as the rate of streams with irregular timestamps.
double StatedFrameRate(const AVStream* stream);

// The stated rate, else the rate the tail's packets show.
double RealFrameRate(const AVStream* stream, const FileTail& tail);
