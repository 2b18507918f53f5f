/*
 * Checks how attribute words are parsed, how frame rates turn into clock ticks, and how a video
 * object set gets its missing attributes filled in. The parsers return 0 for a value taken or
 * repeated, 1 for one that conflicts with an earlier value, and throw on a word they cannot parse.
 * Resolution then works from the channels that hold packets and builds the audio and subpicture
 * lists. Warnings and errors go to stderr, so the tests capture it around the calls whose messages
 * matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "authoring/attributes.h"
#include "authoring/model.h"

namespace {

// Ends the capture as well as returning its text, so each call needs its own CaptureStderr before
// it.
std::string Captured() { return ::testing::internal::GetCapturedStderr(); }
// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The second 16:9 is refused like the first but adds no further warning, which is why the count
// must be exactly 1. Repeating 4:3 is no conflict and returns 0, also when the kind is left open
// with kVideoAny.
TEST(Attributes, FirstValueWinsAndEachRefusalIsReportedOnce) {
  VideoObjectSet set;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseVideoOption(set, kVideoAspect, "4:3"), 0);
  EXPECT_EQ(ParseVideoOption(set, kVideoAspect, "16:9"), 1);
  EXPECT_EQ(ParseVideoOption(set, kVideoAspect, "16:9"), 1);
  EXPECT_EQ(ParseVideoOption(set, kVideoAny, "4:3"), 0);
  const std::string log = Captured();
  EXPECT_EQ(set.video.aspect, kAspect4x3);
  EXPECT_EQ(Count(log, "WARN: attempt to update aspect ratio from 4:3 to 16:9; skipping"), 1u) << log;
}

// A height of 576 or 288 settles PAL, 480 or 240 NTSC. The "full" words name no height, so the TV
// system stays 0.
TEST(Attributes, ResolutionWordsSetTheCodeAndTheTvSystem) {
  struct Case {
    const char* word;
    int resolution, tv;
  };
  const Case cases[] = {{"720x576", 1, kTvPal}, {"352x240", 4, kTvNtsc}, {"704x480", 2, kTvNtsc},
                        {"352x288", 4, kTvPal}, {"352xfull", 3, 0},      {"720xfull", 1, 0}};
  for (const Case& c : cases) {
    // A new set for each word, since a value from the previous one would win.
    VideoObjectSet set;
    EXPECT_EQ(ParseVideoOption(set, kVideoResolution, c.word), 0);
    EXPECT_EQ(set.video.resolution, c.resolution) << c.word;
    EXPECT_EQ(set.video.tvSystem, c.tv) << c.word;
  }
  VideoObjectSet set;
  ::testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(ParseVideoOption(set, kVideoAny, "purple"));
  EXPECT_NE(Captured().find("ERR:  Cannot parse video option 'purple'"), std::string::npos);
}

TEST(Attributes, AudioWordsAndLanguage) {
  AudioAttributes a, conflicts;
  // With kAudioAny each word finds its own attribute, so the order of the words does not matter
  // here. "EN" fits none of the technical words and is taken as a language, stored in lower case.
  for (const char* word : {"ac3", "drc", "6ch", "48khz", "surround", "EN"}) ParseAudioOption(a, conflicts, kAudioAny, word);
  EXPECT_EQ(a.format, kAudioAc3);
  EXPECT_EQ(a.quantization, 4);
  EXPECT_EQ(a.channels, 6);
  EXPECT_EQ(a.samplingRate, 1);
  EXPECT_EQ(a.surround, 1);
  EXPECT_EQ(a.languageType, 2);
  // The explicit length reads just the two letters and does not rely on a terminator after them.
  EXPECT_EQ(std::string(a.language, 2), "en");
  EXPECT_EQ(ParseAudioOption(a, conflicts, kAudioLanguage, "de"), 1);
  ::testing::internal::CaptureStderr();
  // "ac3" was accepted above as a format; with the kind fixed to channels the same word is an
  // error.
  EXPECT_ANY_THROW(ParseAudioOption(a, conflicts, kAudioChannels, "ac3"));
  EXPECT_NE(Captured().find("ERR:  Cannot parse audio option 'ac3'"), std::string::npos);
}

// Ticks are those of the 90 kHz clock. Rates with the 1.001 factor count 90,090 ticks to a nominal
// second, and a fraction of a tick is dropped: code 1 gives 90,090 / 24 = 3,753.75, hence 3,753,
// and code 7 gives 90,090 / 60 = 1,501.5, hence 1,501.
TEST(Attributes, FrameRatesAndTheirArithmetic) {
  VideoObjectSet set;
  EXPECT_EQ(TicksPerSecond(set), 90090);  // unset counts as NTSC video
  EXPECT_EQ(TicksPerFrame(set), 3003);
  ::testing::internal::CaptureStderr();
  // Code 5 is a known rate that DVD does not allow: it draws the warning but is stored all the
  // same, and code 9 leaves it in place.
  SetFrameRate(set, 5);
  SetFrameRate(set, 9);  // not a frame-rate code: ignored
  EXPECT_NE(Captured().find("WARN: not a valid DVD frame rate: 30.0"), std::string::npos);
  EXPECT_EQ(set.video.frameRate, 5);
  const int expected[][2] = {{90090, 3753}, {90000, 3750}, {90000, 3600}, {90090, 3003},
                             {90000, 3000}, {90000, 1800}, {90090, 1501}, {90000, 1500}};
  for (int code = 1; code <= 8; ++code) {
    VideoObjectSet s;
    s.video.frameRate = code;
    EXPECT_EQ(TicksPerSecond(s), expected[code - 1][0]);
    EXPECT_EQ(TicksPerFrame(s), expected[code - 1][1]);
  }
}

// One packet is enough for a channel to count as present.
void AddPackets(VideoObject& object, int channel) { object.channels[channel].packets.push_back({0, 2880, 1}); }

// Channels 0, 16 and 33 become an AC-3 stream, an LPCM stream and a subpicture. Stream numbers
// start at 1 within each kind and follow the channel, not the count: 33 gives number 2 although it
// is the only subpicture.
TEST(Attributes, ResolveFillsDefaultsAndMatchesAudioStreams) {
  VideoObjectSet set;
  set.objects.push_back(std::make_unique<VideoObject>());
  VideoObject& object = *set.objects[0];
  AddPackets(object, 0);
  object.channels[0].attributes.channels = 6;
  object.channels[0].attributes.samplingRate = 1;
  AddPackets(object, 16);
  AddPackets(object, 33);
  ::testing::internal::CaptureStderr();
  ResolveStreamAttributes(set, kDomainTitles);
  const std::string log = Captured();
  for (const char* warning : {"WARN: video mpeg version was not autodetected", "WARN: video resolution was not autodetected",
                              "WARN: video format was not autodetected", "WARN: aspect ratio was not autodetected"})
    EXPECT_NE(log.find(warning), std::string::npos) << warning;
  EXPECT_EQ(set.video.mpegVersion, 2);
  EXPECT_EQ(set.video.resolution, 1);
  EXPECT_EQ(set.video.tvSystem, kTvNtsc);
  EXPECT_EQ(set.video.restriction, 3);
  // The size has to be asserted, because the lines below index the list.
  ASSERT_EQ(set.audio.size(), 2u);
  EXPECT_EQ(set.audio[0].attributes.format, kAudioAc3);
  EXPECT_EQ(set.audio[0].attributes.streamNumber, 1);
  EXPECT_EQ(set.audio[0].attributes.channels, 6);
  EXPECT_EQ(set.audio[0].attributes.quantization, 4);
  EXPECT_EQ(set.audio[1].attributes.format, kAudioLpcm);
  EXPECT_EQ(set.audio[1].attributes.streamNumber, 1);
  EXPECT_EQ(set.audio[1].attributes.channels, 2);
  // The way back from a stream's position in the list, counted from 0, to its channel.
  EXPECT_EQ(AudioChannelOfStream(set, 1), 16);
  ASSERT_EQ(set.subpictures.size(), 1u);
  EXPECT_EQ(set.subpictures[0].attributes.streamNumber, 2);
  EXPECT_NE(log.find("INFO: Resolution: 720x480"), std::string::npos);
  EXPECT_NE(log.find("INFO: Audio ch 0 format: ac3/6ch, 48khz drc"), std::string::npos) << log;
}

TEST(Attributes, MoreThanEightAudioStreamsIsAnError) {
  VideoObjectSet set;
  set.objects.push_back(std::make_unique<VideoObject>());
  // Channels 0 to 8 make nine streams, one more than allowed.
  for (int c = 0; c < 9; ++c) AddPackets(*set.objects[0], c);
  ::testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(ResolveStreamAttributes(set, kDomainTitles));
  EXPECT_NE(Captured().find("ERR:  Too many audio streams (8 allowed)"), std::string::npos);
}

}  // namespace
