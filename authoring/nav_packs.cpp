/*
 * Rebuilds the navigation pack of each VOBU in a domain and writes it over the old one in the
 * finished files. FixNavPacks walks the objects in order and BuildNavigationPack composes one
 * 2048-byte sector from the saved pack head, the PCI and DSI fields, the search table and the
 * stream sync tables. Offsets point forwards as well as backwards, so sectors, times, cell ranges
 * and VOB ids of the whole set must be final before this runs.
 */
#include "authoring/nav_packs.h"

#include <cstdlib>
#include <cstring>

#include "authoring/author_log.h"
#include "platform/sys/byte_order.h"
#include "authoring/cells.h"
#include "authoring/ifo_tables.h"
#include "authoring/dvd_output_file.h"
#include "authoring/program_stream.h"

namespace {

// Search steps in half seconds, shortest first.
constexpr int kSteps[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 60, 120, 240};
// Half a second at 90,000 ticks a second, so the longest step, 240, spans 120 seconds.
constexpr int kHalfSecond = 45000;
// These three markers have the low 30 bits set and differ only in the top two.
constexpr uint32_t kNoVobu = 0x3FFFFFFF;
constexpr uint32_t kNoVideoVobu = 0xBFFFFFFF;
constexpr uint32_t kNoSubpicture = 0x7FFFFFFF;

// Negative values are stored as two's complement.
void Put32(NavigationSector& s, int at, int value) { PutBE32(&s[at], static_cast<uint32_t>(value)); }

// The PCI packet follows the 38-byte pack head. Its length 0x03D4 is 980, so with the 6 bytes
// before the payload it ends at 38 + 6 + 980 = 1024, where the DSI packet begins.
void WritePciGeneral(NavigationSector& s, const VobuEntry& v, uint32_t cellTime) {
  const uint8_t pciHeader[] = {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00};
  std::memcpy(&s[38], pciHeader, sizeof pciHeader);
  Put32(s, 45, v.sector);
  Put32(s, 57, v.start);
  Put32(s, 61, v.end);
  Put32(s, 65, v.endsWithSequenceEnd ? v.videoEnd : 0);
  PutBE32(&s[69], cellTime);
}

// Length 0x03FA is 1018, so the packet fills the sector exactly: 1024 + 6 + 1018 = 2048.
void WriteDsiGeneral(NavigationSector& s, const VideoObject& object, const VobuEntry& v, uint32_t cellTime) {
  const uint8_t dsiHeader[] = {0, 0, 1, 0xBF, 0x03, 0xFA, 0x01};
  std::memcpy(&s[1024], dsiHeader, sizeof dsiHeader);
  PutBE32(&s[1031], ReadScr(v.navHead.data()));
  Put32(s, 1035, v.sector);
  // The end sectors are relative to this VOBU: first sector 100 and last sector 180 store 80.
  Put32(s, 1039, v.lastSector - v.sector);
  // There is room for three reference ends; a fourth would run into the VOB id at 1055. Unused
  // slots stay zero.
  for (int r = 0; r < v.referenceEndCount; ++r) Put32(s, 1043 + 4 * r, v.referenceEnds[r] - v.sector);
  PutBE16(&s[1055], static_cast<unsigned>(object.vobId));
  // cellId holds cell + 256 x VOB id, so 515 (VOB 2, cell 3) stores 3.
  s[1058] = static_cast<uint8_t>(v.cellId & 255);
  PutBE32(&s[1059], cellTime);
  Put32(s, 1075, object.vobus.front().start);
  Put32(s, 1079, object.vobus.back().end);
}

// The table is laid out by distance. Forward steps run down from 1341 (half a second) to 1269 (120
// seconds), the next and previous VOBU sit at 1345 and 1349, and backward steps run up from 1353
// to 1425. The nearest VOBUs with video take the outer ends, 1265 and 1429.
void WriteSearchEntries(NavigationSector& s, const VideoObject& object, int v) {
  const VobuEntry& vobu = object.vobus[v];
  Put32(s, 1265, RelativeVobuOffset(object, v, NextVideoVobu(object, v, +1), false, kNoVideoVobu));
  Put32(s, 1345, RelativeVobuOffset(object, v, v + 1, false, kNoVobu));
  Put32(s, 1349, RelativeVobuOffset(object, v, v - 1, false, kNoVobu));
  Put32(s, 1429, RelativeVobuOffset(object, v, NextVideoVobu(object, v, -1), false, kNoVideoVobu));
  const bool lastOfCell = v == vobu.lastVobuOfCell;
  int previousForward = v, previousBackward = v;
  for (int k = 0; k < 19; ++k) {
    const int ticks = kSteps[k] * kHalfSecond;
    // From 10 seconds up, the check flag is set when a step lands beyond the neighbour of the
    // previous step's target: after 12, a target of 14 sets it and 13 does not.
    const bool longStep = k >= 15;
    int forward = FindVobuByTime(object, vobu.start + ticks, vobu.firstVobuOfCell, vobu.lastVobuOfCell);
    // The last VOBU of a cell has nothing ahead within the cell, so all its forward steps lead to
    // the next VOBU. The check flag then stays false.
    if (lastOfCell) forward = v + 1;
    const int backward = FindVobuByTime(object, vobu.start - ticks, vobu.firstVobuOfCell, vobu.lastVobuOfCell);
    const bool checkForward = longStep && forward > previousForward + 1;
    const bool checkBackward = longStep && backward < previousBackward - 1;
    Put32(s, 1341 - 4 * k, RelativeVobuOffset(object, v, forward, checkForward, kNoVobu));
    Put32(s, 1353 + 4 * k, RelativeVobuOffset(object, v, backward, checkBackward, kNoVobu));
    previousForward = forward;
    previousBackward = backward;
  }
}

// Slots are two bytes from 1433, so the limit of eight streams ends the table at 1449, where the
// subpicture entries start. A stream without a channel or matching sector keeps 0x3FFF.
void WriteAudioSync(NavigationSector& s, const VideoObjectSet& set, const VideoObject& object, int v) {
  const VobuEntry& vobu = object.vobus[v];
  for (int i = 0; i < static_cast<int>(set.audio.size()) && i < kMaxAudioStreams; ++i) {
    const int channel = AudioChannelOfStream(set, i);
    const int sector = channel < 0 ? -1 : AudioSectorAt(object, channel, vobu.start, vobu.end);
    unsigned value = 0x3FFF;
    if (sector >= 0) {
      const int relative = sector - vobu.sector;
      if (std::abs(relative) > 8191) {
        AuthorLog("\nWARN: audio sector out of range: %d (vobu #%d, pts %d)\n", relative, v, vobu.start);
        value = 0;
      } else {
        // The top bit marks a sector before this VOBU: with the VOBU at 100, sector 120 stores 20
        // and sector 95 stores 0x8005. The 8191 limit keeps the distance in 13 bits, clear of
        // 0x3FFF.
        value = relative < 0 ? static_cast<unsigned>(-relative) | 0x8000 : static_cast<unsigned>(relative);
      }
    }
    PutBE16(&s[1433 + 2 * i], value);
  }
}

// The channel must have at least one packet. For a VOBU from 1000 to 2000, a packet from 500 to
// 1200 overlaps and gives the VOBU holding its sector, which may be an earlier one. If that packet
// ended at 400 and the next starts at 1500, the next one is used. With no match the result is v
// itself.
int SubpictureVobu(const VideoObject& object, int channel, int v) {
  const VobuEntry& vobu = object.vobus[v];
  const auto& packets = object.channels[channel].packets;
  const int a = PacketIndexAt(object.channels[channel], vobu.start);
  const AudioPacketTime& pa = packets[a];
  const bool hasB = a + 1 < static_cast<int>(packets.size());
  if (pa.start < vobu.end && pa.end >= vobu.start) return VobuBySector(object, pa.sector);
  if (pa.end >= vobu.start && hasB) return VobuBySector(object, packets[a + 1].sector);
  if (hasB && packets[a + 1].start < vobu.end) return VobuBySector(object, packets[a + 1].sector);
  return v;
}

// A channel without packets stores 0, while a zero offset is stored as kNoSubpicture. Other
// targets before v get the top bit, which the mask has cleared beforehand.
void WriteSubpictureSync(NavigationSector& s, const VideoObjectSet& set, const VideoObject& object, int v) {
  for (int i = 0; i < static_cast<int>(set.subpictures.size()); ++i) {
    const int channel = 32 + i;
    uint32_t value = 0;
    if (!object.channels[channel].packets.empty()) {
      const int target = SubpictureVobu(object, channel, v);
      value = static_cast<uint32_t>(RelativeVobuOffset(object, v, target, false, kNoSubpicture)) & 0x7FFFFFFF;
      if (value == 0 || value == kNoSubpicture) value = kNoSubpicture;
      else if (target < v) value |= 0x80000000;
    }
    PutBE32(&s[1449 + 4 * i], value);
  }
}

}  // namespace

// The sector starts zeroed, so fields that no writer fills stay zero. PCI and DSI carry the same
// cell time, counted from the cell's first VOBU: a start of 135000 in a cell from 90000 gives
// 45000 ticks.
NavigationSector BuildNavigationPack(const VideoObjectSet& set, const VideoObject& object, int v) {
  NavigationSector s{};
  const VobuEntry& vobu = object.vobus[v];
  std::memcpy(s.data(), vobu.navHead.data(), kNavHeadBytes);
  const uint32_t cellTime = DurationToBcd(set, vobu.start - object.vobus[vobu.firstVobuOfCell].start);
  WritePciGeneral(s, vobu, cellTime);
  WriteDsiGeneral(s, object, vobu, cellTime);
  WriteSearchEntries(s, object, v);
  WriteAudioSync(s, set, object, v);
  WriteSubpictureSync(s, set, object, v);
  return s;
}

void FixNavPacks(const std::string& baseName, const VideoObjectSet& set, AuthorProgressCallback progress) {
  int total = 0;
  for (auto& object : set.objects) total += static_cast<int>(object->vobus.size());
  DvdOutputFile file;
  int openNumber = 0;
  int fixed = 0;
  for (auto& object : set.objects) {
    for (int v = 0; v < static_cast<int>(object->vobus.size()); ++v) {
      const VobuEntry& vobu = object->vobus[v];
      // The IsOpen test forces the first open, as openNumber starts at 0 and could equal the first
      // file number. After that, a file is reopened only when the number changes.
      if (!file.IsOpen() || vobu.fileNumber != openNumber) {
        file.Close();
        file = DvdOutputFile(VobFileName(baseName, vobu.fileNumber), DvdOutputFile::kUpdate, "\n");
        openNumber = vobu.fileNumber;
      }
      const NavigationSector sector = BuildNavigationPack(set, *object, v);
      // Widened before multiplying, since sector 1,048,576 already lies at byte 2^31.
      file.WriteAt(int64_t(vobu.fileSector) * kSectorSize, sector.data(), sector.size());
      ++fixed;
      const int percent = fixed * 100 / total;
      if (progress) progress(1, percent);
      // 512 sectors of 2048 bytes make one megabyte.
      if (fixed % 16 == 0)
        AuthorLog("STAT: fixing VOBU at %dMB (%d/%d, %d%%)\r", vobu.sector / 512, fixed, total, percent);
    }
  }
  file.Close();
  // The trailing spaces wipe the rest of the progress line, which ended in a carriage return.
  if (total > 0) AuthorLog("STAT: fixed %d VOBUS                         \n", total);
}
