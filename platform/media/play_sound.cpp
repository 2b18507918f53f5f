/*
 * Plays one WAV sound at a time through an SDL audio queue, or passes the request to a replacement
 * hook when one is set. The sound comes from memory, a resource file or a named file and is loaded
 * whole before the device opens. The global device id ties the calls together: nonzero means that
 * a device and one SDL audio subsystem reference are held, and StopSound gives up both.
 */
#include "platform/media/play_sound.h"

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/gdi/resources.h"

namespace {

PlaySoundHook& Hook() {
  static PlaySoundHook hook;
  return hook;
}

// The one device of the sound playing now.
SDL_AudioDeviceID g_device = 0;

void StopSound() {
  if (g_device == 0) return;
  SDL_CloseAudioDevice(g_device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_device = 0;
}

bool Playing() { return g_device != 0 && SDL_GetQueuedAudioSize(g_device) > 0; }

// A WAV file has its total length after the "RIFF" tag: the bytes in memory
// are never read past it.
std::optional<std::size_t> WavLength(const char* bytes) {
  constexpr std::size_t kRiffHeader = 8;
  if (std::memcmp(bytes, "RIFF", 4) != 0) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  const std::size_t body = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<std::size_t>(b[7]) << 24);
  // The stored length leaves out the tag and itself: a stored 36 means 44 bytes in all.
  return body + kRiffHeader;
}

SDL_RWops* OpenSound(const PlaySoundRequest& request) {
  // In the Windows API SND_RESOURCE includes the SND_MEMORY bit, so a resource request would pass
  // the memory test alone and has to be excluded.
  if ((request.flags & SND_MEMORY) == SND_MEMORY && (request.flags & SND_RESOURCE) != SND_RESOURCE) {
    std::optional<std::size_t> length = WavLength(request.sound);
    return length ? SDL_RWFromConstMem(request.sound, static_cast<int>(*length)) : nullptr;
  }
  std::filesystem::path file = request.sound;
  if ((request.flags & SND_RESOURCE) == SND_RESOURCE) {
    std::optional<std::filesystem::path> found = FindResourceFile(std::string(request.sound) + ".wav");
    if (!found) return nullptr;
    file = *found;
  }
  return SDL_RWFromFile(file.c_str(), "rb");
}

}  // namespace

BOOL PlaySoundWithSdl(const PlaySoundRequest& request) {
  if (!request.sound || (request.flags & SND_PURGE)) {
    StopSound();
    return TRUE;
  }
  if ((request.flags & SND_NOSTOP) && Playing()) return FALSE;
  SDL_RWops* stream = OpenSound(request);
  if (!stream) return FALSE;
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(stream, 1, &spec, &samples, &length)) return FALSE;
  // The old sound stops once the new one has loaded, so a missing or unreadable file does not
  // interrupt it.
  StopSound();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SDL_FreeWAV(samples);
    return FALSE;
  }
  g_device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  if (g_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_FreeWAV(samples);
    return FALSE;
  }
  SDL_QueueAudio(g_device, samples, length);
  // SDL_QueueAudio has copied the samples, so they can go before playing starts.
  SDL_FreeWAV(samples);
  SDL_PauseAudioDevice(g_device, 0);
  // A synchronous call waits until the queue is empty; the device stays open until the next
  // StopSound.
  if (!(request.flags & SND_ASYNC)) {
    while (Playing()) SDL_Delay(10);
  }
  return TRUE;
}

BOOL PlaySound(const char* sound, HMODULE module, DWORD flags) {
  const PlaySoundRequest request{sound, module, flags};
  return Hook() ? Hook()(request) : PlaySoundWithSdl(request);
}

// Returns the previous hook so that the caller can put it back; an empty hook restores playing
// through SDL.
PlaySoundHook SetPlaySoundHook(PlaySoundHook hook) {
  PlaySoundHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}
