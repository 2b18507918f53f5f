// The in-memory model of a DVD-Video authoring run: title sets, program
// chains with their sources and cells, and the video objects with what the
// VOB writer learns about them. Every record is owned by its container.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/attributes.h"

enum DomainKind : int { kDomainTitles = 0, kDomainTitleSetMenus = 1, kDomainManagerMenus = 2 };
const char* DomainName(DomainKind kind);  // "VTS", "VTSM", "VMGM"

constexpr int kMaxAudioStreams = 8;
constexpr int kMaxSubpictureStreams = 32;
constexpr int kChannelCount = 64;     // 0-7 AC-3, 8-15 MPEG, 16-23 LPCM, 24-31 DTS, 32-63 subpictures
constexpr int kAudioChannelCount = 32;
constexpr int kNavHeadBytes = 38;     // pack header and system header of a navigation pack
constexpr uint32_t kUnsetColour = 0x01000000;
constexpr int kMaxTitles = 99;       // of a whole disc

enum ChapterKind { kPlainCell = 0, kChapterCell = 1, kProgramCell = 2 };
enum MenuEntryBits { kEntryTitle = 2, kEntryRoot = 3, kEntrySubtitle = 4, kEntryAudio = 5,
                     kEntryAngle = 6, kEntryPtt = 7 };

using Command = std::array<uint8_t, 8>;
using ColourMap = std::array<uint32_t, 16>;

struct ProgramChain;

struct SourceCell {
  int start = 0;  // ticks
  int end = 0;    // ticks; negative: to the end of the file
  int chapterKind = kPlainCell;
  int pause = 0;  // seconds; 255 infinite
  int first = 0;  // first VOBU index, then first cell number
  int after = 0;  // VOBU index after the last, then cell number after the last
};

struct AudioPacketTime {
  int start = 0;
  int end = 0;
  int sector = 0;  // sector number in the domain
};

struct AudioChannelTrack {
  std::vector<AudioPacketTime> packets;
  AudioAttributes attributes;
  AudioAttributes conflicts;
};

struct VobuEntry {
  int sector = 0;          // first sector, counted from the domain's start
  int lastSector = 0;
  int fileSector = 0;      // offset inside its output file
  int fileNumber = 0;      // -1: the file named by the base name itself
  int cellId = 0;          // while scanning: starts a cell; then cell + 256 x VOB id
  int firstVobuOfCell = 0;
  int lastVobuOfCell = 0;
  bool endsWithSequenceEnd = false;
  bool hasVideo = false;
  int videoStart = 0;
  int videoEnd = 0;
  int start = 0;
  int end = 0;
  int referenceEndCount = 0;
  int firstVideoPts = -1;
  int leadingFields = 0;
  int fields = 0;
  std::array<int, 3> referenceEnds{};
  std::array<uint8_t, kNavHeadBytes> navHead{};
};

struct VideoObject {
  std::string fileName;
  std::vector<VobuEntry> vobus;
  int vobId = 0;
  int cellCount = 0;
  ProgramChain* owner = nullptr;
  std::array<AudioChannelTrack, kChannelCount> channels;
};

struct AudioStreamSlot {
  AudioAttributes attributes;
  AudioAttributes conflicts;
};
struct SubpictureStreamSlot {
  SubpictureAttributes attributes;
};

struct VideoObjectSet {
  std::vector<AudioStreamSlot> audio;
  std::vector<SubpictureStreamSlot> subpictures;
  std::vector<ProgramChain*> chains;  // all chains of the domain, not owned
  std::vector<std::unique_ptr<VideoObject>> objects;
  VideoAttributes video;
  VideoAttributes videoConflicts;
};

struct ChainSource {
  std::string fileName;
  std::vector<SourceCell> cells;
  VideoObject* object = nullptr;  // set by CollectChainSources
};

struct ProgramChain {
  std::vector<std::unique_ptr<ChainSource>> sources;
  int buttonCount = 0;
  int chapterCount = 0;
  int programCount = 0;
  int cellCount = 0;
  int entryBits = 0;
  int stillTime = 0;
  std::vector<Command> preCommands;
  std::vector<Command> postCommands;
  std::shared_ptr<const ColourMap> colourMap;
};

struct ProgramChainList {
  explicit ProgramChainList(DomainKind k);
  DomainKind kind;
  std::vector<std::unique_ptr<ProgramChain>> chains;
  int entryUnion = 0;
  int entryCount = 0;
  std::unique_ptr<VideoObjectSet> titleVobs;  // titles only
};

struct MenuLanguageUnit {
  char language[2] = {0, 0};
  std::unique_ptr<ProgramChainList> chains;
};

struct MenuSet {
  std::vector<MenuLanguageUnit> languages;
  VideoObjectSet vobs;
};

ChainSource& AddChainSource(ProgramChain& chain, const std::string& fileName);
// Start and end in seconds; a negative end means up to the end of the file.
void AddSourceCell(ChainSource& source, double start, double end, int chapterKind, int pause);
void AddPostCommand(ProgramChain& chain, const uint8_t* command);
void AddMenuLanguage(MenuSet& menus, const char* language, std::unique_ptr<ProgramChainList> list);

// Reports every problem of the list, then fails when there was an error.
void ValidateProgramChains(ProgramChainList& list);
void CollectChainSources(ProgramChainList& list, VideoObjectSet& set);
// More titles than a disc holds end the run with an "ERR:".
void CheckTitleCount(int titles);
