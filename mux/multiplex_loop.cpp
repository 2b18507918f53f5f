// The multiplex loop: sector by sector, the input whose data is due first and
// fits its decoder buffer sends; the SCR follows the bytes written.
#include <cstring>

#include "mux/mux_assert.h"
#include "mux/mux_engine.h"
#include "mux/video_input.h"
#include "platform/sys/logging.h"

namespace {

// Audio that outlasts the last picture by less than this stays in the last
// VOBU with video; beyond, it gets a VOBU of its own for each such stretch.
constexpr Ticks kNavInterval = 13500000;  // 0.5 s
// Loop passes, idle ones included, that must go by after a late-data warning before the next one
// may appear.
constexpr int kUnderRunQuietIterations = 300;
constexpr int kIdleClockSteps = 5;

// The end argument is the whole packet's length, with its six header bytes; the length field
// excludes those. For 1024 the field holds 1018, stored as 0x03 0xFA.
void PutNavPacket(uint8_t* position, uint32_t end) {
  const uint8_t header[6] = {0x00, 0x00, 0x01, kPrivateStream2, 0, 0};
  std::memcpy(position, header, 6);
  position[4] = static_cast<uint8_t>((end - 6) >> 8);
  position[5] = static_cast<uint8_t>(end - 6);
  position[6] = 0x81;
}

}  // namespace

// Fills one sector with the pack header, the system header and two private stream 2 packets. It
// copies systemHeader_ directly, so the sector carries it even when the current selection has
// none.
void CMuxEngine::WriteNavSector() {
  MuxAssert(syntax_.sectorSize == kNavSectorSize, "sector_size == 2048");
  navSector_.assign(kNavSectorSize, 0);
  uint8_t* sector = navSector_.data();
  size_t position = 0;
  if (const PackHeaderRecord* pack = CurrentPackHeader()) {
    std::memcpy(sector, pack->buffer, pack->length);
    position = pack->length;
  }
  std::memcpy(sector + position, systemHeader_.buffer, systemHeader_.length);
  position += systemHeader_.length;
  const uint32_t half = kNavSectorSize / 2;
  // The first packet ends exactly at the middle of the sector, whatever the headers take: with 38
  // bytes of headers it is 986 bytes long.
  PutNavPacket(sector + position, half - static_cast<uint32_t>(position));
  PutNavPacket(sector + half, half);
  WriteRawSector(sector, kNavSectorSize);
}

// Sends one loaded sector per call, in file order, until they run out. The current pack header
// overwrites the first bytes, so that the SCR in the sector fits the place where it lands.
void CMuxEngine::InjectExtraSector() {
  if (nextExtraSector_ >= extraSectors_.size()) return;
  std::array<uint8_t, 2048>& sector = extraSectors_[nextExtraSector_++];
  if (const PackHeaderRecord* pack = CurrentPackHeader()) std::memcpy(sector.data(), pack->buffer, pack->length);
  WriteRawSector(sector.data(), sector.size());
}

// Builds a pack header of its own and leaves the clock alone: after a run-out StartNewSequence
// resets it, and at the end of the run no sector follows.
void CMuxEngine::OutputSuffix() {
  PackHeaderRecord pack;
  writer_->BuildPackHeader(pack, currentScr_, muxRate_);
  writer_->WriteSector(&pack, nullptr, 0, paddingSource_, false, true, 0, 0, kNoTimestamps);
}

void CMuxEngine::LogMuxStatus(int level) {
  if (IsLogSuppressed(level)) return;
  for (CElementaryInput* input : inputs_) {
    const int free = static_cast<int>(input->bufferModel.FreeSpace());
    const int frame = input->CurrentUnit() ? input->CurrentUnit()->decodeOrder : 0;
    if (input->Kind() == CElementaryInput::kAudio)
      LogMessage(level, "Audio %02x: buf=%7d frame=%06d sector=%08d", input->streamId, free, frame, input->sectorsSent);
    else
      LogMessage(level, "Video %02x: buf=%7d frame=%06d sector=%08d", input->streamId, free, frame, input->sectorsSent);
  }
  if (!variableBitRate_) LogMessage(level, "Padding : sector=%08d", paddingSectors_);
}

// True for an empty input list, so the loop body, which uses inputs_.front(), runs only when there
// is an input.
bool CMuxEngine::AllCompleted() const {
  for (CElementaryInput* input : inputs_)
    if (!input->MuxCompleted()) return false;
  return true;
}

// Restarts clock, buffer models and counters for a new sequence. The pack and system header flags
// must be set before OutputPrefix, which selects headers by them, and the offsets are worked out
// after it, when the SCR already includes the prefix.
void CMuxEngine::StartNewSequence(bool& videoFirst, int& packetsLeft) {
  LogInfo("New sequence commences...");
  SetPosAndScr(0);
  LogMuxStatus(LOG_INFO);
  for (CElementaryInput* input : inputs_) input->ClearBufferModel();
  packetsLeft = packetsPerPack_;
  startOfNewPack_ = true;
  includeSystemHeader_ = syntax_.systemHeaderInFirstPack;
  videoFirst = syntax_.sequenceStartsWithVideo && !videoInputs_.empty();
  OutputPrefix();
  const CElementaryInput* timing = videoInputs_.empty() ? inputs_.front() : videoInputs_.front();
  // With this offset the first unit falls due at the current SCR plus the delay. A first DTS of 10
  // s, an SCR of 0.1 s and a delay of 0.2 s give -9.7 s, so the unit is due at 0.3 s. Audio uses
  // the same t0, which keeps both streams in step.
  const Ticks t0 = timing->CurrentUnit()->DTS;
  for (CVideoInput* video : videoInputs_) video->SetSyncOffset(videoDelay_ + currentScr_ - t0);
  for (CElementaryInput* audio : audioInputs_) audio->SetSyncOffset(audioDelay_ + currentScr_ - t0);
  paddingSectors_ = 0;
  paddingSource_.sectorsSent = vcdAudioPadSource_.sectorsSent = 0;
  for (CElementaryInput* input : inputs_) input->sectorsSent = 0;
}

// The segment-state step at the loop head: splits, run-outs and new sequences.
bool CMuxEngine::AdvanceSegmentState(SegmentState& state, bool& videoFirst, int& packetsLeft) {
  if (state == SegmentState::kMiddle) {
    CVideoInput* video = videoInputs_.empty() ? nullptr : videoInputs_.front();
    // A full segment only switches files: the clock and the sequence go on, and the state stays
    // kMiddle.
    if (writer_->SegmentFull()) {
      if (syntax_.splitAtSequenceEnd) LogWarning("File size exceeded before split-point in video stream");
      LogInfo("Starting new output file...");
      output_.StartNextSegment();
    } else if (video && video->CurrentUnit()->sequenceEnd && syntax_.splitAtSequenceEnd &&
               video->LookaheadAccessUnit()) {
      // The limit is the presentation time of the next sequence's first picture, moved to the
      // output's time line.
      runOutPts_ = video->LookaheadAccessUnit()->PTS + video->Offset();
      LogInfo("Running out...");
      LogDebug("Run out PTS limit to %lld SCR=%lld", static_cast<long long>(runOutPts_ / kTicksPer90kHz),
               static_cast<long long>(currentScr_ / kTicksPer90kHz));
      LogMuxStatus(LOG_INFO);
      runningOut_ = true;
      state = SegmentState::kRunOut;
    }
    return true;
  }
  if (state == SegmentState::kRunOut) {
    // While one input still has data to send, the loop goes on multiplexing in this state.
    for (CElementaryInput* input : inputs_)
      if (!input->RunOutDone()) return true;
    OutputSuffix();
    output_.StartNextSegment();
    runningOut_ = false;
  }
  // Reached from kStart directly and from kRunOut once the old segment is closed.
  StartNewSequence(videoFirst, packetsLeft);
  state = SegmentState::kMiddle;
  return true;
}

// Picks the input with the earliest decode time on the output's time line among those that can
// send now. On a tie the input added first wins. With none ready it returns nullptr and leaves due
// untouched.
CElementaryInput* CMuxEngine::ChooseInput(bool videoFirst, Ticks& due) const {
  CElementaryInput* chosen = nullptr;
  for (CElementaryInput* input : inputs_) {
    if (videoFirst && input->Kind() != CElementaryInput::kVideo) continue;
    if (!input->CanMuxAt(currentScr_)) continue;
    const Ticks t = input->CurrentUnit()->DTS + input->Offset();
    if (!chosen || t < due) {
      chosen = input;
      due = t;
    }
  }
  return chosen;
}

// With variable bit rate and nothing to send, time passes without padding:
// one sector's worth, and up to five more while no buffer drains sooner. The
// headers are made once, for the sector that follows.
void CMuxEngine::SkipIdleClock() {
  // bytesOutput_ moves although nothing is written: with variable bit rate it is a position on the
  // clock, not the file's size.
  MoveClockTo(bytesOutput_ + sectorTransportSize_);
  Ticks earliest = 0;
  for (CElementaryInput* input : inputs_) {
    const Ticks v = input->bufferModel.NextChange();
    if (earliest == 0 || v < earliest) earliest = v;
  }
  // Stops before a step would reach the next buffer change. With that change ten sectors away,
  // this pass moves the clock by six sectors: the one above and five here.
  for (int i = 0; i < kIdleClockSteps && earliest > currentScr_ + ticksPerSector_; ++i)
    MoveClockTo(bytesOutput_ + sectorTransportSize_);
  SelectHeaders();
}

// The flags run parallel to inputs_, so each stream's completion is logged once.
void CMuxEngine::ReportCompletions(std::vector<bool>& reported) {
  for (size_t i = 0; i < inputs_.size(); ++i) {
    CElementaryInput* input = inputs_[i];
    if (reported[i] || !input->MuxCompleted()) continue;
    LogInfo("STREAM %02x completed @ frame %d.", input->streamId, input->CurrentUnit()->decodeOrder);
    LogMuxStatus(LOG_DEBUG);
    reported[i] = true;
  }
}

// Each pass settles the segment state, brings the buffers up to the SCR and then does one of three
// things: it sends a sector of the chosen input, skips time with variable bit rate, or writes
// padding.
void CMuxEngine::RunMultiplex() {
  InitMultiplex();
  std::vector<bool> reported(inputs_.size(), false);
  // Must follow InitMultiplex, which sets the data rate that BytesToTicks divides by.
  ticksPerSector_ = BytesToTicks(sectorTransportSize_);
  runningOut_ = false;
  SegmentState state = SegmentState::kStart;
  int packetsLeft = 0;
  bool videoFirst = true;
  Ticks lastNavTime = 0;
  Ticks progressTime = 0;
  while (!AllCompleted()) {
    AdvanceSegmentState(state, videoFirst, packetsLeft);
    // SelectHeaders reads this flag when the clock next moves. With one packet per pack it is true
    // on every pass.
    startOfNewPack_ = packetsLeft == packetsPerPack_;
    for (CElementaryInput* input : inputs_) input->DemuxedTo(currentScr_);
    Ticks due = 0;
    CElementaryInput* chosen = ChooseInput(videoFirst, due);
    if (underRunQuiet_ > 0) --underRunQuiet_;
    // An idle pass writes no sector and so must not count towards the pack.
    const bool written = chosen || !variableBitRate_;
    if (chosen) {
      if (!videoInputs_.empty()) {
        const CVideoInput* video = videoInputs_.front();
        if (syntax_.outputProfile == kDvdWithNavSectors && video->MuxCompleted()) {
          const Ticks p = chosen->CurrentUnit()->PTS + chosen->Offset();
          // Zero stands for not yet set; the first stretch is measured from the end of the last
          // picture.
          if (lastNavTime == 0) lastNavTime = video->PresentationEnd() + video->Offset();
          // With the last picture ending at 10.0 s, audio at 10.3 s gets no sector of its own, but
          // a unit at 10.5 s does, and the next stretch is counted from there.
          if (p - lastNavTime >= kNavInterval && chosen->UnitBeginsInNextSector()) {
            // A VOBU needs a packet with a presentation time of its own: one
            // begun by the tail of a unit could not be timed.
            lastNavTime = p;
            WriteNavSector();
          }
        }
        progressTime = video->CurrentUnit()->PTS + video->Offset();
      }
      chosen->OutputSector();
      videoFirst = false;
      // OutputSector has already moved the clock, so this compares the SCR after the sector with
      // the time the data was due.
      if (currentScr_ >= due && underRunQuiet_ == 0) {
        LogWarning("Stream %02x: data will arrive too late sent(SCR)=%lld required(DTS)=%lld", chosen->streamId,
                   static_cast<long long>(currentScr_ / kTicksPer90kHz), static_cast<long long>(due / kTicksPer90kHz));
        LogMuxStatus(LOG_WARN);
        underRunQuiet_ = kUnderRunQuietIterations;
        // Counts warnings given, not late sectors: those in the quiet period are left out.
        ++underRuns_;
      }
      // Keeps the first 50 sectors, the last unit and run-outs out of the buffer statistics.
      if (chosen->sectorsSent > 50 && chosen->LookaheadAccessUnit() && !runningOut_) chosen->UpdateBufferMinMax();
      InjectExtraSector();
    } else if (variableBitRate_) {
      SkipIdleClock();
    } else {
      OutputPadding(false);
    }
    if (written && --packetsLeft == 0) packetsLeft = packetsPerPack_;
    if (MuxProgressCallback) MuxProgressCallback(static_cast<double>(progressTime / kTicksPerSecond));
    LogMuxStatus(LOG_DEBUG);
    // The first pack of a sequence may carry a system header by a rule of its own; from here on
    // the every-pack setting decides.
    includeSystemHeader_ = syntax_.systemHeaderInEveryPack;
    // Only a sector sent can complete its stream.
    if (chosen) ReportCompletions(reported);
  }
  ReportEnd();
}

void CMuxEngine::ReportEnd() {
  OutputSuffix();
  output_.CloseFile();
  LogInfo("Multiplex completion at SCR=%lld.", static_cast<long long>(currentScr_ / kTicksPer90kHz));
  LogMuxStatus(LOG_INFO);
  for (CElementaryInput* input : inputs_) {
    input->ReportStatistics();
    // Same limit as in the loop: a shorter stream has had no minimum or maximum recorded.
    if (input->sectorsSent > 50)
      LogInfo("BUFFERING min %d Buf max %d", input->BufferMinimum(), input->BufferMaximum());
    else
      LogInfo("BUFFERING stream too short for useful statistics");
  }
  if (underRuns_ == 0) LogInfo("MUX STATUS: no under-runs detected.");
}
