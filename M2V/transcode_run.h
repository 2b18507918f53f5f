// The state of one run over the opened files, from its set-up through its
// packet loop to its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/libav/handles.h"
#include "M2V/picture_pool.h"
#include "M2V/transcode_context.h"
#include "M2V/video_encode_worker.h"

struct InputFileState {
  bool endOfFile = false;
  int firstStream = 0;
  int streamCount = 0;
};

struct InputStreamState {
  int fileIndex = 0, streamIndex = 0;
  AVStream* stream = nullptr;
  AVCodecContext* decoder = nullptr;  // null for streams that are never decoded
  bool discard = true;
  bool decodingNeeded = false;
  bool rateEmulate = false;
  int64_t rateEmulationStart = 0, frameCounter = 0;
  int64_t nextPts = AV_NOPTS_VALUE;  // microseconds
  int64_t pts = 0;
  bool isStart = true;
  int sampleRate = 0, channels = 0;  // the audio format last seen
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

enum class PictureMode { Unchanged, CropOnly, Rebuilt };

struct OutputStreamState {
  int fileIndex = 0, streamIndex = 0;
  int sourceIndex = -1;
  OutputStreamDef* def = nullptr;
  AVFormatContext* format = nullptr;
  bool encodingNeeded = false;
  int64_t frameNumber = 0;
  int64_t packetsWritten = 0;
  double syncInputTime = 0;
  double syncInputEnd = 0;  // the end of the current frame on the same clock
  int64_t syncOutputCount = 0;

  // Pictures: how they are made, the output picture and its scaler.
  PictureMode pictureMode = PictureMode::Unchanged;
  FramePtr picture;
  BufferPoolPtr picturePool;
  SwsPtr scaler;
  // With "-vsync": the last source picture, not yet shown, and its end.
  FramePtr heldPicture;
  double heldPictureEnd = 0;

  // Sound: converter to the encoder's format, the whole-frame FIFO and the
  // frame handed to the encoder.
  SwrPtr resampler;
  bool resamplerFormatKnown = false;
  AudioFifoPtr fifo;
  FramePtr audioFrame;
  SampleBufferPtr converted;  // conversion buffer, one pointer per plane
  int convertedCapacity = 0;  // samples it holds

  std::unique_ptr<std::FILE, FileCloser> logFile;
  std::string statsIn;

  PacketPtr packet;  // what the encoder hands out
  // Video encoding on a thread of its own; null when it runs in the loop.
  // Last, so that the thread ends before anything it uses goes.
  std::unique_ptr<VideoEncodeWorker> worker;
};

struct TranscodeRunState {
  TranscodeContext* context = nullptr;
  std::vector<InputFileState> files;
  std::vector<InputStreamState> inputs;
  std::vector<OutputStreamState> outputs;
  PacketPtr packet;
  PacketPtr encoded;
  FramePtr decoded;
  FramePtr deinterlaced;
};

// Set-up: returns false (after its message) when the run cannot start.
bool SetUpTranscodeRun(TranscodeRunState& run);
void RunPacketLoop(TranscodeRunState& run);
void FinishTranscodeRun(TranscodeRunState& run);

// Decodes one packet, or flushes the decoder without one, and feeds every
// output stream whose source it is. Returns -1 on a decoding error.
int DecodeAndRoutePacket(TranscodeRunState& run, int inputIndex, const AVPacket* packet);

void WriteAudioOutput(TranscodeRunState& run, OutputStreamState& ost, InputStreamState& ist, AVFrame* samples);
void WriteVideoOutput(TranscodeRunState& run, OutputStreamState& ost, AVFrame* picture);
// Shows the held picture to its own end, or on to the end of the sound when
// that comes later, so that no sound is left without a picture.
void FinishVideoOutput(TranscodeRunState& run, OutputStreamState& ost, double soundEnd);
// Encodes the sound left in the FIFO as one last, silence-filled frame.
void FlushAudioFifo(TranscodeRunState& run, OutputStreamState& ost);
// Sends a frame (or nullptr to drain) and writes every packet that comes out.
void EncodeAndWrite(TranscodeRunState& run, OutputStreamState& ost, const AVFrame* frame);
// A picture (or nullptr to drain) for the video encoder, on its thread when
// it has one; the drain waits for its last write.
void SubmitPicture(TranscodeRunState& run, OutputStreamState& ost, const AVFrame* picture);
// Writes one packet of the stream; a failed write ends the transcode.
void WriteOutputPacket(TranscodeRunState& run, OutputStreamState& ost, AVPacket* packet);
// Ends the transcode with "Error writing" when a libav write result failed.
void CheckWriteResult(const OutputFile& file, int result);

// Gives the output picture a buffer of the encoder's size and format of its
// own (the encoder may still hold the previous one).
bool NewOutputPicture(OutputStreamState& ost);

// Sets the bands around the picture to the pad colour, row by row on the
// frame's own line sizes.
void FillPadBands(AVFrame* picture, int height, int width, int top, int bottom, int left, int right,
                  const int color[3]);
