// PlaySound: plays a WAV sound (a file, bytes in memory or one of the
// program's resources) through SDL2's audio. Every sound goes through a
// replaceable hook, so tests hear nothing and record what would be played.
// A new sound stops the one playing; a null sound only stops it.
#pragma once

#include <functional>
#include <string>

#include "platform/sys/win_types.h"

struct ModuleHandle_;
using HMODULE = ModuleHandle_*;

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_MEMORY = 0x0004;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_PURGE = 0x0040;
constexpr DWORD SND_FILENAME = 0x00020000;
constexpr DWORD SND_RESOURCE = 0x00040004;

struct PlaySoundRequest {
  const char* sound = nullptr;  // a path, a resource name, or WAV bytes with SND_MEMORY
  HMODULE module = nullptr;
  DWORD flags = 0;
};

using PlaySoundHook = std::function<BOOL(const PlaySoundRequest&)>;

// TRUE when the sound plays (or, for a null sound, stopped); FALSE when it
// cannot be found, read or played.
BOOL PlaySound(const char* sound, HMODULE module, DWORD flags);
// Replaces the hook; an empty function restores SDL2's playback. Returns the
// previous hook.
PlaySoundHook SetPlaySoundHook(PlaySoundHook hook);
// The playback behind the default hook.
BOOL PlaySoundWithSdl(const PlaySoundRequest& request);
