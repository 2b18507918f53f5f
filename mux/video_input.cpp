/*
 * Cuts an MPEG video stream into access units and sends them out in sectors. SetupVideo reads the
 * first sequence header; ScanAccessUnits then walks the start codes, ParsePicture opens a unit and
 * has NextTimestamps time it, and CloseUnit appends it to ring_ once the next header shows where
 * it ends. unit_ is the one unit under construction, and decodeCount_, the number appended so far,
 * gives it its decode order. The sequence header has to be parsed before any scan, because its
 * frame rate scales the times computed here. EmitSector later works from the finished units.
 */
#include "mux/video_input.h"

#include <algorithm>

#include "platform/sys/logging.h"

namespace {

constexpr uint32_t kPictureStart = 0x100;
constexpr uint32_t kSequenceHeader = 0x1B3;
constexpr uint32_t kSequenceEnd = 0x1B7;
constexpr uint32_t kGroupStart = 0x1B8;
// Slices make up most start codes and say nothing the scan needs.
constexpr uint8_t kFirstSliceCode = 0x01, kLastSliceCode = 0xAF;
constexpr int64_t kStartCodeSearchLimit = 2097152;
// All 18 bits of the bit rate field set.
constexpr uint32_t kVariableBitRate = 0x3FFFF;

struct FrameRate {
  double numerator;
  double denominator;
};
// Indexed by the frame rate code itself, hence the filler at 0: code 4 gives 30000/1001, about
// 29.97.
constexpr FrameRate kFrameRates[] = {{0, 0},     {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                     {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};

// Indexed by code - 1, unlike kFrameRates. AspectCodeValid holds the lengths of both aspect tables
// as 14 and 4, so a changed table needs a changed limit there.
const char* const kMpeg1Aspects[] = {
    "1:1 (square pixels)",
    "1:0.6735",
    "1:0.7031 (16:9 Anamorphic PAL/SECAM for 720x578/352x288 images)",
    "1:0.7615",
    "1:0.8055",
    "1:0.8437 (16:9 Anamorphic NTSC for 720x480/352x240 images)",
    "1:0.8935",
    "1:0.9375 (4:3 PAL/SECAM for 720x578/352x288 images)",
    "1:0.9815",
    "1:1.0255",
    "1:1:0695",
    "1:1.1250 (4:3 NTSC for 720x480/352x240 images)",
    "1:1.1575",
    "1:1.2015",
};
const char* const kMpeg2Aspects[] = {"1:1 pixels", "4:3 display", "16:9 display", "2.21:1 display"};

// Turns the picture types, which count from 1, into indices of the per-type statistics. Callers
// leave the statistics alone on -1.
int TypeIndex(int type) { return (type >= kIPicture && type <= kDPicture) ? type - 1 : -1; }

}  // namespace

bool FrameRateCodeValid(uint32_t code) { return code >= 1 && code <= 8; }

double FrameRateFromCode(uint32_t code) {
  // Entry 0 would divide 0 by 0, and codes above 8 lie past the table.
  if (!FrameRateCodeValid(code)) return 0;
  return kFrameRates[code].numerator / kFrameRates[code].denominator;
}

bool AspectCodeValid(int mpegVersion, uint32_t code) {
  return code >= 1 && code <= (mpegVersion == 1 ? 14u : 4u);
}

const char* AspectRatioName(int mpegVersion, uint32_t code) {
  // Needed ahead of the code check, since AspectCodeValid takes any version other than 1 for
  // MPEG-2.
  if (mpegVersion != 1 && mpegVersion != 2) return "UNDEFINED: illegal MPEG version";
  if (!AspectCodeValid(mpegVersion, code)) return "UNDEFINED: illegal aspect ratio code";
  return mpegVersion == 1 ? kMpeg1Aspects[code - 1] : kMpeg2Aspects[code - 1];
}

CVideoInput::CVideoInput(std::unique_ptr<CFileBitReader> reader, const VideoParams& params,
                         MuxEngineServices& engine)
    : CElementaryInput(std::move(reader), engine, kVideo, 6),
      params_(params),
      timestampsForEveryUnit_(engine.Syntax().timestampsForEveryVideoUnit) {}

// Consumes the 32 bits it tests. ParseSequenceHeader reads the same code itself and so needs a
// reader standing in front of it.
bool CVideoInput::IsMpegVideo(CBitReader& reader) { return reader.ReadBits(32) == kSequenceHeader; }

void CVideoInput::SetupVideo(int videoNumber) {
  const MuxSyntax& syntax = engine_.Syntax();
  LogDebug("SETTING video buffer to %d", static_cast<int>(params_.decoderBufferKB));
  Configure(kFirstVideoStream + videoNumber, 1, params_.decoderBufferKB * 1024, 0, syntax.buffersInVideo,
            syntax.alwaysBuffersInVideo);
  LogInfo("Scanning for header info: Video stream %02x (%s) ", streamId, reader_->Name().c_str());
  AllocAccessUnits();
  reader_->ReserveBuffer(kReaderBufferSize);
  ParseSequenceHeader();
  StartScanning();
  LogSequenceHeader();
}

void CVideoInput::StartScanning() {
  // The header has already been read, but it belongs to the first unit: with the start at bit 0
  // its bytes are counted in, and with this code the first picture is flagged as following a
  // sequence header.
  previousStartCode_ = kSequenceHeader;
  unit_.start = 0;
}

void CVideoInput::ParseSequenceHeader() {
  if (reader_->ReadBits(32) != kSequenceHeader) LogErrorAndExit("Invalid MPEG Video stream header.");
  ++sequenceHeaders_;
  horizontalSize_ = reader_->ReadBits(12);
  verticalSize_ = reader_->ReadBits(12);
  aspectRatioCode_ = reader_->ReadBits(4);
  frameRateCode_ = reader_->ReadBits(4);
  bitRate_ = reader_->ReadBits(18);
  if (reader_->ReadBit() != 1)
    LogErrorAndExit("Illegal MPEG stream at offset (bits) %lld: supposed marker bit not found.",
                    static_cast<long long>(reader_->BitCount()));
  vbvBufferSize_ = reader_->ReadBits(10);
  constrainedParameters_ = reader_->ReadBit();
  // The fallback keeps frameRate_ above zero, as the timing code divides by it.
  frameRate_ = FrameRateCodeValid(frameRateCode_) ? FrameRateFromCode(frameRateCode_) : 25.0;
}

void CVideoInput::LogSequenceHeader() {
  const int version = engine_.Syntax().mpegVersion;
  LogInfo("VIDEO STREAM: %02x", streamId);
  LogInfo("Frame width     : %u", horizontalSize_);
  LogInfo("Frame height    : %u", verticalSize_);
  LogInfo("Aspect ratio    : %s",
          AspectCodeValid(version, aspectRatioCode_) ? AspectRatioName(version, aspectRatioCode_) : "forbidden");
  if (frameRateCode_ == 0)
    LogInfo("Picture rate    : forbidden");
  else if (FrameRateCodeValid(frameRateCode_))
    LogInfo("Picture rate    : %2.3f frames/sec", FrameRateFromCode(frameRateCode_));
  else
    LogInfo("Picture rate    : %x reserved", frameRateCode_);
  // More than logging: the variable rate mark becomes 0 here, so EstimatedBitRate gives 0 for such
  // a stream instead of a huge rate. It must run after ParseSequenceHeader.
  if (bitRate_ == kVariableBitRate) {
    bitRate_ = 0;
    LogInfo("Bit rate        : variable");
  } else if (bitRate_ != 0) {
    LogInfo("Bit rate        : %u bits/sec", bitRate_ * 400);
  } else {
    LogInfo("Bit rate       : forbidden");
  }
  LogInfo("Vbv buffer size : %u bytes", vbvBufferSize_ * 2048);
  LogInfo("CSPF            : %u", constrainedParameters_);
}

// Starts from one second and stretches it when the buffer takes longer than that to fill at
// muxDataRate. Above 10 frames/sec one and a half frames are then taken off: at 25 the factor is
// 23.5/25, or 0.94 s. At lower rates the delay grows instead, so that 5 frames/sec gives 2 s.
void CVideoInput::SetMaxStdBufferDelay(uint32_t muxDataRate) {
  double delay = static_cast<double>(kTicksPerSecond);
  const double ratio = static_cast<double>(bufferSize) / muxDataRate;
  if (ratio > 1) delay *= ratio;
  delay = frameRate_ > 10 ? delay * (frameRate_ - 1.5) / frameRate_ : delay * 10 / frameRate_;
  maxBufferDelay_ = static_cast<Ticks>(delay);
}

// Holds a unit back until its decode time is less than maxBufferDelay_ ahead of scr, so data does
// not sit in the decoder buffer for too long.
bool CVideoInput::CanMuxAt(Ticks scr) {
  return CElementaryInput::CanMuxAt(scr) && current_->DTS + offset_ < scr + maxBufferDelay_;
}

bool CVideoInput::RunOutDone() {
  if (MuxCompleted()) return true;
  if (!engine_.RunningOut()) return false;
  return current_->type == kIPicture && current_->PTS + offset_ >= engine_.RunOutPts();
}

int CVideoInput::TimestampFlagsFor(int type) const {
  if (engine_.Syntax().timestampsOnIPicturesOnly && type != kIPicture) return kNoTimestamps;
  // A B picture is shown as soon as it is decoded, so its DTS would only repeat the PTS.
  return type == kBPicture ? kPtsOnly : kPtsAndDts;
}

bool CVideoInput::BuffersFlagFor(int type) const {
  return buffersInHeader && (!engine_.Syntax().videoBuffersOnIPicturesOnly || type == kIPicture);
}

// A limit of 0 means none. ScanAccessUnits asks this after a picture is timed but before it is
// closed, so in mid-stream the picture that reaches the limit is not appended.
bool CVideoInput::RunOutReached() const {
  const Ticks limit = engine_.Syntax().runOutLimit;
  return limit != 0 && unit_.PTS >= limit;
}

void CVideoInput::AppendUnit() {
  const int index = TypeIndex(unit_.type);
  if (index >= 0) bytesPerType_[index] += unit_.length;
  ring_.Append(unit_);
  ++decodeCount_;
  unit_.sequenceEnd = false;
  unit_.sequenceHeader = false;
}

void CVideoInput::CloseUnit(int64_t end, bool sequenceEnd) {
  // Positions are in bits, lengths in bytes. A sequence end code counts into the unit it closes:
  // from bit 0 to bit 80000 makes 10000 bytes, or 10004 with the code.
  unit_.length = static_cast<uint32_t>((end - unit_.start) / 8) + (sequenceEnd ? 4 : 0);
  unit_.sequenceEnd = sequenceEnd;
  const Ticks dts = unit_.DTS;
  AppendUnit();
  if (!sequenceEnd)
    LogDebug("Found start AU %d @ %lld: DTS=%ud", decodeCount_, static_cast<long long>(end / 8),
             static_cast<unsigned>(dts / kTicksPer90kHz));
  pictureSeen_ = false;
}

void CVideoInput::CloseSequenceEnd(int64_t position) {
  const int decodeOrder = unit_.decodeOrder;
  CloseUnit(position, true);
  LogInfo("Scanned to end AU %d", decodeOrder);
  const bool split = engine_.Syntax().splitAtSequenceEnd;
  const bool atEnd = reader_->EndOfStream();
  // This read consumes the code, so the scan loop will not meet this header again.
  // previousStartCode_ is therefore set here, or the next picture would not be flagged as
  // following a sequence header.
  if (atEnd || reader_->ReadBits(32) != kSequenceHeader) {
    if (!atEnd && split) LogWarning("No seq. header starting new sequence after seq. end!");
  } else {
    previousStartCode_ = kSequenceHeader;
    if (!split) LogWarning("Sequence end marker found in video stream but single-segment splitting specified!");
  }
  // The next unit begins behind the end code's 32 bits, which the closed unit already holds.
  unit_.start = position + 32;
  ++sequenceEnds_;
}

// Asks for count more units on top of those already scanned. A unit closes only when the header
// after it is read, so a call often returns with the next picture already parsed. unit_ and
// pictureSeen_ carry that picture over to the next call.
void CVideoInput::ScanAccessUnits(int count) {
  if (endOfScan_) return;
  wanted_ += count;
  LogDebug("Scanning %d video frames to start of frame %d", count, wanted_);
  bool startCodesEnded = false;
  while (!reader_->EndOfStream() && decodeCount_ < wanted_) {
    if (RunOutReached()) break;
    if (!reader_->FindStartCodeSkipping(kFirstSliceCode, kLastSliceCode, kStartCodeSearchLimit)) {
      startCodesEnded = true;
      break;
    }
    const uint32_t code = 0x100 + reader_->ReadBits(8);
    // A unit can close only once it holds a picture. In a run of sequence header, group and
    // picture, the first code closes the old unit and starts the new one; pictureSeen_ is then
    // false, so the other two join the new unit.
    if (pictureSeen_) {
      // The reader stands behind the whole 32-bit start code, and the new unit starts with that
      // code.
      const int64_t position = reader_->BitCount() - 32;
      if (code == kPictureStart || code == kSequenceHeader || code == kGroupStart) {
        CloseUnit(position, false);
        previousStartCode_ = code;
        unit_.start = position;
      } else if (code == kSequenceEnd) {
        CloseSequenceEnd(position);
      }
    }
    if (code == kPictureStart)
      ParsePicture();
    else if (code == kSequenceHeader)
      ++sequenceHeaders_;
    else if (code == kGroupStart)
      ++groups_;
  }
  // The last picture has no header after it to close it, so it runs to where the reader stopped.
  if ((reader_->EndOfStream() || startCodesEnded) && pictureSeen_) CloseUnit(reader_->BitCount(), false);
  pictures_ = decodeCount_;
  wanted_ = decodeCount_;
  endOfScan_ = reader_->EndOfStream() || startCodesEnded || RunOutReached();
}

void CVideoInput::ParsePicture() {
  previousTemporalReference_ = temporalReference_;
  pictureSeen_ = true;
  temporalReference_ = static_cast<int>(reader_->ReadBits(10));
  unit_.type = static_cast<int>(reader_->ReadBits(3));
  // Unless this extension is found, the picture counts as a whole frame (structure 3) without a
  // repeated field. The reads whose results are dropped step over fields that are not used here.
  if (reader_->FindSyncWord(0x1B5, 32, 64) && reader_->ReadBits(4) == 8) {
    reader_->ReadBits(16);
    reader_->ReadBits(2);
    pictureStructure_ = static_cast<int>(reader_->ReadBits(2));
    reader_->ReadBits(4);
    reader_->ReadBits(2);
    repeatFirstField_ = static_cast<int>(reader_->ReadBits(1));
    // Stays set from the first repeated field on, and moves NextTimestamps from counting frames to
    // counting fields.
    if (repeatFirstField_) pulldownSeen_ = true;
  } else {
    repeatFirstField_ = 0;
    pictureStructure_ = 3;
  }
  if (unit_.type == kIPicture) {
    if (fieldsPresented_ > fieldsAtLastI_) {
      const double rate = static_cast<double>(unit_.start - lastIUnitStart_) * frameRate_ * 2 /
                          (fieldsPresented_ - fieldsAtLastI_);
      peakBitRate_ = std::max(peakBitRate_, rate);
    }
    lastIUnitStart_ = unit_.start;
    // Temporal references are counted from here, so both counts must be taken before
    // NextTimestamps uses them.
    picturesAtLastI_ = decodeCount_;
    fieldsAtLastI_ = fieldsPresented_;
  }
  NextTimestamps();
  unit_.decodeOrder = decodeCount_;
  unit_.presentationOrder = picturesAtLastI_ + temporalReference_;
  unit_.sequenceHeader = previousStartCode_ == kSequenceHeader;
  const int index = TypeIndex(unit_.type);
  if (index >= 0) ++picturesPerType_[index];
  if (decodeCount_ - reportedAt_ >= 1000) {
    LogDebug("Got %d picture headers.", decodeCount_);
    reportedAt_ = decodeCount_;
  }
}

void CVideoInput::NextTimestamps() {
  const double frame = kTicksPerSecond / frameRate_;
  const double field = frame / 2;
  const int fieldsBefore = fieldsPresented_;
  if (pictureStructure_ == 3 && !pulldownSeen_) {
    unit_.DTS = static_cast<Ticks>(decodeCount_ * frame);
    unit_.PTS = static_cast<Ticks>((temporalReference_ + picturesAtLastI_ + 1) * frame);
    fieldsPresented_ += 2;
  } else if (pictureStructure_ == 3) {
    unit_.DTS = static_cast<Ticks>(fieldsPresented_ * field);
    // Takes pictures of three and two fields to alternate in display order, so the picture's own
    // kind tells which kind is one ahead among those shown before it. With temporal reference 3, a
    // is 1 and b is 2: a repeating picture follows 3 + 4 = 7 fields, a plain one 6 + 2 = 8.
    const int a = temporalReference_ / 2, b = (temporalReference_ + 1) / 2;
    if (repeatFirstField_) {
      fieldsPresented_ += 3;
      unit_.PTS = static_cast<Ticks>((fieldsAtLastI_ + 3 * a + 2 * b + 1) * field);
    } else {
      fieldsPresented_ += 2;
      unit_.PTS = static_cast<Ticks>((fieldsAtLastI_ + 3 * b + 2 * a + 1) * field);
    }
  } else {
    unit_.DTS = static_cast<Ticks>(fieldsPresented_ * field);
    int f = fieldsAtLastI_ + 2 * temporalReference_ + 1;
    // Both fields of a frame carry the same temporal reference, and the second is shown one field
    // later.
    if (temporalReference_ == previousTemporalReference_) ++f;
    unit_.PTS = static_cast<Ticks>(f * field);
    fieldsPresented_ += 1;
  }
  unit_.presentationOrder = picturesAtLastI_ + temporalReference_;
  // Pictures arrive in decode order, so a B picture may end before one already seen; the maximum
  // keeps the end from moving back.
  presentationEnd_ =
      std::max(presentationEnd_, unit_.PTS + static_cast<Ticks>((fieldsPresented_ - fieldsBefore) * field));
}

bool CVideoInput::StartsOwnSector(const AccessUnit& unit) const {
  return unit.type == kIPicture && ((engine_.RunningOut() && unit.PTS + offset_ >= engine_.RunOutPts()) ||
                                    engine_.Syntax().sectorAlignIPictures);
}

// The bytes a packet may take so that it ends where the next I picture that
// must begin a sector starts; 0 when no such picture lies within a sector.
// Small pictures in between are looked through, so that a picture that fits
// a packet whole cannot carry the start of an I picture in with it.
uint32_t CVideoInput::BytesBeforeAlignedPicture() const {
  uint32_t bytes = unsent_;
  for (int n = 0; bytes < engine_.Syntax().sectorSize; ++n) {
    const AccessUnit* unit = ring_.Peek(n);
    if (!unit) return 0;
    if (StartsOwnSector(*unit)) return bytes;
    bytes += unit->length;
  }
  return 0;
}

// A packet's timestamps belong to the first picture that starts in it. That is the current unit
// when it begins here, the next one when the rest of the current unit leaves room, and none when
// that rest fills the packet or is the last data.
void CVideoInput::EmitSector() {
  const AccessUnit* next = LookaheadAccessUnit();
  const int nextType = next ? next->type : kNoPicture;
  uint32_t maxPayload = BytesBeforeAlignedPicture();
  // The payload left once the header has room for both timestamps. If unsent_ fills it, the next
  // picture cannot start in a packet that carries its times.
  const uint32_t e = engine_.PacketPayload(*this, buffersInHeader, true, true);
  if (newAccessUnitNextSector) {
    const int type = current_->type;
    const Ticks pts = current_->PTS + offset_, dts = current_->DTS + offset_;
    if (navigationSectors_ && type == kIPicture) EmitNavSector();
    // Ends the packet with this picture, so that the next one starts in a packet with its own
    // timestamps. The branch for the next unit does the same with that unit's length added.
    if (timestampsForEveryUnit_ && maxPayload == 0) maxPayload = unsent_;
    engine_.WritePacket(maxPayload, *this, BuffersFlagFor(type), pts, dts, TimestampFlagsFor(type));
  } else if (unsent_ >= e || (maxPayload != 0 && unsent_ >= maxPayload)) {
    engine_.WritePacket(unsent_, *this, false, 0, 0, kNoTimestamps);
  } else if (next) {
    if (timestampsForEveryUnit_ && maxPayload == 0) maxPayload = next->length + unsent_;
    engine_.WritePacket(maxPayload, *this, BuffersFlagFor(nextType), next->PTS + offset_, next->DTS + offset_,
                        TimestampFlagsFor(nextType));
  } else {
    engine_.WritePacket(unsent_, *this, false, 0, 0, kNoTimestamps);
  }
  ++sectorsSent;
  // A buffersInHeader set for this sector does not last beyond it unless the stream always wants
  // the sizes.
  buffersInHeader = alwaysBuffersInHeader;
}

// Reached only if navigationSectors_ is set on a class that does not override this.
void CVideoInput::EmitNavSector() {
  LogErrorAndExit("INTERNAL ERROR: navigation sector asked of a video input without them");
}

void CVideoInput::ReportStatistics() {
  const uint64_t length = static_cast<uint64_t>(reader_ ? reader_->BitCount() / 8 : 0);
  // A type without pictures is divided by 1 and averages 0.
  uint32_t average[4];
  for (int i = 0; i < 4; ++i)
    average[i] = static_cast<uint32_t>(bytesPerType_[i] / std::max<uint32_t>(picturesPerType_[i], 1));
  // With no picture timed there is no duration to average over.
  const uint32_t averageRate =
      fieldsPresented_ == 0
          ? 0
          : static_cast<uint32_t>((static_cast<double>(length) / fieldsPresented_ * 2 * frameRate_ + 25) / 50) * 400;
  // Rounded to the nearest 400 bits/sec, like averageRate: 5,000,100 becomes 625,012.5 bytes, then
  // 12,500 steps of 50 bytes, and prints as 5,000,000.
  const uint32_t peakRate = static_cast<uint32_t>((peakBitRate_ / 8 + 25) * 0.02) * 400;
  LogInfo("VIDEO_STATISTICS: %02x", streamId);
  LogInfo("Video Stream length: %11llu bytes", static_cast<unsigned long long>(length));
  LogInfo("Sequence headers: %8u", sequenceHeaders_);
  LogInfo("Sequence ends   : %8u", sequenceEnds_);
  LogInfo("No. Pictures    : %8u", pictures_);
  LogInfo("No. Groups      : %8u", groups_);
  LogInfo("No. I Frames    : %8u avg. size%6u bytes", picturesPerType_[0], average[0]);
  LogInfo("No. P Frames    : %8u avg. size%6u bytes", picturesPerType_[1], average[1]);
  LogInfo("No. B Frames    : %8u avg. size%6u bytes", picturesPerType_[2], average[2]);
  LogInfo("Average bit-rate : %8u bits/sec", averageRate);
  LogInfo("Peak bit-rate    : %8u  bits/sec", peakRate);
}

CNavVideoInput::CNavVideoInput(std::unique_ptr<CFileBitReader> reader, const VideoParams& params,
                               MuxEngineServices& engine)
    : CVideoInput(std::move(reader), params, engine) {
  // EmitSector tests this flag first; without it the override would not be called.
  navigationSectors_ = true;
}

void CNavVideoInput::EmitNavSector() { engine_.WriteNavSector(); }
