/*
 * Prepares a multiplex run and supplies the clock, headers and sector writing that the loop and
 * the inputs share. The constructor turns the job into stream syntax, inputs and a writer;
 * InitMultiplex then settles the data rate, on which the conversion from bytes to time rests, and
 * the start delays. From there bytesOutput_ and currentScr_ move together, and each move made
 * after a sector also selects the headers for the next one. Profile, inputs and data rate must be
 * set up in that order, because each step reads what the one before it stored.
 */
#include "mux/mux_engine.h"

#include <algorithm>
#include <cstdio>

#include "mux/ac3_input.h"
#include "mux/dts_input.h"
#include "mux/lpcm_input.h"
#include "mux/mpeg_audio_input.h"
#include "mux/mux_assert.h"
#include "mux/stills_input.h"
#include "mux/video_input.h"
#include "platform/sys/logging.h"

// May stay null; the loop tests it before each call.
MuxProgressFunction MuxProgressCallback = nullptr;

namespace {

// Negative because 0 is a real value of the variable bit rate column.
constexpr int kFromJob = -1;

// What each output profile sets; kFromJob keeps the job's value.
struct ProfileDescriptor {
  int profile;
  const char* line;  // nullptr: none logged
  // Bytes per second, like the other rates here; it replaces the job's rate even when one was
  // given.
  uint32_t fixedRate;  // 0: the job's
  uint32_t defaultRate;  // taken when the job sets none
  int variableBitRate;
  int mpegVersion;
  // What a sector takes up on the clock, which can exceed the bytes in it: VCD counts 2352 for a
  // sector of 2324.
  uint32_t sectorTransportSize;  // 0: the job's
  int prefixSectors;
  uint32_t sectorSize;  // 0: the job's
  // True keeps the job's choice; false switches the header off whatever the job says.
  bool jobSystemHeaderInEveryPack;
  bool systemHeaderInFirstPack;
  bool alwaysBuffersInVideo;
  bool buffersInAudio;
  bool alwaysBuffersInAudio;
  uint32_t vcdZeroStuffing;
  bool timestampsForEveryVideoUnit;
  bool sectorAlignIPictures;
  bool sequenceStartsWithVideo;
  bool iPicturesOnly;  // timestamps and video buffers on I pictures only
  bool jobSplit;
};

// The values are matched to the members by position, so a new member needs its value at the same
// place in every row. The first row also serves as the fallback.
constexpr ProfileDescriptor kProfiles[] = {
    {0, "Selecting generic MPEG1 output profile", 0, 0, kFromJob, kFromJob, 0, 0, 0, true, true, true, false, true, 0, false, false, false, false, true},
    {1, "Selecting VCD output profile", 176400, 0, 0, 1, 2352, 30, 2324, false, false, false, true, true, 20, false, false, true, false, true},
    {2, "Selecting VCD output profile", 0, 0, kFromJob, 1, 2352, 30, 2324, false, false, false, true, true, 20, false, false, true, false, true},
    {3, "Selecting generic MPEG2 output profile", 0, 0, kFromJob, 2, 2048, 0, 2048, false, true, false, true, true, 0, false, false, false, false, true},
    {4, "Selecting SVCD output profile", 348600, 0, 1, 2, 2324, 0, 2324, false, false, false, true, false, 0, false, true, true, false, true},
    {5, "Selecting SVCD output profile", 0, 0, 1, 2, 2324, 0, 2324, false, false, false, true, false, 0, false, true, true, false, true},
    {6, nullptr, 176400, 0, 0, 1, 2352, 0, 2324, false, false, false, true, false, 20, true, true, false, false, false},
    {7, "Selecting SVCD output profile", 0, 348600, 1, 2, 2324, 0, 2324, false, false, false, true, false, 0, false, true, false, false, true},
    {8, "Selecting authoring DVD output profile", 0, 1260000, 1, 2, 2048, 0, 2048, false, false, false, true, false, 0, false, true, true, true, true},
    {9, "Selecting generic DVD output profile (PROVISIONAL)", 0, 1260000, 1, 2, 2048, 0, 2048, false, false, false, true, false, 0, false, true, false, true, true},
};

// An unknown profile gets the generic MPEG-1 row, but syntax_.outputProfile keeps the job's
// number, so later tests on the profile do not take it for generic MPEG-1.
const ProfileDescriptor& ProfileFor(int profile) {
  for (const ProfileDescriptor& descriptor : kProfiles)
    if (descriptor.profile == profile) return descriptor;
  return kProfiles[0];
}

// The placeholder streams whose buffers the DVD system header declares.
struct PlaceholderStream {
  int id;
  int scale;
  uint32_t size;
};

}  // namespace

// The order matters: the inputs read the syntax through the engine while they are set up, and the
// writer needs the final sector size and segment limit. Until the last line writer_ is empty, so
// an input's setup must not ask for packet sizes.
CMuxEngine::CMuxEngine(CMuxJob& job, CSegmentedFileOutput& output, const char* extraSectorFile)
    : output_(output) {
  paddingSource_.Configure(kPaddingStream, 0, 0, 0, false, false);
  vcdAudioPadSource_.Configure(kPaddingStream, 0, 0, 20, false, false);
  InitOutputProfile(job);
  InitInputStreams(job);
  LoadExtraSectors(extraSectorFile);
  writer_ = std::make_unique<CProgramStreamWriter>(syntax_.mpegVersion, syntax_.sectorSize, output_, maxSegmentSize_);
}

// Chunks still queued may hold payloads lent from the inputs' buffers.
CMuxEngine::~CMuxEngine() {
  output_.DropQueuedWrites();
  for (CElementaryInput* input : inputs_) input->ReleaseResources();
}

// Copies the job's values first and then lets the profile's row replace them, so the assignments
// in the second half must stay below those in the first.
void CMuxEngine::InitOutputProfile(const CMuxJob& job) {
  const ProfileDescriptor& p = ProfileFor(job.outputProfile);
  syntax_.outputProfile = job.outputProfile;
  syntax_.sequenceStartsWithVideo = false;
  syntax_.audioBufferSize = 4096;
  variableBitRate_ = job.variableBitRate;
  packetsPerPack_ = job.packetsPerPack;
  dataRate_ = static_cast<uint32_t>(job.dataRate);
  syntax_.mpegVersion = job.mpegVersion;
  syntax_.systemHeaderInEveryPack = job.systemHeaderInEveryPack;
  // Both sizes start equal; a profile can then set them apart.
  sectorTransportSize_ = syntax_.sectorSize = static_cast<uint32_t>(job.sectorSize);
  syntax_.splitAtSequenceEnd = !job.multiFileSegment;
  // Megabytes to bytes: 700 becomes 734003200. The cast comes before the shift, because 2048 and
  // above would not fit 32 bits.
  maxSegmentSize_ = static_cast<int64_t>(job.maxSegmentSize) << 20;
  syntax_.runOutLimit = static_cast<Ticks>(static_cast<uint32_t>(job.runOutLimit)) * kTicksPerSecond;
  videoDelay_ = job.videoOffset;
  audioDelay_ = job.audioOffset;

  if (p.line) LogInfo("%s", p.line);
  if (p.fixedRate) dataRate_ = p.fixedRate;
  // The default fills in just when neither profile nor job gave a rate: profile 8 then takes
  // 1260000 bytes per second. If the default is 0 too, EstimateDataRate has to find a rate.
  if (dataRate_ == 0) dataRate_ = p.defaultRate;
  if (p.variableBitRate != kFromJob) variableBitRate_ = p.variableBitRate != 0;
  if (p.mpegVersion != kFromJob) syntax_.mpegVersion = p.mpegVersion;
  // Sectors written raw rely on one packet per pack, and WriteRawSector checks it.
  if (job.outputProfile != kGenericMpeg1) packetsPerPack_ = 1;
  if (p.sectorTransportSize) sectorTransportSize_ = p.sectorTransportSize;
  transportPrefixSectors_ = p.prefixSectors;
  if (p.sectorSize) syntax_.sectorSize = p.sectorSize;
  if (!p.jobSystemHeaderInEveryPack) syntax_.systemHeaderInEveryPack = false;
  syntax_.systemHeaderInFirstPack = p.systemHeaderInFirstPack;
  syntax_.buffersInVideo = true;
  syntax_.alwaysBuffersInVideo = p.alwaysBuffersInVideo;
  syntax_.buffersInAudio = p.buffersInAudio;
  syntax_.alwaysBuffersInAudio = p.alwaysBuffersInAudio;
  syntax_.vcdZeroStuffing = p.vcdZeroStuffing;
  syntax_.timestampsForEveryVideoUnit = p.timestampsForEveryVideoUnit;
  syntax_.sectorAlignIPictures = p.sectorAlignIPictures;
  syntax_.sequenceStartsWithVideo = p.sequenceStartsWithVideo;
  syntax_.timestampsOnIPicturesOnly = syntax_.videoBuffersOnIPicturesOnly = p.iPicturesOnly;
  if (!p.jobSplit) syntax_.splitAtSequenceEnd = false;
}

// owned_ holds the object; the other lists keep plain pointers to it, taken before the move
// empties the argument. An input that reports kVideo must really be a CVideoInput, as the cast is
// unchecked. The order of calls becomes the order of inputs_, which settles ties in ChooseInput.
void CMuxEngine::AddInput(std::unique_ptr<CElementaryInput> input) {
  inputs_.push_back(input.get());
  if (input->Kind() == CElementaryInput::kVideo)
    videoInputs_.push_back(static_cast<CVideoInput*>(input.get()));
  else
    audioInputs_.push_back(input.get());
  owned_.push_back(std::move(input));
}

void CMuxEngine::InitInputStreams(CMuxJob& job) {
  if (syntax_.outputProfile == kVcdStills || syntax_.outputProfile == kSvcdStills) return InitStillsStreams(job);
  LogInfo("Multiplexing video program stream!");
  if (syntax_.outputProfile == kVcd && job.videoInputs == 0)
    LogWarning("Multiplexing audio-only for a standard VCD is very inefficient");
  // Audio inputs of all kinds share one count, while LPCM inputs have a second one for their
  // parameters. AC-3, LPCM and MPEG files in that order get audio numbers 0, 1 and 2, and the LPCM
  // file uses lpcmParams[0].
  int audioNumber = 0, videoNumber = 0, lpcmNumber = 0;
  for (MuxInputRecord& record : job.inputs) {
    if (record.kind == kMpegVideoInput) {
      // The job must hold one parameter entry for each video input, in the same order.
      const VideoParams& params = job.videoParams[videoNumber];
      std::unique_ptr<CVideoInput> video =
          (syntax_.outputProfile == kDvdWithNavSectors && videoNumber == 0)
              ? std::make_unique<CNavVideoInput>(std::move(record.reader), params, *this)
              : std::make_unique<CVideoInput>(std::move(record.reader), params, *this);
      // Keeps a pointer for the setup call, because AddInput takes the unique_ptr away.
      CVideoInput* raw = video.get();
      AddInput(std::move(video));
      raw->SetupVideo(videoNumber++);
      continue;
    }
    std::unique_ptr<CAudioInput> audio;
    switch (record.kind) {
      case kMpegAudioInput: audio = std::make_unique<CMpegAudioInput>(std::move(record.reader), *this); break;
      case kAc3Input: audio = std::make_unique<CAc3Input>(std::move(record.reader), *this); break;
      case kDtsInput: audio = std::make_unique<CDtsInput>(std::move(record.reader), *this); break;
      // Every kind not named above is handled as LPCM.
      default:
        audio = std::make_unique<CLpcmInput>(std::move(record.reader), *this, job.lpcmParams[lpcmNumber++]);
        break;
    }
    CAudioInput* raw = audio.get();
    AddInput(std::move(audio));
    raw->Setup(audioNumber++);
  }
}

void CMuxEngine::InitStillsStreams(CMuxJob& job) {
  const std::vector<MuxInputRecord*> videos = job.SelectInputsByKind(kMpegVideoInput);
  // Stills take MPEG audio alone; audio records of other kinds are not selected.
  const std::vector<MuxInputRecord*> audios = job.SelectInputsByKind(kMpegAudioInput);
  if (syntax_.outputProfile == kSvcdStills) {
    LogInfo("Multiplexing SVCD stills: %d stills streams %d audio streams", static_cast<int>(videos.size()),
            static_cast<int>(audios.size()));
    if (videos.size() > 1) LogErrorAndExit("SVCD stills streams may only contain a single video stream");
    if (!videos.empty()) {
      auto still = std::make_unique<CStillsInput>(std::move(videos[0]->reader), job.videoParams[0], *this);
      CStillsInput* raw = still.get();
      AddInput(std::move(still));
      raw->SetupStills();
    }
    for (size_t i = 0; i < audios.size(); ++i) {
      auto audio = std::make_unique<CMpegAudioInput>(std::move(audios[i]->reader), *this);
      CMpegAudioInput* raw = audio.get();
      AddInput(std::move(audio));
      raw->Setup(static_cast<int>(i));
    }
    return;
  }
  LogInfo("Multiplexing VCD stills: %d stills streams.", static_cast<int>(videos.size()));
  if (!audios.empty() && videos.size() > 2)
    LogErrorAndExit("VCD stills: no more than two streams (one normal one hi-res) possible");
  std::vector<CVcdStillsInput*> stills;
  for (size_t i = 0; i < videos.size(); ++i) {
    auto still = std::make_unique<CVcdStillsInput>(std::move(videos[i]->reader), job.videoParams[i], *this);
    CVcdStillsInput* raw = still.get();
    AddInput(std::move(still));
    raw->SetupStills();
    stills.push_back(raw);
  }
  if (stills.size() == 2) {
    // The two streams refer to each other without owning: both belong to owned_ and live until the
    // engine is destroyed.
    stills[0]->SetSibling(stills[1]);
    stills[1]->SetSibling(stills[0]);
  }
}

// A file that cannot be opened costs a warning, not the run. Only full blocks are kept: from 5000
// bytes come two sectors, and the last 904 bytes are dropped.
void CMuxEngine::LoadExtraSectors(const char* fileName) {
  if (!fileName) return;
  extraSectorFile_ = fileName;
  std::FILE* file = std::fopen(fileName, "rb+");
  if (!file) {
    LogWarning("fail to open file %s", fileName);
    extraSectorFile_.clear();
    return;
  }
  std::array<uint8_t, 2048> block;
  while (std::fread(block.data(), 1, block.size(), file) == block.size()) extraSectors_.push_back(block);
  std::fclose(file);
}

// Needs a data rate other than 0, so it must not be called before EstimateDataRate. It multiplies
// first to keep precision: 2048 bytes at 1260000 bytes per second are 43885 ticks of 27 MHz.
Ticks CMuxEngine::BytesToTicks(int64_t bytes) const {
  return bytes * kTicksPerSecond / static_cast<int64_t>(muxDataRate_);
}

std::vector<const CPacketSource*> CMuxEngine::SourcesOf(const std::vector<CElementaryInput*>& inputs) const {
  return std::vector<const CPacketSource*>(inputs.begin(), inputs.end());
}

// Finds the extremes of what a packet can carry for each input. The maximum assumes no pack or
// system header and no buffer fields, with a PTS for audio alone; the minimum assumes the headers,
// a PTS and, for video, a DTS as well.
void CMuxEngine::SetPacketDataLimits(const PackHeaderRecord& pack, const SystemHeaderRecord* system) {
  for (CElementaryInput* input : inputs_) {
    const bool audio = input->Kind() == CElementaryInput::kAudio;
    input->maxPacketData = writer_->PacketPayloadSize(*input, nullptr, nullptr, false, audio, false);
    input->minPacketData = writer_->PacketPayloadSize(
        *input, &pack, system, audio ? syntax_.alwaysBuffersInAudio : syntax_.alwaysBuffersInVideo, true, !audio);
  }
}

// Adds up the inputs' bit rates, allows for overhead and stores the result in bytes per second. A
// rate given by the job or profile wins even when it is lower than the estimate; that costs just a
// warning.
void CMuxEngine::EstimateDataRate() {
  double sum = 0;
  for (CElementaryInput* input : inputs_) {
    const uint32_t rate = input->EstimatedBitRate();
    // A rate of 0 means the input cannot tell, so a guess would leave it out; that is fatal unless
    // a rate was given.
    if (rate == 0 && dataRate_ == 0)
      LogErrorAndExit("Variable bit-rate stream present: output stream (max) data-rate *must* be specified!");
    sum += rate;
  }
  // Scales by 1.0205, cuts to steps of 50 and adds 25 steps, which is 1250 bits per second. A sum
  // of 1001000 gives 1021520, then 20430 steps, 20455 with the margin, 1022750 bits and at last
  // 127843 bytes per second.
  muxDataRate_ = static_cast<uint32_t>(((static_cast<int64_t>(1.0205 * sum) / 50) + 25) * 50 / 8);
  LogInfo("rough-guess multiplexed stream data rate    : %07d", static_cast<int>(muxDataRate_ * 8));
  if (dataRate_ != 0) {
    LogInfo("target data-rate specified               : %7d", static_cast<int>(dataRate_ * 8));
    if (dataRate_ < muxDataRate_) {
      LogWarning("Target data rate lower than computed requirement!");
      LogWarning("N.b. a 20%% or so discrepancy in variable bit-rate");
      LogWarning("streams is common and harmless provided no time-outs will occur");
    } else {
      LogInfo("Setting specified specified data rate: %7d", static_cast<int>(dataRate_ * 8));
    }
    muxDataRate_ = dataRate_;
  } else {
    LogInfo("Setting best-guess data rate.");
  }
  // Pack and system headers state the rate in units of 50 bytes per second: 1260000 becomes 25200.
  muxRate_ = muxDataRate_ / 50;
}

// Works in a fixed order: packet limits, data rate, first access units, then the delays, which
// need both the rate and the first units.
void CMuxEngine::InitMultiplex() {
  LogInfo("SYSTEMS/PROGRAM stream:");
  output_.OpenFile();
  PackHeaderRecord scratchPack;
  // Scratch headers serve to measure packet space. The real rate is not known yet, so zeros stand
  // in for SCR and rate.
  writer_->BuildPackHeader(scratchPack, 0, 0);
  SystemHeaderRecord scratchSystem;
  if (syntax_.systemHeaderInEveryPack)
    writer_->BuildSystemHeader(scratchSystem, 0, !variableBitRate_, true, true, true, SourcesOf(inputs_));
  SetPacketDataLimits(scratchPack, syntax_.systemHeaderInEveryPack ? &scratchSystem : nullptr);
  EstimateDataRate();
  // Later code uses CurrentUnit() without a test, here and in StartNewSequence, so each input must
  // have its first unit by now.
  for (CElementaryInput* input : inputs_)
    if (!input->AdvanceAccessUnit())
      LogErrorAndExit("File %s holds no complete access unit.", input->Reader().Name().c_str());
  for (CVideoInput* video : videoInputs_) video->SetMaxStdBufferDelay(muxDataRate_);
  const int runIn = RunInSectors();
  // The time the run-in sectors take at the final rate: 100 sectors of 2048 bytes at 1260000 bytes
  // per second last about 0.16 s. It is added to the offsets the job asked for.
  const Ticks delay = BytesToTicks(static_cast<int64_t>(runIn) * sectorTransportSize_);
  videoDelay_ += delay;
  audioDelay_ += delay;
  if (!videoInputs_.empty()) {
    const AccessUnit* first = videoInputs_.front()->CurrentUnit();
    // Offsets are counted from the first picture's decode time, but sound has to match its
    // display. With a DTS of 0 and a PTS of 80 ms, audio starts 80 ms later.
    audioDelay_ += first->PTS - first->DTS;
  }
  LogInfo("Run-in Sectors = %d Video delay = %lld Audio delay = %lld", runIn,
          static_cast<long long>(videoDelay_ / kTicksPer90kHz), static_cast<long long>(audioDelay_ / kTicksPer90kHz));
  if (syntax_.runOutLimit)
    LogInfo("Multiplexed stream will be ended at %lld seconds playback time\n",
            static_cast<long long>(syntax_.runOutLimit / kTicksPerSecond));
}

// Allows time to fill part of each video buffer before decoding starts: three quarters with
// variable bit rate, five sixths with constant, and slightly more than the whole for stills. A
// buffer of 237568 bytes in 2048-byte sectors gives 87 with variable bit rate; the starting 1 and
// one audio input make 89.
int CMuxEngine::RunInSectors() const {
  unsigned sectors = 1;
  const bool stills = syntax_.outputProfile == kVcdStills || syntax_.outputProfile == kSvcdStills;
  for (CVideoInput* video : videoInputs_) {
    const unsigned buffer = video->bufferSize;
    if (stills)
      sectors += static_cast<unsigned>(buffer * 1.02) / syntax_.sectorSize + 2;
    else if (variableBitRate_)
      sectors += buffer * 3 / (syntax_.sectorSize * 4);
    else
      sectors += buffer * 5 / (syntax_.sectorSize * 6);
  }
  return static_cast<int>(sectors + audioInputs_.size());
}

// Rewrites systemHeader_ in place. A header made earlier must have gone out before the next call,
// or it is lost.
void CMuxEngine::MakeSystemHeader(const std::vector<const CPacketSource*>& sources, bool fixed, bool csps) {
  writer_->BuildSystemHeader(systemHeader_, muxRate_, fixed, csps, true, true, sources);
}

// Puts both headers on the next sector, whatever SelectHeaders chose. The choice lasts until the
// clock moves again.
void CMuxEngine::MakeSystemHeaderCurrent() {
  currentPackHeader_ = &packHeader_;
  currentSystemHeader_ = &systemHeader_;
}

// Opens a sequence with the headers its profile calls for. VCD and SVCD kinds send them in padding
// sectors of their own; the other profiles leave them for the sectors that follow.
void CMuxEngine::OutputPrefix() {
  // Leaves room on the clock for prefix sectors without writing them. For profile 1 that is 30 *
  // 2352 = 70560 bytes, or 0.4 s at 176400 bytes per second.
  SetPosAndScr(bytesOutput_ + static_cast<int64_t>(transportPrefixSectors_) * sectorTransportSize_);
  const bool fixed = !variableBitRate_;
  switch (syntax_.outputProfile) {
    case kVcd:
    case kUserRateVcd: {
      if (videoInputs_.size() > 1 || audioInputs_.size() > 1 || inputs_.size() > 2)
        LogErrorAndExit("VCD man only have max. 1 audio and 1 video stream");
      // Video and audio each get a system header in a separate sector. Both use the same record,
      // so the first sector must be written before the second header is built.
      MakeSystemHeader({videoInputs_.begin(), videoInputs_.end()}, false, true);
      MakeSystemHeaderCurrent();
      OutputPadding(false);
      MakeSystemHeader(SourcesOf(audioInputs_), false, true);
      MakeSystemHeaderCurrent();
      OutputPadding(true);
      break;
    }
    case kSvcd:
    case kUserRateSvcd:
      MakeSystemHeader(SourcesOf(inputs_), fixed, true);
      MakeSystemHeaderCurrent();
      OutputPadding(false);
      break;
    case kVcdStills:
      MakeSystemHeader(SourcesOf(inputs_), false, false);
      MakeSystemHeaderCurrent();
      OutputPadding(false);
      break;
    case kSvcdStills:
      MakeSystemHeader({videoInputs_.begin(), videoInputs_.end()}, false, true);
      MakeSystemHeaderCurrent();
      OutputPadding(false);
      break;
    case kDvdWithNavSectors: {
      uint32_t privateBuffer = 59392;
      // The declared buffer grows if an input on private stream 1 has a larger one; it does not
      // shrink below the starting value.
      for (CElementaryInput* audio : audioInputs_)
        if (audio->streamId == kPrivateStream1) privateBuffer = std::max(privateBuffer, audio->bufferSize);
      const PlaceholderStream placeholders[] = {
          {0xB9, 1, 237568}, {0xB8, 0, 4096}, {kPrivateStream1, 1, privateBuffer}, {kPrivateStream2, 1, 2048}};
      CNullSource sources[4];
      std::vector<const CPacketSource*> list;
      for (int i = 0; i < 4; ++i) {
        sources[i].Configure(placeholders[i].id, placeholders[i].scale, placeholders[i].size, 0, false, false);
        list.push_back(&sources[i]);
      }
      MakeSystemHeader(list, fixed, false);
      // No padding sector here: the header stays current for the next sector, and WriteNavSector
      // copies the same record later.
      MakeSystemHeaderCurrent();
      break;
    }
    default:
      // Just fills the record. Whether a sector carries it was already decided by SelectHeaders
      // from includeSystemHeader_.
      MakeSystemHeader(SourcesOf(inputs_), fixed, false);
      break;
  }
}

void CMuxEngine::SetPosAndScr(int64_t position) {
  MoveClockTo(position);
  SelectHeaders();
}

// The one place that sets position and SCR, which keeps them in step. The SCR comes from the whole
// position instead of adding up steps, so rounding errors do not pile up. Callers that write a
// sector next must also run SelectHeaders.
void CMuxEngine::MoveClockTo(int64_t position) {
  bytesOutput_ = position;
  currentScr_ = BytesToTicks(position);
}

// The pack header itself is made when a sector first needs it: idle clock
// steps select one for every place the clock passes.
void CMuxEngine::SelectHeaders() {
  if (startOfNewPack_) {
    // Remembers the SCR of this place, as the header is built later from it.
    packHeaderScr_ = currentScr_;
    packHeaderDue_ = true;
    currentPackHeader_ = &packHeader_;
    currentSystemHeader_ = includeSystemHeader_ ? &systemHeader_ : nullptr;
  } else {
    currentPackHeader_ = nullptr;
  }
}

// Builds the header on first use after a selection. Read the header through this method:
// currentPackHeader_ alone may point to a record that still holds an earlier SCR. Returns nullptr
// when the next sector starts no pack.
const PackHeaderRecord* CMuxEngine::CurrentPackHeader() {
  if (packHeaderDue_) {
    writer_->BuildPackHeader(packHeader_, packHeaderScr_, muxRate_);
    packHeaderDue_ = false;
  }
  return currentPackHeader_;
}

// Advances by the transport size, not by the bytes written, so that a VCD sector counts in full.
void CMuxEngine::NextPosAndScr() { SetPosAndScr(bytesOutput_ + sectorTransportSize_); }

// The room left for stream data under the headers now selected, less what the source puts before
// its own payload. The answer holds until the clock moves.
uint32_t CMuxEngine::PacketPayload(CPacketSource& source, bool buffers, bool pts, bool dts) {
  return writer_->PacketPayloadSize(source, CurrentPackHeader(), currentSystemHeader_, buffers, pts, dts) -
         source.PayloadHeaderSize();
}

uint32_t CMuxEngine::WritePacket(uint32_t maxPayload, CPacketSource& source, bool buffers, Ticks pts, Ticks dts,
                                 int timestampFlags) {
  // The headers must be read before the clock moves on, since NextPosAndScr selects those of the
  // following sector.
  const uint32_t written = writer_->WriteSector(CurrentPackHeader(), currentSystemHeader_, maxPayload, source, buffers,
                                                false, pts, dts, timestampFlags);
  NextPosAndScr();
  return written;
}

void CMuxEngine::WriteRawSector(const uint8_t* sector, size_t length) {
  // The loop does not count raw sectors towards a pack, so with more packets per pack its count
  // would no longer match the output.
  MuxAssert(packetsPerPack_ == 1, "packets_per_pack == 1");
  output_.WriteBytes(sector, length);
  NextPosAndScr();
}

// Writes a sector with no stream data. The source decides which padding stream is charged, while
// paddingSectors_ counts both kinds together.
void CMuxEngine::OutputPadding(bool vcdAudio) {
  CPacketSource& source = vcdAudio ? static_cast<CPacketSource&>(vcdAudioPadSource_) : paddingSource_;
  writer_->WriteSector(CurrentPackHeader(), currentSystemHeader_, 0, source, false, false, 0, 0, kNoTimestamps);
  ++source.sectorsSent;
  ++paddingSectors_;
  NextPosAndScr();
}
