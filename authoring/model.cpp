/*
 * Builds the chain lists of an authoring run and prepares them for use. The Add functions fill in
 * sources, cells, commands and menu languages, ValidateProgramChains checks a finished list, and
 * CollectChainSources ties its sources to video objects and settles the colour maps. Validation
 * also changes the chains, setting chapter marks and pauses, so the cells must be in place before
 * it runs.
 */
#include "authoring/model.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <functional>

#include "authoring/author_log.h"
#include "platform/sys/fatal_error.h"

namespace {

// Indexed by DomainKind, as is kAllowedEntryBits, so both must keep the order of that enum.
const char* const kDomainNames[] = {"VTS", "VTSM", "VMGM"};

// Menu-entry bits each domain may use.
const int kAllowedEntryBits[] = {
    0,
    (1 << kEntryRoot) | (1 << kEntrySubtitle) | (1 << kEntryAudio) | (1 << kEntryAngle) | (1 << kEntryPtt),
    1 << kEntryTitle,
};

// Rounds times from zero up to the nearest tick of 1/90,000 second: 0.5 gives 45000. An end of -1
// becomes -89999, still negative, so it keeps its meaning of "to the end of the file".
int SecondsToTicks(double seconds) { return static_cast<int>(seconds * 90000 + 0.5); }

// Looks at the last source alone; if that has no cells, no pause is set.
void LastCellGetsInfinitePause(ProgramChain& chain) {
  if (chain.sources.empty() || chain.sources.back()->cells.empty()) return;
  chain.sources.back()->cells.back().pause = 255;
}

// Reports each bit of bits & mask as an error; true when there was one.
bool ReportEntryBits(int bits, int mask, const std::function<void(const char*)>& report) {
  // Only bits 0 to 7 are looked at, so the high bits that an inverted mask sets have no effect.
  bool failed = false;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(bits & mask & (1 << bit))) continue;
    report(MenuEntryName(bit));
    failed = true;
  }
  return failed;
}

// Only the first source that has cells can be changed, and its first cell becomes a chapter even
// if it was a kProgramCell. The loop still runs on to warn about later empty sources.
void CheckFirstChapter(ProgramChain& chain, int index) {
  bool firstWithCells = true;
  for (auto& source : chain.sources) {
    if (source->cells.empty()) {
      AuthorLog("WARN: Source has no cells (%s) in PGC %d\n", source->fileName.c_str(), index);
      continue;
    }
    if (firstWithCells && source->cells.front().chapterKind != kChapterCell) {
      AuthorLog("WARN: First cell is not marked as a chapter in PGC %d, setting chapter flag\n", index);
      source->cells.front().chapterKind = kChapterCell;
    }
    firstWithCells = false;
  }
}

// Sources with the same file name share one object unless either chain has buttons; a chain with
// buttons gets a new object for each of its sources. The chain that first needed an object stays
// its owner. The returned pointer survives growth of set.objects, because the vector holds
// unique_ptrs.
VideoObject* AddVideoObject(VideoObjectSet& set, ProgramChain& chain, const std::string& name) {
  if (chain.buttonCount == 0) {
    for (auto& object : set.objects)
      if (object->fileName == name && (!object->owner || object->owner->buttonCount == 0)) return object.get();
  }
  auto object = std::make_unique<VideoObject>();
  object->fileName = name;
  object->owner = &chain;
  set.objects.push_back(std::move(object));
  return set.objects.back().get();
}

// Sources without an object never match, so the objects must be assigned first.
bool ShareObject(const ProgramChain& a, const ProgramChain& b) {
  for (auto& sa : a.sources)
    for (auto& sb : b.sources)
      if (sa->object && sa->object == sb->object) return true;
  return false;
}

// Gives every chain without a colour map the map of a chain that shares one
// of its video objects; the reporting pass warns about differing maps.
void MergeColourMaps(VideoObjectSet& set, bool report) {
  const int n = static_cast<int>(set.chains.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (i == j || !ShareObject(*set.chains[i], *set.chains[j])) continue;
      ProgramChain& a = *set.chains[i];
      const ProgramChain& b = *set.chains[j];
      // Chain a shares b's map rather than copying it. The warning compares contents, and j > i
      // reports a pair once.
      if (!a.colourMap) a.colourMap = b.colourMap;
      else if (report && j > i && b.colourMap && *a.colourMap != *b.colourMap)
        AuthorLog("WARN: Conflict in colormap between PGC %d and %d\n", i, j);
    }
  }
}

std::shared_ptr<const ColourMap> DefaultPalette() {
  auto map = std::make_shared<ColourMap>();
  map->fill(kUnsetColour);
  return map;
}

}  // namespace

const char* DomainName(DomainKind kind) { return kDomainNames[kind]; }

// Menu lists leave titleVobs null; MenuSet has a VideoObjectSet of its own.
ProgramChainList::ProgramChainList(DomainKind k) : kind(k) {
  if (kind == kDomainTitles) titleVobs = std::make_unique<VideoObjectSet>();
}

// The reference stays valid when more sources are added, since each is allocated separately.
ChainSource& AddChainSource(ProgramChain& chain, const std::string& fileName) {
  chain.sources.push_back(std::make_unique<ChainSource>());
  chain.sources.back()->fileName = fileName;
  return *chain.sources.back();
}

void AddSourceCell(ChainSource& source, double start, double end, int chapterKind, int pause) {
  SourceCell cell;
  cell.start = SecondsToTicks(start);
  cell.end = SecondsToTicks(end);
  cell.chapterKind = chapterKind;
  cell.pause = pause;
  source.cells.push_back(cell);
}

void AddPostCommand(ProgramChain& chain, const uint8_t* command) {
  if (!command) return;
  Command c;
  std::copy(command, command + c.size(), c.begin());
  chain.postCommands.push_back(c);
}

// Takes ownership of list and stores the code in lower case, so "EN" becomes "en".
void AddMenuLanguage(MenuSet& menus, const char* language, std::unique_ptr<ProgramChainList> list) {
  if (std::strlen(language) != 2) AuthorFatal("ERR:  Menu language '%s' is not two letters.\n", language);
  MenuLanguageUnit unit;
  for (int i = 0; i < 2; ++i)
    unit.language[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(language[i])));
  unit.chains = std::move(list);
  menus.languages.push_back(std::move(unit));
}

// Goes through all chains before it throws, so one run lists every error. Call it once per list:
// entryUnion persists, and a second call would report the chains' own entries as duplicates.
void ValidateProgramChains(ProgramChainList& list) {
  bool failed = false;
  for (int i = 0; i < static_cast<int>(list.chains.size()); ++i) {
    ProgramChain& chain = *list.chains[i];
    // Without post commands there is nothing to run after the last cell, so it is held.
    if (chain.postCommands.empty()) LastCellGetsInfinitePause(chain);
    failed |= ReportEntryBits(chain.entryBits, list.entryUnion, [i](const char* entry) {
      AuthorLog("ERR:  Multiple definitions for entry %s, 2nd occurance in PGC #%d\n", entry, i);
    });
    failed |= ReportEntryBits(chain.entryBits, ~kAllowedEntryBits[list.kind], [&list](const char* entry) {
      AuthorLog("ERR:  Entry %s is not allowed for menu type %s\n", entry, DomainName(list.kind));
    });
    // Merged only after the duplicate test, or a chain would clash with itself.
    list.entryUnion |= chain.entryBits;
    CheckFirstChapter(chain, i);
  }
  // Root (bit 3) and audio (bit 5) give 0x28, which counts as two entries.
  list.entryCount += std::popcount(static_cast<unsigned>(list.entryUnion & 0xFF));
  if (failed) throw FatalStageError("invalid program chains");
}

// Assigns objects for the whole list before merging, because the merge compares them. The set
// keeps plain pointers to the chains, so they must outlive its use.
void CollectChainSources(ProgramChainList& list, VideoObjectSet& set) {
  for (auto& chain : list.chains) {
    set.chains.push_back(chain.get());
    for (auto& source : chain->sources) source->object = AddVideoObject(set, *chain, source->fileName);
  }
  MergeColourMaps(set, false);
  for (ProgramChain* chain : set.chains) {
    if (chain->colourMap) continue;
    // Merging right after each default lets chains that share an object take this same map instead
    // of getting another.
    chain->colourMap = DefaultPalette();
    MergeColourMaps(set, false);
  }
  // Only this last pass warns, so a conflict is not logged again for each merge.
  MergeColourMaps(set, true);
}

void CheckTitleCount(int titles) {
  if (titles > kMaxTitles) AuthorFatal("ERR:  Too many titles (%d, %d allowed)\n", titles, kMaxTitles);
}
