/*
 * Checks the SDL sound player with WAV data built in memory, and the hook that can take its place.
 * Wav makes a well-formed file byte by byte; the first test damages copies of it and passes them
 * as files or as memory, while the second swaps playback for a recorder and then puts the earlier
 * hook back.
 */
#include "platform/media/play_sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Low byte first, as WAV files are little-endian: 8000 is 0x1F40 and is written as 0x40, 0x1F.
void Put16(std::vector<char>& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::vector<char>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A short mono 16-bit PCM WAV of silence.
std::vector<char> Wav(std::uint32_t frames) {
  constexpr std::uint32_t kRate = 8000;
  std::vector<char> out;
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and size, so 36 of the 44 header bytes count:
  // 400 frames give 36 + 800 = 836.
  Put32(out, 36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  tag("data");
  Put32(out, frames * 2);
  out.resize(out.size() + frames * 2, 0);
  return out;
}

class PlaySoundFiles : public ::testing::Test {
 protected:
  // The last argument, 0, keeps a driver that is already set in the environment.
  void SetUp() override {
    // No sound card in CI: SDL's dummy output plays silently.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
  void TearDown() override { PlaySound(nullptr, nullptr, 0); }
  std::string Write(const char* name, const std::vector<char>& bytes) {
    const fs::path file = folder / name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  // folder refers to the path that scratch hands out, so scratch has to be declared first.
  const TempFolder scratch;
  const fs::path& folder = scratch.path();
};

}  // namespace

TEST_F(PlaySoundFiles, PlaysGoodSoundsAndRefusesMissingAndDamagedOnes) {
  std::vector<char> truncated = Wav(400);
  // 30 bytes end inside the format chunk: 12 for the RIFF header, 8 for the chunk header and 10 of
  // its 16 data bytes.
  truncated.resize(30);
  std::vector<char> notWav = Wav(400);
  notWav[0] = 'X';
  const std::string good = Write("good.wav", Wav(400));
  const std::string cut = Write("cut.wav", truncated);
  const std::string other = Write("other.wav", notWav);
  const std::vector<char> inMemory = Wav(400);
  struct Case {
    const char* what;
    const char* sound;
    DWORD flags;
    BOOL expected;
  };
  const Case cases[] = {
      {"a good file", good.c_str(), SND_FILENAME | SND_ASYNC, TRUE},
      {"a missing file", "/nonexistent/sound.wav", SND_FILENAME | SND_ASYNC, FALSE},
      {"a truncated file", cut.c_str(), SND_FILENAME | SND_ASYNC, FALSE},
      {"a file that is no WAV", other.c_str(), SND_FILENAME | SND_ASYNC, FALSE},
      {"good bytes in memory", inMemory.data(), SND_MEMORY | SND_ASYNC, TRUE},
      {"bytes that are no WAV", notWav.data(), SND_MEMORY | SND_ASYNC, FALSE},
      {"a missing resource", "no-such-sound", SND_RESOURCE | SND_ASYNC, FALSE},
      {"no sound: stop", nullptr, 0, TRUE},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaySoundWithSdl({c.sound, nullptr, c.flags}), c.expected) << c.what;
}

TEST(PlaySoundHook, ReplacesPlaybackUntilRestored) {
  std::vector<std::string> heard;
  PlaySoundHook previous = SetPlaySoundHook([&](const PlaySoundRequest& r) {
    heard.emplace_back(r.sound);
    return TRUE;
  });
  // The file does not exist, so TRUE can only come from the hook, and FALSE after the restore
  // shows that the hook is gone.
  EXPECT_TRUE(PlaySound("/nonexistent/click.wav", nullptr, SND_FILENAME | SND_ASYNC));
  SetPlaySoundHook(previous);
  EXPECT_FALSE(PlaySound("/nonexistent/click.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_EQ(heard, std::vector<std::string>{"/nonexistent/click.wav"});
}
