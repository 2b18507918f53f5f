/*
 * Multiplexes still pictures as VCD or SVCD video streams. SetupStills reads the sequence header
 * and picks the stream id and buffer size from a table, NextTimestamps spaces the stills along a
 * running clock, and CanMuxAt holds back a VCD stream's final sector so that it can end together
 * with its sibling.
 */
#include "mux/stills_input.h"

#include "mux/mux_job.h"
#include "platform/sys/logging.h"

namespace {

struct StillsKind {
  int profile;
  bool highResolution;
  int streamId;
  uint32_t buffer;  // 0: the stream's own VBV buffer
  const char* line;
};

// SetupStills selects a row by profile and resolution. A buffer of 0 also selects the logging call
// with a size argument, so only such a row may have %d in its line.
constexpr StillsKind kStillsKinds[] = {
    {kSvcdStills, false, 0xE1, 235520, "Stills Stream %02x: normal-resolution SVCD stills."},
    {kSvcdStills, true, 0xE1, 235520, "Stills Stream %02x: high-resolution SVCD stills."},
    {kVcdStills, false, 0xE1, 47104, "Stills Stream %02x: normal VCD stills"},
    {kVcdStills, true, 0xE2, 0, "Stills Stream %02x: high-resolution VCD stills %d KB each"},
};

}  // namespace

CStillsInput::CStillsInput(std::unique_ptr<CFileBitReader> reader, const VideoParams& params,
                           MuxEngineServices& engine)
    : CVideoInput(std::move(reader), params, engine) {}

void CStillsInput::SetupStills() {
  const MuxSyntax& syntax = engine_.Syntax();
  reader_->ReserveBuffer(kReaderBufferSize);
  AllocAccessUnits();
  ParseSequenceHeader();
  LogDebug("Stills: Video buffer suggestion ignored!");
  // The sequence header must be parsed by now, as it supplies the width. A VCD still 704 wide
  // exceeds 352 and counts as high resolution.
  const uint32_t normalWidth = syntax.outputProfile == kSvcdStills ? 480 : 352;
  const bool high = HorizontalSize() > normalWidth;
  const StillsKind* kind = nullptr;
  for (const StillsKind& entry : kStillsKinds)
    if (entry.profile == syntax.outputProfile && entry.highResolution == high) kind = &entry;
  if (!kind) LogErrorAndExit("Only SVCD and VCD Still currently supported");
  const uint32_t buffer = kind->buffer ? kind->buffer : VbvBufferSize() * 2048;
  if (kind->buffer == 0) {
    // The VBV size counts units of 2048 bytes: 22 units are refused, 23 give 47104, the normal VCD
    // buffer.
    if (buffer <= 45056) LogErrorAndExit("I Can't multiplex high-res stills smaller than normal res stills - sorry!");
    LogInfo(kind->line, kind->streamId, static_cast<int>(buffer / 1024));
  } else {
    LogInfo(kind->line, kind->streamId);
  }
  Configure(kind->streamId, 1, buffer, 0, syntax.buffersInVideo, syntax.alwaysBuffersInVideo);
  StartScanning();
  LogSequenceHeader();
}

void CStillsInput::NextTimestamps() {
  const int frames = interval_.NextInterval();
  const Ticks display = static_cast<Ticks>(frames * kTicksPerSecond / FrameRate());
  const Ticks fill = engine_.BytesToTicks(bufferSize);
  // Each still starts where the previous one was presented. With a fill of 10 and a display time
  // of 50, the first gets DTS 10 and PTS 60, the next 70 and 120.
  unit_.DTS = stillsClock_ + fill;
  unit_.PTS = stillsClock_ + fill + display;
  stillsClock_ = unit_.PTS;
  lastStillDts_ = unit_.DTS;
  fieldsPresented_ += 2;
}

bool CStillsInput::LastSectorOfStill() {
  if (LookaheadAccessUnit()) return false;
  return unsent_ <= engine_.PacketPayload(*this, buffersInHeader, false, false);
}

// Links one direction only, and both stream ids must already be set for the comparison.
void CVcdStillsInput::SetSibling(CVcdStillsInput* sibling) {
  if (sibling->streamId == streamId)
    LogErrorAndExit("VCD mixed stills stream cannot contain two streams of the same type!");
  sibling_ = sibling;
}

bool CVcdStillsInput::CanMuxAt(Ticks) {
  // Such a still could never fit, so waiting for free space would not end.
  if (current_ && current_->length > bufferSize)
    LogErrorAndExit("Illegal VCD still: larger than maximum permitted by its buffering parameters!");
  // The whole unsent remainder must fit, not just one sector's payload.
  if (RunOutDone() || bufferModel.FreeSpace() < static_cast<int64_t>(unsent_)) return false;
  if (!LastSectorOfStill() || !sibling_) return true;
  if (sibling_->LookaheadAccessUnit() && !warned_) {
    LogWarning("One VCD stills stream runs significantly longer than the other!");
    LogWarning("Simultaneous stream ending recommended by standard not possible");
    warned_ = true;
    return true;
  }
  // Waits until the sibling has finished or has reached its own last sector.
  return sibling_->MuxCompleted() || sibling_->LastSectorOfStill();
}
