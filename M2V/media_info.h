// The description of one media file for the main window's list.
#pragma once

extern "C" {
#include <libavutil/rational.h>
struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
}

#include <cstddef>

constexpr int kMediaInfoStreamTexts = 10;

struct MediaInfoRecord {
  char fileName[256];
  char formatName[32];
  float size;        // KB
  float duration;    // seconds, 0 when unknown
  float startTime;   // seconds, 0 when unknown
  int bitRate;       // kbit/s
  int streamCount;
  int width, height;  // of the last video stream, 0 without one
  float frameRate;
  char streamTexts[kMediaInfoStreamTexts][128];
};

// Opens the file with the file protocol only and fills the record; false
// (record untouched) when it cannot be opened or analysed.
bool GetMediaInfo(const char* path, MediaInfoRecord* record);

void FillMediaInfo(const AVFormatContext* input, MediaInfoRecord* record);

// One line about a stream, cut to the buffer and always terminated. The
// context, when given, adds what only an encoder knows.
void DescribeStream(char* buffer, size_t size, const AVCodecParameters* parameters, AVRational frameRate,
                    const AVCodecContext* context, bool encode);
