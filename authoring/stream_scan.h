// Scanning of the video, audio and subpicture packets of a program stream as
// the VOB writer copies it: video attributes, fields and reference-picture
// ends of each VOBU, the aspect rewrite of sequence headers, and the time
// span and sector of every audio and subpicture packet.
#pragma once

#include <array>
#include <cstdint>

#include "authoring/model.h"
#include "authoring/program_stream.h"

// Reset at every VOBU.
struct VideoScanState {
  bool referencePending = false;
  int gopPhase = 1;  // 1 waiting for the first GOP, 2 inside it, 0 later
  int firstTemporalRef = -1;
  bool beforeFirst = false;
};

// What the video scan keeps from one packet of a file to the next.
struct VideoScanContext {
  VideoScanState state;
  std::array<uint8_t, 7> window;  // last payload bytes of the previous video packet
  int lastVideoSector = -1;
  VideoScanContext() { window.fill(0xFF); }
};

// Per MPEG audio stream of a file: where the next frame header lies relative
// to the next payload, and the previous payload's last three bytes.
struct MpegAudioCursor {
  int next = 0;
  std::array<uint8_t, 3> tail{};
};
using MpegAudioCursors = std::array<MpegAudioCursor, 8>;

// For a sector whose packet at byte 14 is video (E0); may rewrite the sector.
void ScanVideoPacket(VideoObjectSet& set, uint8_t* sector, const PesPacket& packet, VobuEntry& vobu,
                     int currentSector, VideoScanContext& scan);
// Ends the video of a VOBU: start codes left in the window, a pending reference.
void FinishVobuVideo(VideoObjectSet& set, VobuEntry& vobu, VideoScanContext& scan);

// For a sector whose packet at byte 14 is BD or C0-C7 and carries a PTS.
void RecordPacketTime(VideoObject& object, const uint8_t* sector, const PesPacket& packet, int domainSector,
                      MpegAudioCursors& cursors);

void ScanAc3Header(AudioChannelTrack& track, const uint8_t* data, int length);
void ScanLpcmHeader(AudioChannelTrack& track, const uint8_t* privateHeader);
bool IsMpegAudioHeader(const uint8_t* header);
int MpegAudioFrameLength(const uint8_t* header);
