/*
 * Checks what media::RenderFileResult makes of files whose streams can all, partly or not at all
 * be decoded, and of files that are cut short or no media. Undecodable streams are made by
 * stamping unknown codec tags on otherwise normal ones.
 */
#include "platform/media/playability.h"

#include <gtest/gtest.h>

#include "tests/platform/media/media_files.h"

using testmedia::AudioCodec;
using testmedia::MediaSpec;
using testmedia::VideoCodec;

namespace {

constexpr std::uint32_t kUnknownFourCC = MakeFourCC('Q', 'Z', 'Q', 'Z');
constexpr std::uint32_t kUnknownWaveTag = 0x7A7A;

// Tag 0 leaves the stream playable; the unknown tags above turn it into one that no decoder is
// found for.
MediaSpec Spec(VideoCodec video, AudioCodec audio, std::uint32_t videoTag = 0, std::uint32_t audioTag = 0) {
  MediaSpec spec;
  spec.video = video;
  spec.audio = audio;
  spec.durationSeconds = 0.5;
  spec.width = 64;
  spec.height = 48;
  spec.videoCodecTag = videoTag;
  spec.audioCodecTag = audioTag;
  return spec;
}

}  // namespace

// One playable stream is enough for a success code, which then names the kind left out; with none
// playable the result is an error. A kind the file never had does not count as left out, so video
// alone gives S_OK.
TEST(Playability, EveryAudioAndVideoStreamNeedsADecoder) {
  const struct {
    const char* name;
    MediaSpec spec;
    HRESULT expected;
  } cases[] = {
      {"av.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2), S_OK},
      {"video.wmv", Spec(VideoCodec::WMV1, AudioCodec::None), S_OK},
      {"audio.wma", Spec(VideoCodec::None, AudioCodec::WMA1), S_OK},
      {"novideo.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, kUnknownFourCC), VFW_S_VIDEO_NOT_RENDERED},
      {"noaudio.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 0, kUnknownWaveTag), VFW_S_AUDIO_NOT_RENDERED},
      {"nothing.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, kUnknownFourCC, kUnknownWaveTag),
       VFW_E_CANNOT_RENDER},
      {"onlyunknown.wmv", Spec(VideoCodec::WMV2, AudioCodec::None, kUnknownFourCC), VFW_E_CANNOT_RENDER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(media::RenderFileResult(mediatest::Media(c.name, c.spec)), c.expected);
  }
}

TEST(Playability, FilesThatCannotBeOpenedAreNotPlayable) {
  const std::string media = mediatest::ReadFile(mediatest::Media("whole.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2)));
  for (const auto& path : {mediatest::WriteFile("text.wmv", "just some words\n"),
                           mediatest::WriteFile("cut.wmv", media.substr(0, 300)),
                           mediatest::Folder() / "missing.wmv"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(FAILED(media::RenderFileResult(path)));
  }
}

// The header is whole and names decoders for both streams, but the file ends
// inside its first picture.
TEST(Playability, AFileCutInsideItsFirstPacketCannotBeRendered) {
  MediaSpec spec = Spec(VideoCodec::WMV2, AudioCodec::WMA2);
  // Large enough that the first picture does not fit in the 3000 bytes kept below.
  spec.width = 640;
  spec.height = 480;
  const std::string media = mediatest::ReadFile(mediatest::Media("large.wmv", spec));
  EXPECT_EQ(media::RenderFileResult(mediatest::WriteFile("first-packet-cut.wmv", media.substr(0, 3000))),
            VFW_E_CANNOT_RENDER);
  // A file that loses only its second half still renders, so the result does not depend on the
  // file being complete.
  EXPECT_EQ(media::RenderFileResult(mediatest::WriteFile("half.wmv", media.substr(0, media.size() / 2))), S_OK);
}
