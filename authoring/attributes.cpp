/*
 * Turns option words and detected stream properties into small integer codes. A code is an index
 * into a word table and 0 means unset; the first value stored normally stays, and a different
 * later one is refused with a warning. The option parsers and SetFrameRate store codes as they
 * become known. ResolveStreamAttributes comes after them, once the packets are in the set: it
 * fills the gaps, ties audio and subpicture slots to the channels that carry packets, and logs the
 * result. AudioChannelOfStream depends on that matching.
 */
#include "authoring/attributes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "authoring/author_log.h"
#include "authoring/model.h"

namespace {

// The position of a word in these tables is its code, so a word inserted in the middle would shift
// the codes after it. For example "pcm" at index 3 has to agree with kAudioLpcm.
const char* const kMpegVocabularyWords[] = {"", "mpeg1", "mpeg2"};
const char* const kResolutionVocabularyWords[] = {"", "720xfull", "704xfull", "352xfull", "352xhalf"};
const char* const kTvVocabularyWords[] = {"", "ntsc", "pal"};
const char* const kAspectVocabularyWords[] = {"", "4:3", "16:9"};
const char* const kRestrictionVocabularyWords[] = {"", "noletterbox", "nopanscan"};
const char* const kFrameRateVocabularyWords[] = {"", "24000.0/1001.0 (NTSC 3:2 pulldown converted FILM)",
           "24.0 (NATIVE FILM)", "25.0 (PAL/SECAM VIDEO / converted FILM)", "30000.0/1001.0 (NTSC VIDEO)",
           "30.0", "50.0 (PAL FIELD RATE)", "60000.0/1001.0 (NTSC FIELD RATE)", "60.0"};
const char* const kAudioFormatVocabularyWords[] = {"", "ac3", "mp2", "pcm", "dts"};
const char* const kQuantizationVocabularyWords[] = {"", "16bps", "20bps", "24bps", "drc"};
const char* const kSurroundVocabularyWords[] = {"", "surround"};
const char* const kLanguageTypeVocabularyWords[] = {"", "nolang", "lang"};
const char* const kChannelsVocabularyWords[] = {"", "1ch", "2ch", "3ch", "4ch", "5ch", "6ch", "7ch", "8ch"};
const char* const kSamplingRateVocabularyWords[] = {"", "48khz", "96khz"};

// N is deduced from the array and includes the empty word at index 0, so a vocabulary's count
// cannot drift from its table.
template <int N>
constexpr Vocabulary MakeVocabulary(const char* name, const char* const (&words)[N]) {
  return {name, words, N};
}

}  // namespace

const Vocabulary kMpegVocabulary = MakeVocabulary("mpeg format", kMpegVocabularyWords);
const Vocabulary kResolutionVocabulary = MakeVocabulary("resolution", kResolutionVocabularyWords);
const Vocabulary kTvVocabulary = MakeVocabulary("tv format", kTvVocabularyWords);
const Vocabulary kAspectVocabulary = MakeVocabulary("aspect ratio", kAspectVocabularyWords);
const Vocabulary kRestrictionVocabulary = MakeVocabulary("16:9 disallow", kRestrictionVocabularyWords);
const Vocabulary kFrameRateVocabulary = MakeVocabulary("frame rate", kFrameRateVocabularyWords);
const Vocabulary kAudioFormatVocabulary = MakeVocabulary("audio format", kAudioFormatVocabularyWords);
const Vocabulary kQuantizationVocabulary = MakeVocabulary("audio quantization", kQuantizationVocabularyWords);
const Vocabulary kSurroundVocabulary = MakeVocabulary("surround", kSurroundVocabularyWords);
const Vocabulary kLanguageTypeVocabulary = MakeVocabulary("audio language", kLanguageTypeVocabularyWords);
const Vocabulary kChannelsVocabulary = MakeVocabulary("number of channels", kChannelsVocabularyWords);
const Vocabulary kSamplingRateVocabulary = MakeVocabulary("sampling rate", kSamplingRateVocabularyWords);

namespace {

const char* const kMenuEntryNames[] = {"", "", "title", "root", "subtitle", "audio", "angle", "ptt"};

// Row i belongs to frame-rate code i + 1, so the rows must keep the order of
// kFrameRateVocabularyWords.
struct FrameRateRow {
  int ticksPerSecond;
  int framesPerSecond;
};
const FrameRateRow kFrameRates[] = {
    {90090, 24}, {90000, 24}, {90000, 25}, {90090, 30}, {90000, 30}, {90000, 50}, {90090, 60}, {90000, 60},
};

// Starts at 1, so an empty word is never found and 0 can stand for "not in the vocabulary".
int LookUp(const Vocabulary& vocabulary, const char* word) {
  for (int i = 1; i < vocabulary.count; ++i)
    if (std::strcmp(vocabulary.words[i], word) == 0) return i;
  return 0;
}

// One row of the video parser: a kind of word, its vocabulary and its code.
struct VideoWordTable {
  int kind;
  const Vocabulary* vocabulary;
  int VideoAttributes::*code;
};
// The member pointer picks the same field in set.video and in set.videoConflicts, so one row
// serves both the value and its last refused value. For words of any kind the rows are tried in
// this order.
const VideoWordTable kVideoWordTables[] = {
    {kVideoMpeg, &kMpegVocabulary, &VideoAttributes::mpegVersion},
    {kVideoTv, &kTvVocabulary, &VideoAttributes::tvSystem},
    {kVideoAspect, &kAspectVocabulary, &VideoAttributes::aspect},
    {kVideoRestriction, &kRestrictionVocabulary, &VideoAttributes::restriction},
};

struct AudioWordTable {
  int kind;
  bool onlyAny;  // taken only for words of any kind
  const Vocabulary* vocabulary;
  int AudioAttributes::*code;
};
// The language type row is skipped when the caller asks for kAudioLanguage, so in that case only a
// two-letter code is accepted.
const AudioWordTable kAudioWordTables[] = {
    {kAudioFormatWord, false, &kAudioFormatVocabulary, &AudioAttributes::format},
    {kAudioQuantization, false, &kQuantizationVocabulary, &AudioAttributes::quantization},
    {kAudioSurround, false, &kSurroundVocabulary, &AudioAttributes::surround},
    {kAudioAny, true, &kLanguageTypeVocabulary, &AudioAttributes::languageType},
    {kAudioChannels, false, &kChannelsVocabulary, &AudioAttributes::channels},
    {kAudioSamplingRate, false, &kSamplingRateVocabulary, &AudioAttributes::samplingRate},
};

bool KindMatches(int given, int wanted) { return given == 0 || given == wanted; }

// Reduces a free size to one of four codes. "720x480" gives code 1 and "352x288" gives code 4, as
// 288 is below 384. The word must contain an 'x', which ParseVideoOption checks before calling,
// because the search result is used without a test.
int ParseResolution(VideoObjectSet& set, const char* word) {
  char* rest = nullptr;
  const long width = std::strtol(word, &rest, 10);
  const char* afterX = std::strchr(word, 'x') + 1;
  long height;
  // The named heights become 384 or 383, on either side of the limit that separates full from
  // half. Neither divides by 5 or 9, so a named height never decides the TV system below.
  if (std::isdigit(static_cast<unsigned char>(*afterX))) height = std::strtol(afterX, nullptr, 10);
  else height = (std::strcmp(afterX, "full") == 0 || std::strcmp(afterX, "high") == 0) ? 384 : 383;
  int code;
  if (width > 704) code = 1;
  else if (width > 352) code = 2;
  else code = height < 384 ? 4 : 3;
  const int result = SetAttribute(set.video.resolution, code, set.videoConflicts.resolution, kResolutionVocabulary);
  // An unset TV system is inferred from the height: 480 and 240 divide by 5 and mean NTSC, while
  // 576 and 288 do not but divide by 9 and mean PAL. A system that is already set is left alone.
  if (set.video.tvSystem == 0) {
    if (height % 5 == 0) set.video.tvSystem = kTvNtsc;
    else if (height % 9 == 0) set.video.tvSystem = kTvPal;
  }
  return result;
}

// Matching score of a slot against a detected track; -1 when not eligible.
int SlotScore(const AudioAttributes& slot, int format, const AudioAttributes& track) {
  // A slot that already has a stream is not offered again.
  if (slot.streamNumber != 0) return -1;
  if (slot.format != 0 && slot.format != format) return -1;
  int AudioAttributes::*const fields[] = {&AudioAttributes::quantization, &AudioAttributes::surround,
                                          &AudioAttributes::channels, &AudioAttributes::samplingRate};
  // Two unset fields also count as equal. For an ac3 track with only its 6 channels known, a slot
  // set to ac3 and 6ch scores 1 + 4 = 5, while an entirely unset slot scores 3, so the more
  // specific slot wins.
  int score = slot.format == format ? 1 : 0;
  for (auto field : fields) {
    if (slot.*field != 0 && track.*field != 0 && slot.*field != track.*field) return -1;
    if (slot.*field == track.*field) ++score;
  }
  return score;
}

// One object with packets is enough to show that the channel is in use. The pointer still belongs
// to the set.
const VideoObject* FirstObjectWithPackets(const VideoObjectSet& set, int channel) {
  for (auto& object : set.objects)
    if (!object->channels[channel].packets.empty()) return object.get();
  return nullptr;
}

AudioStreamSlot& NewAudioSlot(VideoObjectSet& set) {
  if (static_cast<int>(set.audio.size()) >= kMaxAudioStreams)
    AuthorFatal("ERR:  Too many audio streams (%d allowed)\n", kMaxAudioStreams);
  set.audio.emplace_back();
  return set.audio.back();
}

// Ties one detected stream to a slot. Channels are grouped by format, eight to each, so pcm stream
// 2 is channel 2 * 8 + 1 = 17.
void MatchAudioStream(VideoObjectSet& set, int stream, int format) {
  const int channel = (format - 1) * 8 + (stream - 1);
  const VideoObject* object = FirstObjectWithPackets(set, channel);
  if (!object) return;
  // A slot that already holds this format and stream ends the search, so resolving the same set
  // again adds no duplicate.
  for (auto& slot : set.audio)
    if (slot.attributes.format == format && slot.attributes.streamNumber == stream) return;
  const AudioAttributes& track = object->channels[channel].attributes;
  int best = -1, bestScore = -1;
  for (int i = 0; i < static_cast<int>(set.audio.size()); ++i) {
    // Only a strictly higher score replaces the best, so the earliest slot wins a tie. A score of
    // -1 never beats the starting value, and with no eligible slot a new one is added.
    const int score = SlotScore(set.audio[i].attributes, format, track);
    if (score > bestScore) best = i, bestScore = score;
  }
  AudioStreamSlot& slot = best >= 0 ? set.audio[best] : NewAudioSlot(set);
  slot.attributes.format = format;
  slot.attributes.streamNumber = stream;
  // SlotScore has ruled out slots whose set values contradict the track, so these calls fill in
  // unset codes. A track value of 0 leaves the slot's value as it was.
  SetAttribute(slot.attributes.quantization, track.quantization, slot.conflicts.quantization, kQuantizationVocabulary);
  SetAttribute(slot.attributes.surround, track.surround, slot.conflicts.surround, kSurroundVocabulary);
  SetAttribute(slot.attributes.channels, track.channels, slot.conflicts.channels, kChannelsVocabulary);
  SetAttribute(slot.attributes.samplingRate, track.samplingRate, slot.conflicts.samplingRate, kSamplingRateVocabulary);
}

// Runs after matching and fills only what neither an option nor detection has set. The format must
// be settled first because it selects the other defaults: an unmatched slot without a format
// becomes mp2 with 2 channels and 20bps.
void DefaultAudioSlot(AudioAttributes& a, int index) {
  if (a.format == 0) {
    AuthorLog("WARN: audio stream %d was not autodetected\n", index);
    a.format = kAudioMpeg;
  }
  switch (a.format) {
    case kAudioAc3:
    case kAudioDts:
      SetDefault(a.quantization, 4);
      SetDefault(a.channels, 6);
      break;
    case kAudioMpeg:
      SetDefault(a.quantization, 2);
      SetDefault(a.channels, 2);
      break;
    default:
      SetDefault(a.channels, 2);
      SetDefault(a.quantization, 1);
      break;
  }
  SetDefault(a.samplingRate, 1);
}

// Subpicture channels follow the 32 audio channels, so channel 32 becomes stream number 1. A
// number that is already listed is skipped; otherwise the first slot without a number takes it,
// and a new slot is added only when none is free.
void ListSubpictureStreams(VideoObjectSet& set) {
  for (int channel = 32; channel < kChannelCount; ++channel) {
    if (!FirstObjectWithPackets(set, channel)) continue;
    const int number = channel - 31;
    bool taken = false;
    for (auto& slot : set.subpictures) taken |= slot.attributes.streamNumber == number;
    if (taken) continue;
    SubpictureStreamSlot* free = nullptr;
    for (auto& slot : set.subpictures)
      if (slot.attributes.streamNumber == 0) { free = &slot; break; }
    if (!free) {
      if (static_cast<int>(set.subpictures.size()) >= kMaxSubpictureStreams)
        AuthorFatal("ERR:  Too many subpicture streams (%d allowed)\n", kMaxSubpictureStreams);
      free = &set.subpictures.emplace_back();
    }
    free->attributes.streamNumber = number;
  }
}

void LogSummary(const VideoObjectSet& set, DomainKind kind) {
  const VideoAttributes& v = set.video;
  AuthorLog("INFO: Generating %s with the following video attributes:\n", DomainName(kind));
  AuthorLog("INFO: MPEG version: %s\n", kMpegVocabulary.Word(v.mpegVersion));
  AuthorLog("INFO: TV standard: %s\n", kTvVocabulary.Word(v.tvSystem));
  AuthorLog("INFO: Aspect ratio: %s\n", kAspectVocabulary.Word(v.aspect));
  // Sizes are worked out from the codes, with NTSC heights as the base. PAL scales them by 6/5,
  // turning 480 into 576 and 240 into 288.
  const int width = v.resolution == 1 ? 720 : v.resolution == 2 ? 704 : 352;
  int height = v.resolution == 4 ? 240 : 480;
  if (v.tvSystem == kTvPal) height = height * 6 / 5;
  AuthorLog("INFO: Resolution: %dx%d\n", width, height);
  for (int i = 0; i < static_cast<int>(set.audio.size()); ++i) {
    const AudioAttributes& a = set.audio[i].attributes;
    std::string line = "INFO: Audio ch " + std::to_string(i) + " format: " + kAudioFormatVocabulary.Word(a.format) +
                       "/" + kChannelsVocabulary.Word(a.channels) + ", " + kSamplingRateVocabulary.Word(a.samplingRate) +
                       " " + kQuantizationVocabulary.Word(a.quantization);
    if (a.surround) line += ", surround";
    // The two letters are appended one by one because the language array has no terminating zero.
    if (a.languageType == 2) line += std::string(", '") + a.language[0] + a.language[1] + "'";
    AuthorLog("%s\n", line.c_str());
    if (a.streamNumber == 0) AuthorLog("WARN: Audio ch %d is not used!\n", i);
  }
}

}  // namespace

// The range check covers the table's eight entries, so any other bit gives an empty name instead
// of a read past the end.
const char* MenuEntryName(int bit) { return bit >= 0 && bit < 8 ? kMenuEntryNames[bit] : ""; }

// The conflict argument holds the last refused value. With ntsc stored, a first "pal" is logged
// and remembered, and a repeated "pal" is refused silently, which keeps a value that recurs in the
// stream from flooding the log.
int SetAttribute(int& code, int value, int& conflict, const Vocabulary& vocabulary) {
  if (code == 0 || code == value) {
    code = value;
    return 0;
  }
  if (value != conflict) {
    AuthorLog("WARN: attempt to update %s from %s to %s; skipping\n", vocabulary.name, vocabulary.Word(code),
              vocabulary.Word(value));
    conflict = value;
  }
  return 1;
}

// The added 1 lets a caller tell three cases apart: 0 for an unknown word, 1 for stored or equal,
// and 2 for refused. The option parsers subtract it again.
int SetAttributeByWord(int& code, const char* word, int& conflict, const Vocabulary& vocabulary) {
  const int value = LookUp(vocabulary, word);
  return value == 0 ? 0 : 1 + SetAttribute(code, value, conflict, vocabulary);
}

void SetDefault(int& code, int value) {
  if (code == 0) code = value;
}

// Tries the vocabularies first and stops at the first that knows the word, even if the value is
// refused. "ntsc" of any kind misses the mpeg table, is stored by the TV table with r = 1, and
// returns 0. Sizes come last because they are recognised only by their 'x'. A word that nothing
// accepts is fatal.
int ParseVideoOption(VideoObjectSet& set, int kind, const char* word) {
  for (const VideoWordTable& table : kVideoWordTables) {
    if (!KindMatches(kind, table.kind)) continue;
    const int r = SetAttributeByWord(set.video.*table.code, word, set.videoConflicts.*table.code, *table.vocabulary);
    if (r) return r - 1;
  }
  if (KindMatches(kind, kVideoCaption)) {
    // Caption fields are bits and accumulate, so naming both gives 3 and no conflict arises.
    if (std::strcmp(word, "field1") == 0) return set.video.captionBits |= 1, 0;
    if (std::strcmp(word, "field2") == 0) return set.video.captionBits |= 2, 0;
  }
  if (KindMatches(kind, kVideoResolution) && std::strchr(word, 'x')) return ParseResolution(set, word);
  AuthorFatal("ERR:  Cannot parse video option '%s'\n", word);
}

int ParseAudioOption(AudioAttributes& attributes, AudioAttributes& conflicts, int kind, const char* word) {
  for (const AudioWordTable& table : kAudioWordTables) {
    if (table.onlyAny ? kind != kAudioAny : !KindMatches(kind, table.kind)) continue;
    const int r = SetAttributeByWord(attributes.*table.code, word, conflicts.*table.code, *table.vocabulary);
    if (r) return r - 1;
  }
  // Reached only when no table knows the word; no audio vocabulary has a two-letter entry, so
  // language codes cannot be mistaken for one. "EN" is stored as "en". A later language replaces
  // the earlier one and returns 1.
  if (KindMatches(kind, kAudioLanguage) && std::strlen(word) == 2) {
    const bool stored = attributes.language[0] != 0;
    attributes.languageType = 2;
    for (int i = 0; i < 2; ++i)
      attributes.language[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    return stored ? 1 : 0;
  }
  AuthorFatal("ERR:  Cannot parse audio option '%s'\n", word);
}

// Codes outside 1 to 8 are ignored, which keeps the index into kFrameRates valid. Codes other than
// 3 and 4 are stored too, but draw a warning while no rate is set.
void SetFrameRate(VideoObjectSet& set, int code) {
  if (code < 1 || code > 8) return;
  const char* text = kFrameRateVocabulary.Word(code);
  if (set.video.frameRate == 0 && code != 3 && code != 4) AuthorLog("WARN: not a valid DVD frame rate: %s\n", text);
  SetAttributeByWord(set.video.frameRate, text, set.videoConflicts.frameRate, kFrameRateVocabulary);
}

// The fallback keeps the result at 1 or more, as the two functions below subtract 1 to get a row.
int FrameRateCode(const VideoObjectSet& set) { return set.video.frameRate ? set.video.frameRate : 4; }
int TicksPerSecond(const VideoObjectSet& set) { return kFrameRates[FrameRateCode(set) - 1].ticksPerSecond; }
int TicksPerFrame(const VideoObjectSet& set) {
  const FrameRateRow& row = kFrameRates[FrameRateCode(set) - 1];
  // Code 4 gives 90090 / 30 = 3003 ticks and code 3 gives 90000 / 25 = 3600.
  return row.ticksPerSecond / row.framesPerSecond;
}

// The order matters: the restriction needs the final aspect, audio defaults must wait until
// matching is over, and the summary reads the finished codes.
void ResolveStreamAttributes(VideoObjectSet& set, DomainKind kind) {
  VideoAttributes& v = set.video;
  struct VideoDefault {
    int VideoAttributes::*code;
    int value;
    const char* warning;
  };
  const VideoDefault defaults[] = {
      {&VideoAttributes::mpegVersion, 2, "WARN: video mpeg version was not autodetected\n"},
      {&VideoAttributes::resolution, 1, "WARN: video resolution was not autodetected\n"},
      {&VideoAttributes::tvSystem, kTvNtsc, "WARN: video format was not autodetected\n"},
      {&VideoAttributes::aspect, kAspect4x3, "WARN: aspect ratio was not autodetected\n"},
  };
  for (const VideoDefault& d : defaults) {
    if (v.*d.code != 0) continue;
    AuthorLog("%s", d.warning);
    v.*d.code = d.value;
  }
  // Tested after the defaults, so an aspect that was just defaulted to 4:3 counts as well. This
  // replaces any restriction set by an option word.
  if (v.aspect == kAspect4x3) v.restriction = 3;
  // Walks 8 streams of 4 formats with the format changing fastest, so i = 5 is stream 2, format 2.
  // All formats of stream 1 therefore get their slots before stream 2 does.
  for (int i = 0; i < 32; ++i) MatchAudioStream(set, i / 4 + 1, i % 4 + 1);
  // Defaulting earlier would give open slots a format and channel count that SlotScore could then
  // reject against the real track.
  for (int i = 0; i < static_cast<int>(set.audio.size()); ++i) DefaultAudioSlot(set.audio[i].attributes, i);
  ListSubpictureStreams(set);
  LogSummary(set, kind);
}

// Repeats the channel formula of MatchAudioStream from the slot's own codes, so ac3 stream 1 gives
// 0 and dts stream 8 gives 31. An index outside the list gives -1 as well.
int AudioChannelOfStream(const VideoObjectSet& set, int stream) {
  if (stream < 0 || stream >= static_cast<int>(set.audio.size())) return -1;
  const AudioAttributes& a = set.audio[stream].attributes;
  if (a.streamNumber == 0) return -1;
  return (a.format - 1) * 8 + (a.streamNumber - 1);
}
