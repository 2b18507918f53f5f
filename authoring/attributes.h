// Stream attribute codes of the IFO files, the option words that set them,
// the rule that keeps the first detected value, and the frame-rate tables.
#pragma once

#include <cstdint>

struct VideoObjectSet;
enum DomainKind : int;

// Video attribute codes of a domain; 0 means unset.
struct VideoAttributes {
  int mpegVersion = 0;   // 1 mpeg1, 2 mpeg2
  int resolution = 0;    // 1 720xfull, 2 704xfull, 3 352xfull, 4 352xhalf
  int tvSystem = 0;      // 1 ntsc, 2 pal
  int aspect = 0;        // 1 4:3, 2 16:9
  int restriction = 0;   // 1 noletterbox, 2 nopanscan, 3 for 4:3
  int frameRate = 0;     // 1..8
  int captionBits = 0;   // bit 0 field1, bit 1 field2
};

struct AudioAttributes {
  int format = 0;        // 1 ac3, 2 mp2, 3 pcm, 4 dts
  int quantization = 0;  // 1 16bps, 2 20bps, 3 24bps, 4 drc
  int surround = 0;
  int channels = 0;      // 1..8
  int languageType = 0;  // 1 nolang, 2 lang
  int streamNumber = 0;  // 1-based stream of the input; 0 = not used
  int samplingRate = 0;  // 1 48khz, 2 96khz
  char language[2] = {0, 0};
};

struct SubpictureAttributes {
  int languageType = 0;
  int streamNumber = 0;  // channel + 1
  char language[2] = {0, 0};
};

enum AudioFormat { kAudioAc3 = 1, kAudioMpeg = 2, kAudioLpcm = 3, kAudioDts = 4 };
enum TvSystem { kTvNtsc = 1, kTvPal = 2 };
enum AspectRatio { kAspect4x3 = 1, kAspect16x9 = 2 };

// Kinds of video option words.
enum VideoOptionKind {
  kVideoAny = 0, kVideoMpeg = 1, kVideoTv = 2, kVideoAspect = 3,
  kVideoResolution = 4, kVideoRestriction = 5, kVideoCaption = 7
};
// Kinds of audio option words.
enum AudioOptionKind {
  kAudioAny = 0, kAudioFormatWord = 1, kAudioQuantization = 2, kAudioSurround = 3,
  kAudioLanguage = 4, kAudioChannels = 5, kAudioSamplingRate = 6
};

// A vocabulary: index 0 is the empty word, a code is an index.
struct Vocabulary {
  const char* name;  // as named in warnings
  const char* const* words;
  int count;
  const char* Word(int code) const { return code >= 0 && code < count ? words[code] : ""; }
};

extern const Vocabulary kMpegVocabulary, kResolutionVocabulary, kTvVocabulary, kAspectVocabulary,
    kRestrictionVocabulary, kFrameRateVocabulary, kAudioFormatVocabulary, kQuantizationVocabulary,
    kSurroundVocabulary, kLanguageTypeVocabulary, kChannelsVocabulary, kSamplingRateVocabulary;

// Names of menu-entry bits 2..7 ("title" .. "ptt"); empty for 0 and 1.
const char* MenuEntryName(int bit);

// 0 when the code was unset (now set) or equal; 1 when a different value was
// refused (warned once per distinct refused value).
int SetAttribute(int& code, int value, int& conflict, const Vocabulary& vocabulary);
// 0 when the word is not in the vocabulary, else 1 + SetAttribute.
int SetAttributeByWord(int& code, const char* word, int& conflict, const Vocabulary& vocabulary);
void SetDefault(int& code, int value);

int ParseVideoOption(VideoObjectSet& set, int kind, const char* word);
int ParseAudioOption(AudioAttributes& attributes, AudioAttributes& conflicts, int kind, const char* word);
void SetFrameRate(VideoObjectSet& set, int code);

int FrameRateCode(const VideoObjectSet& set);  // 4 when unset
int TicksPerSecond(const VideoObjectSet& set);
int TicksPerFrame(const VideoObjectSet& set);

void ResolveStreamAttributes(VideoObjectSet& set, DomainKind kind);
// The channel (0..31) an audio stream slot was matched to; -1 when unused.
int AudioChannelOfStream(const VideoObjectSet& set, int stream);
