// Deterministic test media written through libavformat and libavcodec:
// Windows Media video and audio in ASF, so that every test makes the sources
// it needs at run time and no media is committed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct AVFrame;

namespace testmedia {

enum class VideoCodec { None, WMV1, WMV2, MP43 };
enum class AudioCodec { None, WMA1, WMA2 };

struct MediaSpec {
  VideoCodec video = VideoCodec::WMV2;
  AudioCodec audio = AudioCodec::WMA2;
  int width = 320;
  int height = 240;
  int frameRateNum = 15;  // frames per second as a fraction
  int frameRateDen = 1;
  double durationSeconds = 10.0;
  int channels = 2;
  int sampleRate = 44100;
  int videoBitRate = 400000;
  int audioBitRate = 64000;
  int audioStreams = 1;  // more than one repeats the audio stream
  bool stillPicture = false;  // every picture alike, so that long sources stay quick to encode
  // The codec tag written for a stream (a four-character code for video, a
  // wave-format tag for audio); 0 writes the codec's own. A tag no reader
  // knows makes a stream that nothing can decode.
  std::uint32_t videoCodecTag = 0;
  std::uint32_t audioCodecTag = 0;
  // Timestamps: the first one, and a jump of both streams' clocks at a
  // source time (a spliced recording); the content itself runs on.
  double startSeconds = 0;
  double gapAtSeconds = 0;
  double gapSeconds = 0;
  // The sound is silent before this content time, so the tone's onset can
  // be found again.
  double silentUntilSeconds = 0;
  // Time marks in place of the moving picture and the tone: a white picture
  // (the one on screen at each whole second) and a 60 ms 1 kHz beep at
  // every whole second, dark pictures and silence between them.
  bool secondMarks = false;
  // The sound starts this much after the picture, on the source's clock and
  // in its content, and runs this much longer than the picture.
  double audioDelaySeconds = 0;
  double audioExtraSeconds = 0;
  // Pictures this far apart instead of one every frame (a sparse stream);
  // the frame rate is then only the codec's time base. With `secondMarks`
  // such pictures are white and dark in turn.
  double pictureSpacingSeconds = 0;
  // When set, the header states this length instead of the packets' own.
  double statedSeconds = 0;
};

// The moving test picture and the test tone, for makers of other media.
void DrawTestPicture(AVFrame* frame, int index);
void FillTestAudio(AVFrame* frame, int64_t firstSample, int sampleRate);
// The marks of `secondMarks`: whether the picture at this time is the white
// one of its second, and the beep (or silence) of the samples.
bool IsMarkPicture(double seconds, double frameSeconds);
void FillMarkAudio(AVFrame* frame, int64_t firstSample, int sampleRate);
constexpr double kBeepSeconds = 0.060;
constexpr double kBeepHertz = 1000;

// Throws std::runtime_error naming the call when a libav result is an error.
void CheckAv(int rc, const char* what);

// Writes the file; throws std::runtime_error naming the failing call.
void MakeTestMedia(const std::filesystem::path& path, const MediaSpec& spec);

}  // namespace testmedia
