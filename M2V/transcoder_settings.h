// Every setting of the transcoder's command line, with its default. One run
// holds one record; ResetTranscoderDefaults brings it back to these values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

inline bool operator==(AVRational a, AVRational b) { return a.num == b.num && a.den == b.den; }

struct StreamMap {
  int fileIndex = 0;
  int streamIndex = 0;
  bool operator==(const StreamMap&) const = default;
};

struct MetaDataMap {
  int outputIndex = 0;
  int inputIndex = 0;
  bool operator==(const MetaDataMap&) const = default;
};

struct TranscoderSettings {
  // Files and maps.
  std::vector<StreamMap> streamMaps;
  std::vector<MetaDataMap> metaDataMaps;
  std::string forcedFormat;     // -f, for the next input or output
  std::string imageFormat;      // -img
  bool pgmyuv = false;          // -f pgmyuv
  int overwrite = 0;            // -y

  // Times in microseconds; file size in kilobytes.
  int64_t recordingTime = 0;
  int64_t startTime = 0;
  int64_t inputTsOffset = 0;
  int64_t timestamp = 0;
  int limitFileSize = 0;

  std::string title, author, copyright, comment;

  int debug = 0, vismv = 0;
  int benchmark = 0, dump = 0, hex = 0, bitexact = 0, rateEmulate = 0, loop = 0;
  int copyTs = 0, shortest = 0;
  int verbose = 1;
  int threads = 1;
  int vsync = 1, async = 0;
  int maxVideoFrames = 2147483647, maxAudioFrames = 2147483647, maxDataFrames = 2147483647;

  // Picture.
  int videoBitRate = 200000;
  int videoBitRateTolerance = 4000000;
  int maxRate = 0, minRate = 0, bufferSize = 0;
  AVRational frameRate = {25, 1};
  int frameWidth = 0, frameHeight = 0;
  float aspect = 0;
  int fixAspect = 0;
  // "-fixaspect" before "-s": the frame asked for, whose bands are settled
  // from the display aspects once the output is made.
  struct KeepAspectFrame {
    bool pending = false;
    int width = 0, height = 0;
    bool operator==(const KeepAspectFrame&) const = default;
  } keepAspectFrame;
  double sourceAspect = 0;    // display aspect of the last input's picture
  bool aspectGiven = false;   // "-aspect" was given
  int pixelFormat = 0;
  int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
  int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
  int padColor[3] = {16, 128, 128};
  int gopSize = 12;
  int intraOnly = 0;
  int videoDisable = 0;
  std::string videoCodec;  // forced encoder name
  int videoStreamCopy = 0;
  int videoTag = 0;

  // Quantiser and rate control.
  float qscale = 0;
  int qmin = 2, qmax = 31, qdiff = 3;
  int lmin = 236, lmax = 3658, mblmin = 236, mblmax = 3658;
  float qblur = 0.5f, qcomp = 0.5f, qsquish = 0;
  float bQfactor = 1.25f, bQoffset = 1.25f, iQfactor = -0.8f, iQoffset = 0, rcInitCplx = 0;
  float rcBufferAggressivity = 1.0f;
  int ibias = 999999, pbias = 999999;
  std::string rcOverride;

  // Encoder tools.
  int motionEstimation = 5;  // position in zero, full, log, phods, epzs, x1
  int dctAlgo = 0, idctAlgo = 0, meThreshold = 0, mbThreshold = 0;
  int errorResilience = 2, errorConcealment = 3;
  int bFrames = 0, mbDecision = 0;
  int mbCmp = 0, ildctCmp = 8, subCmp = 0, cmp = 0, preCmp = 0, preMe = 0;
  int lumaElim = 0, chromaElim = 0;
  float lumiMask = 0, darkMask = 0, scplxMask = 0, tcplxMask = 0, pMask = 0;
  int use4mv = 0, useObmc = 0, useLoopFilter = 0, usePart = 0;
  int workaroundBugs = 1, packetSize = 0, errorRate = 0, strict = 0, sameQuant = 0;
  int pass = 0;
  std::string passLogFile;
  int deinterlace = 0, interlacedDct = 0, interlacedMe = 0, psnr = 0, vstats = 0;
  int aic = 0, aiv = 0, umv = 0, ssm = 0, alternateScan = 0, qprd = 0, cbp = 0, trellis = 0;
  int mv0 = 0, naq = 0, closedGop = 0, strictGop = 0, noOutput = 0, scanOffset = 0, qpel = 0;
  std::vector<uint16_t> intraMatrix, interMatrix;
  int topFieldFirst = -1, noiseReduction = 0, qns = 0, scThreshold = 0, meRange = 0;
  int dcPrecision = 8, coder = 0, context = 0, predictionMethod = 0;
  int videoProfile = -99, videoLevel = -99, nssew = 8, subq = 8, lowres = 0;
  int skipThreshold = 0, skipFactor = 0, skipExp = 0, skipCmp = 13;

  // Sound.
  int audioBitRate = 64000;
  int audioSampleRate = 44100;
  int audioChannels = 1;
  int audioDisable = 0;
  std::string audioCodec;
  int audioStreamCopy = 0;
  int audioTag = 0;
  int volume = 100;

  // Capture devices.
  std::string videoDevice, grabDevice, audioDevice;
  int videoChannel = 0;

  // Muxer.
  int muxRate = 0, muxPacketSize = 0;
  float muxMaxDelay = 0.7f, muxPreload = 0.5f;
  int muxAudioBitRate = 0, muxVideoBitRate = 0;

  bool operator==(const TranscoderSettings&) const = default;
};

// Settings that keep their value from one run to the next in the same
// process, as they always have: the rate-control equation and the
// television standard.
struct ProcessTranscoderSettings {
  std::string rcEq = "tex^qComp";
  std::string tvStandard = "ntsc";
  bool tvStandardGiven = false;  // "-tvstd" was given
};
ProcessTranscoderSettings& ProcessSettings();

void ResetTranscoderDefaults(TranscoderSettings& settings);
