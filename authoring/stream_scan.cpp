/*
 * Pulls attributes and timing out of packets while they are being copied. Video payloads are
 * searched for start codes, with the last seven bytes carried over in a window so that codes split
 * between packets are found; the codes update the set's attributes, the VOBU entry or the scan
 * state. Audio and private packets become time spans per channel, whose ends are corrected when
 * the channel's next packet arrives. Packets must come in stream order, and FinishVobuVideo has to
 * run before a VOBU's scan state is reset.
 */
#include "authoring/stream_scan.h"

#include <cstdio>
#include <cstring>

#include "authoring/author_log.h"
#include "platform/sys/byte_order.h"
#include "authoring/program_stream.h"
#include "mux/start_code_scan.h"

namespace {

constexpr int kStartCodeBytes = 8;  // start code and the header bytes read after it

const int kMpegAudioBitRates[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const int kAc3Channels[] = {2, 1, 2, 3, 3, 4, 4, 5};

void NoteReferenceEnd(VobuEntry& vobu, VideoScanState& state, int sector) {
  if (vobu.referenceEndCount >= 3) return;
  vobu.referenceEnds[vobu.referenceEndCount++] = sector;
  state.referencePending = false;
}

void EndPendingReference(VobuEntry& vobu, VideoScanState& state, int sector) {
  if (state.referencePending) NoteReferenceEnd(vobu, state, sector);
}

// Leading fields are those shown before the first coded picture of the VOBU's first GOP;
// ComputeVobuTimes subtracts them from the first PTS.
void AddFields(VobuEntry& vobu, const VideoScanState& state, int fields) {
  vobu.fields += fields;
  if (state.beforeFirst && state.gopPhase == 2) vobu.leadingFields += fields;
}

void ScanPicture(VideoObjectSet& set, const uint8_t* p, VobuEntry& vobu, int sector, VideoScanState& state) {
  EndPendingReference(vobu, state, sector);
  const int temporalRef = (p[4] << 2) | (p[5] >> 6);
  const int codingType = (p[5] >> 3) & 7;
  // Temporal references give display order: if the first coded picture has 2, later ones with 0
  // and 1 are shown before it and count as leading.
  if (state.firstTemporalRef < 0) state.firstTemporalRef = temporalRef;
  state.beforeFirst = temporalRef < state.firstTemporalRef;
  if (codingType == 1 || codingType == 2) state.referencePending = true;
  // MPEG-1 has no picture coding extension, so a picture counts two fields here; MPEG-2 fields are
  // added in ScanExtension.
  if (set.video.mpegVersion == 1) AddFields(vobu, state, 2);
}

// The MPEG-1 aspect code that the set's TV system and aspect stand for.
int Mpeg1AspectCode(const VideoAttributes& v) {
  const bool ntsc = v.tvSystem == kTvNtsc;
  if (v.aspect == kAspect4x3) return ntsc ? 12 : 8;
  return ntsc ? 6 : 3;
}

// Returns the code for what the set holds after parsing, which may differ from the code read.
int ScanMpeg1Aspect(VideoObjectSet& set, int code) {
  struct Row {
    int code;
    const char* aspect;
    const char* tv;
  };
  static const Row rows[] = {{3, "16:9", "pal"}, {6, "16:9", "ntsc"}, {8, "4:3", "pal"}, {12, "4:3", "ntsc"}};
  bool known = false;
  for (const Row& row : rows) {
    if (row.code != code) continue;
    ParseVideoOption(set, kVideoAspect, row.aspect);
    ParseVideoOption(set, kVideoTv, row.tv);
    known = true;
  }
  if (!known) AuthorLog("WARN: unknown mpeg1 aspect ratio %d\n", code);
  return Mpeg1AspectCode(set.video);
}

int ScanMpeg2Aspect(VideoObjectSet& set, int code) {
  if (code == 2) ParseVideoOption(set, kVideoAspect, "4:3");
  else if (code == 3) ParseVideoOption(set, kVideoAspect, "16:9");
  else AuthorLog("WARN: unknown mpeg2 aspect ratio %d\n", code);
  return set.video.aspect == kAspect4x3 ? 2 : 3;
}

void ScanSequenceHeader(VideoObjectSet& set, uint8_t* p, VobuEntry& vobu, int sector, VideoScanState& state) {
  EndPendingReference(vobu, state, sector);
  const int frameRate = p[7] & 0x0F;
  SetFrameRate(set, frameRate);
  if (frameRate == 1 || frameRate == 4 || frameRate == 7) ParseVideoOption(set, kVideoTv, "ntsc");
  else if (frameRate == 3 || frameRate == 6) ParseVideoOption(set, kVideoTv, "pal");
  else AuthorLog("WARN: unknown frame rate %d\n", frameRate);
  char size[32];
  // Width and height are 12 bits each and share p[5]: bytes 2D 01 E0 give 720x480.
  std::snprintf(size, sizeof size, "%dx%d", (p[4] << 4) | (p[5] >> 4), ((p[5] & 0x0F) << 8) | p[6]);
  ParseVideoOption(set, kVideoResolution, size);
  const int aspect = p[7] >> 4;
  int rewritten;
  // While the version is still 0 the header stays untouched; ScanVideoPacket scans the payload
  // again once the version is known.
  if (set.video.mpegVersion == 1) rewritten = ScanMpeg1Aspect(set, aspect);
  else if (set.video.mpegVersion == 2) rewritten = ScanMpeg2Aspect(set, aspect);
  else return;
  p[7] = static_cast<uint8_t>(rewritten << 4 | frameRate);
}

void ScanExtension(VideoObjectSet& set, const uint8_t* p, VobuEntry& vobu, int sector, VideoScanState& state) {
  ParseVideoOption(set, kVideoMpeg, "mpeg2");
  const int id = p[4] >> 4;
  // Sequence extensions come after the end of a picture. The picture coding extension, id 8,
  // belongs to the picture that has just set the pending flag, so it must not clear it.
  if (id == 1 || id == 2) EndPendingReference(vobu, state, sector);
  if (id == 2) {
    const int format = (p[4] >> 1) & 7;
    if (format == 1) ParseVideoOption(set, kVideoTv, "pal");
    else if (format == 2) ParseVideoOption(set, kVideoTv, "ntsc");
  } else if (id == 8) {
    // A frame picture (structure 3) lasts two fields, a field picture one, and repeat_first_field
    // adds one: a repeated frame gives 3.
    const int fields = ((p[6] & 3) == 3 ? 2 : 1) + ((p[7] >> 1) & 1);
    AddFields(vobu, state, fields);
  }
}

void ScanGop(VobuEntry& vobu, int sector, VideoScanState& state) {
  EndPendingReference(vobu, state, sector);
  // Temporal references restart with each GOP, so leading pictures are measured only inside the
  // first one; the second GOP moves the phase to 0, where it stays until the next VOBU.
  if (state.gopPhase == 1) {
    state.gopPhase = 2;
    state.firstTemporalRef = -1;
    state.beforeFirst = false;
  } else if (state.gopPhase == 2) {
    state.gopPhase = 0;
  }
}

// p holds a start code and the kStartCodeBytes - 4 bytes after it.
void ScanStartCode(VideoObjectSet& set, uint8_t* p, VobuEntry& vobu, int sector, VideoScanState& state) {
  switch (p[3]) {
    case 0x00: ScanPicture(set, p, vobu, sector, state); break;
    case 0xB3: ScanSequenceHeader(set, p, vobu, sector, state); break;
    case 0xB5: ScanExtension(set, p, vobu, sector, state); break;
    case 0xB7: vobu.endsWithSequenceEnd = true; break;
    case 0xB8: ScanGop(vobu, sector, state); break;
    default: break;
  }
}

// Every start code that begins at a byte from first to last.
void ScanRange(VideoObjectSet& set, uint8_t* bytes, int first, int last, VobuEntry& vobu, int sector,
               VideoScanState& state) {
  const uint8_t* end = bytes + last + 3;
  for (const uint8_t* one = FindStartCodePrefixEnd(bytes + first + 2, end); one;
       one = FindStartCodePrefixEnd(one + 1, end))
    ScanStartCode(set, bytes + (one - bytes) - 2, vobu, sector, state);
}

// Two scans cover each start position once: the joined buffer takes those in the window and at
// payload byte 0, the second scan takes byte 1 up to the last one with eight bytes available. With
// a payload of 100 bytes that is 1 to 92; positions 93 to 99 wait in the window for the next
// packet.
void ScanPayloadOnce(VideoObjectSet& set, uint8_t* payload, int length, VobuEntry& vobu, int currentSector,
                     VideoScanContext& scan) {
  uint8_t joined[7 + kStartCodeBytes];
  const int head = length < kStartCodeBytes ? length : kStartCodeBytes;
  std::memcpy(joined, scan.window.data(), 7);
  std::memcpy(joined + 7, payload, head);
  // Codes found here close a picture that ended in the previous video sector, so that sector is
  // the one recorded.
  ScanRange(set, joined, 0, head == kStartCodeBytes ? 7 : length - 1, vobu, scan.lastVideoSector, scan.state);
  // A sequence header that starts in the window has its p[7] at joined[7] or later, so an aspect
  // rewrite lands in this payload and is copied back; the sector before needs no change.
  std::memcpy(payload, joined + 7, head);
  if (length >= kStartCodeBytes) ScanRange(set, payload, 1, length - kStartCodeBytes, vobu, currentSector, scan.state);
}

void SetAudioWord(AudioChannelTrack& track, int kind, const char* word) {
  ParseAudioOption(track.attributes, track.conflicts, kind, word);
}

// Counts the MPEG audio frames that begin in this payload; returns what the
// frames that began in the previous packet add to its end.
int ScanMpegAudioFrames(const uint8_t* payload, int length, MpegAudioCursor& cursor, int& end) {
  int adjust = 0;
  int pos = cursor.next;
  while (pos + 4 <= length) {
    uint8_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = pos + i < 0 ? cursor.tail[3 + pos + i] : payload[pos + i];
    // A frame found adds 2160 ticks, 1152 samples at 48 kHz on the 90 kHz clock, to the packet in
    // which it began. Otherwise the search slips by one byte.
    if (!IsMpegAudioHeader(header)) {
      ++pos;
      continue;
    }
    (pos < 0 ? adjust : end) += 2160;
    pos += MpegAudioFrameLength(header);
  }
  // The loop leaves pos at length - 3 or beyond, so next is never below -3 and the tail's three
  // bytes suffice.
  cursor.next = pos - length;
  uint8_t joined[3 + kSectorSize];
  std::memcpy(joined, cursor.tail.data(), 3);
  std::memcpy(joined + 3, payload, length);
  std::memcpy(cursor.tail.data(), joined + length, 3);
  return adjust;
}

void LogSectorTimes(const AudioPacketTime& previous, int start, int end) {
  AuthorLog("WARN: Previous sector: %s - %s\nWARN: Current sector: %s - %s\n", FormatTicks(previous.start).c_str(),
            FormatTicks(previous.end).c_str(), FormatTicks(start).c_str(), FormatTicks(end).c_str());
}

void JoinPreviousPacket(AudioChannelTrack& track, int channel, int start, int end, int adjust) {
  AudioPacketTime& previous = track.packets.back();
  // Channels 24 to 31 get no computed length, so their packets last until the next one starts.
  if (channel >= 24 && channel < 32) previous.end = start;
  else previous.end += adjust;
  // Gap or overlap, the previous packet is made to end where this one starts; channels from
  // kAudioChannelCount up get no warning for a gap.
  if (previous.end < start) {
    if (channel < kAudioChannelCount) {
      AuthorLog("WARN: Discontinuity in audio channel %d; please remultiplex input.\n", channel);
      LogSectorTimes(previous, start, end);
    }
    previous.end = start;
  } else if (previous.end > start) {
    AuthorLog("WARN: Audio pts for channel %d moves backwards; please remultiplex input.\n", channel);
    LogSectorTimes(previous, start, end);
    previous.end = start;
  }
}

// Private stream 1: the channel of the substream and the end of its packet.
int PrivateStreamChannel(VideoObject& object, const uint8_t* payload, int length, int pts, int& end) {
  if (length < 1) return -1;
  const int id = payload[0];
  if (id >= 0x20 && id <= 0x3F) return id;
  if (id >= 0x88 && id <= 0x8F) return 24 + (id - 0x88);
  const bool ac3 = id >= 0x80 && id <= 0x87;
  const bool lpcm = id >= 0xA0 && id <= 0xA7;
  if (!ac3 && !lpcm) return -1;
  const int channel = ac3 ? id - 0x80 : 16 + (id - 0xA0);
  if (length < 4) return channel;
  AudioChannelTrack& track = object.channels[channel];
  // payload[1] counts frames: an AC-3 frame lasts 1536 samples, 2880 ticks at 48 kHz, and an LPCM
  // frame 150 ticks, so two AC-3 frames add 5760.
  end = pts + payload[1] * (ac3 ? 2880 : 150);
  if (ac3) {
    // The pointer counts from 1 at the byte after itself: 1 means payload[4].
    const int unit = 3 + static_cast<int>(GetBE16(payload + 2));
    if (unit < length) ScanAc3Header(track, payload + unit, length - unit);
  } else if (length >= 6) {
    ScanLpcmHeader(track, payload);
  }
  return channel;
}

}  // namespace

// Repeats the scan until the version does not change during a pass. A first payload with a
// sequence header and its extension starts at 0 and becomes MPEG-2 on the way, so another pass has
// to rewrite the aspect. The VOBU entry and scan state are restored before it, or fields would be
// counted twice.
void ScanVideoPacket(VideoObjectSet& set, uint8_t* sector, const PesPacket& packet, VobuEntry& vobu,
                     int currentSector, VideoScanContext& scan) {
  uint8_t* payload = sector + packet.payloadStart;
  const int length = packet.end - packet.payloadStart;
  for (;;) {
    const int version = set.video.mpegVersion;
    const VobuEntry savedVobu = vobu;
    const VideoScanState savedState = scan.state;
    ScanPayloadOnce(set, payload, length, vobu, currentSector, scan);
    if (set.video.mpegVersion == 0) ParseVideoOption(set, kVideoMpeg, "mpeg1");
    if (set.video.mpegVersion == version) break;
    vobu = savedVobu;
    scan.state = savedState;
  }
  if (length >= 7) std::memcpy(scan.window.data(), payload + length - 7, 7);
  // 0xFF bytes cannot be part of a start-code prefix, so nothing is joined to the next payload.
  if (length < kStartCodeBytes) scan.window.fill(0xFF);
}

// Codes in the last seven bytes were held back for want of following bytes; a sequence end code in
// the last four bytes of a VOBU is found only here. The zero padding keeps reads inside the
// buffer: a code at 6 is read up to 13.
void FinishVobuVideo(VideoObjectSet& set, VobuEntry& vobu, VideoScanContext& scan) {
  uint8_t joined[14] = {};
  std::memcpy(joined, scan.window.data(), 7);
  ScanRange(set, joined, 0, 6, vobu, scan.lastVideoSector, scan.state);
  scan.window.fill(0xFF);
  EndPendingReference(vobu, scan.state, scan.lastVideoSector);
}

// The span runs from the PTS to the end of the frames counted for this packet. Appending in sector
// order keeps the list sorted, which AudioStartOf needs for its binary search.
void RecordPacketTime(VideoObject& object, const uint8_t* sector, const PesPacket& packet, int domainSector,
                      MpegAudioCursors& cursors) {
  const int start = static_cast<int>(ReadPts(sector + packet.ptsOffset));
  int end = start;
  int adjust = 0;
  const uint8_t* payload = sector + packet.payloadStart;
  const int length = packet.end - packet.payloadStart;
  int channel;
  if (packet.streamId == kPrivateStream1) {
    channel = PrivateStreamChannel(object, payload, length, start, end);
  } else {
    const int stream = packet.streamId & 7;
    channel = 8 + stream;
    adjust = ScanMpegAudioFrames(payload, length, cursors[stream], end);
    SetAudioWord(object.channels[channel], kAudioSamplingRate, "48khz");
  }
  if (channel < 0 || channel >= kChannelCount) {
    AuthorLog("WARN: Invalid audio channel %d\n", channel);
    return;
  }
  AudioChannelTrack& track = object.channels[channel];
  if (!track.packets.empty()) JoinPreviousPacket(track, channel, start, end, adjust);
  track.packets.push_back({start, end, domainSector});
}

void ScanAc3Header(AudioChannelTrack& track, const uint8_t* data, int length) {
  if (length < 8 || data[0] != 0x0B || data[1] != 0x77) return;
  const uint32_t word = GetBE32(data + 4);
  const int fscod = static_cast<int>(word >> 30);
  if (fscod != 0) AuthorLog("WARN: Unknown AC3 sample rate: %d\n", fscod);
  SetAudioWord(track, kAudioSamplingRate, "48khz");
  const int bsid = (word >> 19) & 0x1F;
  if (bsid != 8 && bsid != 6) return;
  const int acmod = (word >> 13) & 7;
  // The word has 19 bits up to and including acmod, which leaves 13. With acmod 7 two 2-bit mix
  // levels bring this to 9, lfeon is bit 8, and 5 channels plus a set lfeon give 6ch.
  int bit = 13;  // bits of the word left after acmod
  if ((acmod & 1) && acmod != 1) bit -= 2;
  if (acmod & 4) bit -= 2;
  if (acmod == 2) {
    bit -= 2;
    if (((word >> bit) & 3) == 2) SetAudioWord(track, kAudioSurround, "surround");
  }
  const int lfeon = (word >> (bit - 1)) & 1;
  char channels[8];
  std::snprintf(channels, sizeof channels, "%dch", kAc3Channels[acmod] + lfeon);
  SetAudioWord(track, kAudioChannels, channels);
}

// Byte 5 holds quantization, rate and channel count: 0x01 gives 16bps, 48khz and 2ch. Quantization
// code 3 sets nothing.
void ScanLpcmHeader(AudioChannelTrack& track, const uint8_t* privateHeader) {
  static const char* const kQuantization[] = {"16bps", "20bps", "24bps", nullptr};
  const int b = privateHeader[5];
  if (kQuantization[b >> 6]) SetAudioWord(track, kAudioQuantization, kQuantization[b >> 6]);
  char word[8];
  std::snprintf(word, sizeof word, "%dkhz", (b & 0x10) ? 96 : 48);
  SetAudioWord(track, kAudioSamplingRate, word);
  std::snprintf(word, sizeof word, "%dch", (b & 7) + 1);
  SetAudioWord(track, kAudioChannels, word);
}

// Accepts only MPEG-1 Layer II at 48 kHz with a bit rate from the table; the 2160 ticks per frame
// and the length formula below depend on that.
bool IsMpegAudioHeader(const uint8_t* h) {
  const int bitRate = h[2] >> 4;
  return h[0] == 0xFF && (h[1] & 0xFE) == 0xFC && bitRate >= 1 && bitRate <= 14 && ((h[2] >> 2) & 3) == 1 &&
         (h[3] & 3) != 2;
}

// 144 * bit rate / 48000 reduces to three bytes per kbit/s: 192 gives 576, plus one when padded.
int MpegAudioFrameLength(const uint8_t* h) { return kMpegAudioBitRates[h[2] >> 4] * 3 + ((h[2] >> 1) & 1); }
