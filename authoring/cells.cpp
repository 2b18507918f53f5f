/*
 * Turns the time ranges of source cells into numbered cells over the VOBUs of each video object,
 * and searches those VOBUs. MapCellsToVobus runs three passes whose order matters: snapping stores
 * VOBU indexes in the source cells and flags boundaries in cellId, numbering replaces the flags
 * with ids, and counting turns the indexes into cell numbers. Searches by cell need the final ids;
 * searches by time or sector are binary and need ascending VOBUs.
 */
#include "authoring/cells.h"

#include <algorithm>
#include <cstdlib>

#include "authoring/author_log.h"

namespace {

// The cell number shares an int with the VOB id (cell + 256 * vobId), so it must fit in the low
// eight bits.
constexpr int kMaxCells = 255;
constexpr int kMaxPrograms = 255;

int VobuCount(const VideoObject& object) { return static_cast<int>(object.vobus.size()); }

// The VOBU where the previously processed cell ended.
struct CellEnd {
  const VideoObject* object = nullptr;
  int vobu = -1;
};

// The end of a cell that runs to the end of the file is the VOBU count, which has no entry to
// flag.
void FlagCellStart(VideoObject& object, int vobu) {
  if (vobu >= 0 && vobu < VobuCount(object)) object.vobus[vobu].cellId = 1;
}

void SnapCells(VideoObjectSet& set) {
  CellEnd previous;
  for (size_t c = 0; c < set.chains.size(); ++c) {
    for (auto& source : set.chains[c]->sources) {
      VideoObject& object = *source->object;
      if (object.vobus.empty()) AuthorFatal("ERR:  %s holds no navigation pack\n", object.fileName.c_str());
      for (size_t k = 0; k < source->cells.size(); ++k) {
        SourceCell& cell = source->cells[k];
        // first and after hold VOBU indexes from here until CountChain rewrites them as cell
        // numbers.
        cell.first = NearestVobu(object, cell.start);
        FlagCellStart(object, cell.first);
        // A cell that begins where the previous one ended in the same object plays straight on, so
        // leading fields deserve a warning only after a jump.
        const bool atPreviousEnd = previous.object == &object && previous.vobu == cell.first;
        if (cell.first < VobuCount(object) && object.vobus[cell.first].leadingFields && !atPreviousEnd)
          AuthorLog("WARN: GOP is not closed on cell %d of source %s of pgc %d\n", static_cast<int>(k + 1),
                    source->fileName.c_str(), static_cast<int>(c + 1));
        // after is exclusive; a negative end means the end of the file.
        cell.after = cell.end < 0 ? VobuCount(object) : NearestVobu(object, cell.end);
        FlagCellStart(object, cell.after);
        previous = {&object, cell.after};
      }
    }
  }
}

// VOBU 0 opens cell 1 even without a flag. With flags at VOBUs 0 and 3 of five in VOB 2, the ids
// become 513, 513, 513, 514, 514. Each flag is read before its own slot is overwritten, so one
// forward pass is enough.
void NumberCells(VideoObject& object) {
  auto& vobus = object.vobus;
  int cell = 0, first = 0;
  for (int i = 0; i < VobuCount(object); ++i) {
    if (i == 0 || vobus[i].cellId) {
      ++cell;
      first = i;
    }
    vobus[i].cellId = cell + 256 * object.vobId;
    vobus[i].firstVobuOfCell = first;
  }
  // Only a backward pass knows where a cell ends: a change of id between neighbours sets last,
  // which is then carried down to the cell's first VOBU.
  for (int i = VobuCount(object) - 1, last = i; i >= 0; --i) {
    if (i + 1 < VobuCount(object) && vobus[i + 1].cellId != vobus[i].cellId) last = i;
    vobus[i].lastVobuOfCell = last;
  }
  object.cellCount = cell;
  if (cell > kMaxCells)
    AuthorFatal("ERR:  VOB %s has too many cells (%d, 256 allowed)\n", object.fileName.c_str(), cell);
}

// An index past the last VOBU maps to one more than the last cell, which keeps an exclusive end
// exclusive: with three cells it is 4.
int CellNumberOfVobu(const VideoObject& object, int index) {
  if (index < 0) return 1;
  if (index >= VobuCount(object)) return object.cellCount + 1;
  return object.vobus[index].cellId & 255;
}

void CountChain(ProgramChain& chain, int number) {
  for (auto& source : chain.sources) {
    for (SourceCell& cell : source->cells) {
      cell.first = CellNumberOfVobu(*source->object, cell.first);
      cell.after = CellNumberOfVobu(*source->object, cell.after);
      // One range can span several cells, because the boundaries of other ranges on the same
      // object split it too.
      chain.cellCount += cell.after - cell.first;
      // A range that snapped to nothing starts no program. WriteProgramMap applies the same test,
      // so its entries match programCount.
      if (cell.after <= cell.first || cell.chapterKind == kPlainCell) continue;
      ++chain.programCount;
      if (cell.chapterKind == kChapterCell) ++chain.chapterCount;
    }
  }
  if (chain.programCount > kMaxPrograms)
    AuthorFatal("ERR:  PGC %d has too many programs (%d, 256 allowed)\n", number, chain.programCount);
}

const VideoObject* ObjectOfCell(const VideoObjectSet& set, int cellId) {
  const int vob = cellId >> 8;
  return vob >= 1 && vob <= static_cast<int>(set.objects.size()) ? set.objects[vob - 1].get() : nullptr;
}

}  // namespace

// For VOBUs starting at 0, 45000 and 90000, time 50000 makes upper_bound stop at index 2, and the
// result is 1.
int FindVobuByTime(const VideoObject& object, int time, int first, int last) {
  if (last < first || time < object.vobus[first].start) return first - 1;
  if (time >= object.vobus[last].end) return last + 1;
  auto begin = object.vobus.begin() + first, end = object.vobus.begin() + last + 1;
  auto it = std::upper_bound(begin, end, time, [](int t, const VobuEntry& v) { return t < v.start; });
  return static_cast<int>(it - object.vobus.begin()) - 1;
}

// A tie stays with the earlier VOBU: with starts 0 and 45000, 22500 gives 0 and 30000 gives 1. A
// time at or past the end of the last VOBU gives the VOBU count, so callers must check the index
// before using it.
int NearestVobu(const VideoObject& object, int time) {
  const int n = VobuCount(object);
  if (n == 0) return -1;
  const int t = time + object.vobus[0].start;
  int i = std::max(0, FindVobuByTime(object, t, 0, n - 1));
  if (i < n - 1 && object.vobus[i + 1].start - t < t - object.vobus[i].start) ++i;
  return i;
}

// Ids ascend within an object once NumberCells has run. A cell after the last one gives the VOBU
// count, so the result for cell + 1, less one, is the last VOBU of a cell.
int FirstVobuOfCell(const VideoObject& object, int cell) {
  const int id = object.vobId * 256 + cell;
  auto it = std::lower_bound(object.vobus.begin(), object.vobus.end(), id,
                             [](const VobuEntry& v, int wanted) { return v.cellId < wanted; });
  return static_cast<int>(it - object.vobus.begin());
}

int CellDuration(const VideoObject& object, int cell) {
  const int first = FirstVobuOfCell(object, cell);
  const int last = FirstVobuOfCell(object, cell + 1) - 1;
  return first > last ? 0 : object.vobus[last].end - object.vobus[first].start;
}

// Gives -1 for a sector before the first VOBU, and the last VOBU for a sector beyond the end.
int VobuBySector(const VideoObject& object, int sector) {
  auto it = std::upper_bound(object.vobus.begin(), object.vobus.end(), sector,
                             [](int s, const VobuEntry& v) { return s < v.sector; });
  return static_cast<int>(it - object.vobus.begin()) - 1;
}

// The search starts beside index, not at it; direction is the step, 1 or -1.
int NextVideoVobu(const VideoObject& object, int index, int direction) {
  for (int i = index + direction; i >= 0 && i < VobuCount(object); i += direction)
    if (object.vobus[i].hasVideo) return i;
  return -1;
}

int PacketIndexAt(const AudioChannelTrack& track, int time) {
  if (track.packets.empty()) return -1;
  auto it = std::upper_bound(track.packets.begin(), track.packets.end(), time,
                             [](int t, const AudioPacketTime& p) { return t < p.start; });
  return std::max(0, static_cast<int>(it - track.packets.begin()) - 1);
}

// Takes the packet under way at vobuStart, or the first packet if the audio starts later, and
// gives -1 when that packet begins after vobuEnd.
int AudioSectorAt(const VideoObject& object, int channel, int vobuStart, int vobuEnd) {
  const AudioChannelTrack& track = object.channels[channel];
  const int k = PacketIndexAt(track, vobuStart);
  return k >= 0 && track.packets[k].start <= vobuEnd ? track.packets[k].sector : -1;
}

// The low bits hold the distance in sectors, bit 31 says that the target has video, and bit 30
// that a VOBU strictly between has it. From sector 100 to a video VOBU at 400 in the same cell the
// result is 0x8000012C. A target outside the object or in another cell gives none, still combined
// with bit 30.
int RelativeVobuOffset(const VideoObject& object, int current, int target, bool betweenCheck, uint32_t none) {
  const int n = VobuCount(object);
  uint32_t between = 0;
  if (betweenCheck) {
    const int low = std::max(std::min(current, target) + 1, 0);
    const int high = std::min(std::max(current, target), n);
    for (int i = low; i < high; ++i)
      if (object.vobus[i].hasVideo) between = 0x40000000;
  }
  if (target < 0 || target >= n || object.vobus[target].cellId != object.vobus[current].cellId)
    return static_cast<int>(none | between);
  const uint32_t distance = static_cast<uint32_t>(std::abs(object.vobus[target].sector - object.vobus[current].sector));
  return static_cast<int>(distance | (object.vobus[target].hasVideo ? 0x80000000u : 0) | between);
}

void MapCellsToVobus(VideoObjectSet& set) {
  SnapCells(set);
  for (auto& object : set.objects) NumberCells(*object);
  for (size_t c = 0; c < set.chains.size(); ++c) CountChain(*set.chains[c], static_cast<int>(c + 1));
}

// Valid only after MapCellsToVobus, since first and after must already be cell numbers.
int ProgramChainDuration(const ProgramChain& chain) {
  int total = 0;
  for (auto& source : chain.sources)
    for (const SourceCell& cell : source->cells)
      for (int c = cell.first; c < cell.after; ++c) total += CellDuration(*source->object, c);
  return total;
}

int AudioGap(const VideoObjectSet& set, int previousCell, int nextCell, int channel) {
  if (previousCell == -1 || nextCell == -1 || nextCell == previousCell + 1) return 0;
  const VideoObject* a = ObjectOfCell(set, previousCell);
  const VideoObject* b = ObjectOfCell(set, nextCell);
  // Other than consecutive ids, only a step from the last cell of one VOB to the first cell of a
  // VOB can be judged, as the comparison below uses the outer ends of both.
  if (!a || !b || (nextCell & 255) != 1 || (previousCell & 255) != a->cellCount) {
    AuthorLog("WARN: Do not know how to compute the audio gap, assuming discontinuity.\n");
    return 1;
  }
  const auto& next = b->channels[channel].packets;
  const auto& previous = a->channels[channel].packets;
  if (next.empty()) return 0;
  if (previous.empty()) {
    AuthorLog("WARN: Transition from non-audio to audio VOB; assumjing discontinuity.\n");
    return 1;
  }
  // The join is seamless when B's audio leads its video by as much as A's audio falls short: 900
  // ticks missing at the end of A and 900 ticks early in B give 900 on both sides.
  const int tailA = a->vobus.back().end - previous.back().end;
  const int headB = b->vobus.front().start - next.front().start;
  return tailA != headB ? 1 : 0;
}
