/*
 * Walks an audio stream frame by frame, puts a unit for each into the ring, and later sends those
 * units out in sectors. Scanning moves the reader's bit cursor ahead, while ReadBehindHeader
 * copies the same bytes afterwards through the byte cursor. The unit under construction carries
 * the length of the last frame from one scan call to the next, so scanning can stop and resume
 * between frames.
 */
#include "mux/audio_input.h"

#include "platform/sys/logging.h"

CAudioInput::CAudioInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine)
    : CElementaryInput(std::move(reader), engine, kAudio, 24) {}

void CAudioInput::BeginSetup(int audioNumber, int id, int scale, uint32_t size, uint32_t stuffing,
                             const char* format, int shownId) {
  const MuxSyntax& syntax = engine_.Syntax();
  audioNumber_ = audioNumber;
  Configure(id, scale, size, stuffing, syntax.buffersInAudio, syntax.alwaysBuffersInAudio);
  LogInfo(format, shownId, reader_->Name().c_str());
  AllocAccessUnits();
  scratchPosition_ = reader_->BitCount();
}

void CAudioInput::AppendUnit(Ticks pts) {
  // The length must already be in the unit, because the ring stores a copy.
  unit_.start = scratchPosition_;
  unit_.PTS = unit_.DTS = pts;
  unit_.decodeOrder = decodeCounter_++;
  ring_.Append(unit_);
}

Ticks CAudioInput::FrameTime(uint64_t samplesPerFrame, uint32_t samplesPerSecond) const {
  // Computed from the frame number each time, so rounding does not add up. With 1536 samples at
  // 48000 per second, frame 10 starts at 15360 / 48000 = 0.32 seconds. Call it before AppendUnit
  // raises the counter.
  return static_cast<Ticks>(static_cast<uint64_t>(decodeCounter_) * samplesPerFrame * kTicksPerSecond /
                            samplesPerSecond);
}

bool CAudioInput::RunOutReached() const {
  const Ticks limit = engine_.Syntax().runOutLimit;
  return limit != 0 && unit_.PTS >= limit;
}

void CAudioInput::ScanAccessUnits(int count) {
  if (endOfScan_) return;
  wanted_ += count;
  LogDebug(ScanFormat(), count, wanted_);
  while (!reader_->EndOfStream() && decodeCounter_ < wanted_ && !RunOutReached()) {
    // The bit cursor stands headerSkip_ bytes into the previous frame, so the rest of that frame
    // is skipped.
    reader_->SkipBytes(unit_.length - headerSkip_);
    previousFrameStart_ = scratchPosition_;
    scratchPosition_ = reader_->BitCount();
    // A skip that hits the end of the stream moves less than the frame length. That frame is
    // already in the ring, so it is taken out again and its decode number given back.
    if (scratchPosition_ - previousFrameStart_ != static_cast<int64_t>(unit_.length) * 8) {
      DiscardIncompleteFrame();
      ring_.DropLast();
      --decodeCounter_;
      break;
    }
    const Header header = ReadNextHeader();
    if (header == Header::kEnd) break;
    if (header == Header::kStopScan) {
      endOfScan_ = true;
      return;
    }
    ++syncWords_;
    if (syncWords_ >= reportedCount_ + 10) {
      LogDebug("Got %d frame headers.", syncWords_);
      reportedCount_ = syncWords_;
    }
  }
  // Falling short lowers the target to what was reached, so the next request counts from there.
  wanted_ = decodeCounter_;
  endOfScan_ = reader_->EndOfStream() || RunOutReached();
}

uint32_t CAudioInput::ReadBehindHeader(uint8_t* destination, uint32_t headerSize, uint32_t count,
                                       Booking& booking, uint32_t& firstHeaderOffset) {
  const int64_t before = reader_->ReadPosition();
  const uint32_t read = static_cast<uint32_t>(reader_->ReadBufferedBytes(destination + headerSize, count));
  // Releases bytes before this read, not the ones just copied; those go with a later call.
  reader_->FlushBefore(before);
  firstHeaderOffset = FirstHeaderOffset(read);
  booking = (read > 0 && !MuxCompleted()) ? RecordMuxedBytes(read) : Booking{};
  return read;
}

void CAudioInput::PutFrameHeader(uint8_t* destination, int substream, uint32_t frames, uint32_t firstHeaderOffset) {
  destination[0] = static_cast<uint8_t>(substream);
  destination[1] = static_cast<uint8_t>(frames);
  // High byte first: an offset of 299 is stored as 300, the bytes 1 and 44.
  destination[2] = static_cast<uint8_t>((firstHeaderOffset + 1) >> 8);
  destination[3] = static_cast<uint8_t>(firstHeaderOffset + 1);
}

bool CAudioInput::RunOutDone() {
  if (MuxCompleted()) return true;
  if (!engine_.RunningOut()) return false;
  return current_->PTS + offset_ >= engine_.RunOutPts();
}

void CAudioInput::EmitSector() {
  const Ticks pts = current_->DTS + offset_;
  const uint32_t e = engine_.PacketPayload(*this, buffersInHeader, false, false);
  const AccessUnit* next = LookaheadAccessUnit();
  const Ticks nextPts = next ? next->PTS + offset_ : 0;
  uint32_t maxPayload = 0;
  // For the last unit to be sent, the packet is limited to the header and what is left of that
  // unit.
  if (!next || (engine_.RunningOut() && nextPts > engine_.RunOutPts())) maxPayload = PayloadHeaderSize() + unsent_;
  // The timestamp belongs to the first unit starting in the packet. That is the current unit when
  // it opens the sector, and otherwise the next one if the unsent rest is shorter than the payload
  // e. With e at 2000 and 2000 bytes unsent, no unit starts and no timestamp is written.
  if (newAccessUnitNextSector)
    engine_.WritePacket(maxPayload, *this, buffersInHeader, pts, 0, kPtsOnly);
  else if (unsent_ >= e)
    engine_.WritePacket(maxPayload, *this, buffersInHeader, 0, 0, kNoTimestamps);
  else if (next)
    engine_.WritePacket(maxPayload, *this, buffersInHeader, next->DTS + offset_, 0, kPtsOnly);
  else
    engine_.WritePacket(maxPayload, *this, buffersInHeader, 0, 0, kNoTimestamps);
  ++sectorsSent;
  buffersInHeader = alwaysBuffersInHeader;
}
