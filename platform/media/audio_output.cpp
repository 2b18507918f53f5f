/*
 * Plays sound by pushing samples into SDL's queue, with device_ as the open state: at 0 the other
 * calls do nothing.
 */
#include "platform/media/audio_output.h"

#include <SDL.h>

namespace media {

AudioOutput::~AudioOutput() { Close(); }

bool AudioOutput::Open(int sampleRate, int channels) {
  // Reopening must first give back the old device and its hold on the audio subsystem.
  Close();
  // The program's own window layer handles the signals and quitting.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = sampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = static_cast<Uint8>(channels);
  wanted.samples = 1024;
  // SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) {
    // SDL counts subsystem starts, so the one above is undone here; Close would return early with
    // device_ at 0.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  channels_ = channels;
  return true;
}

void AudioOutput::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

// Here `frames` counts samples per channel: 1024 stereo frames are 8192 bytes.
void AudioOutput::Queue(const float* samples, int frames) {
  if (device_ && frames > 0)
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * channels_ * sizeof(float)));
}

void AudioOutput::SetPaused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioOutput::Clear() {
  if (device_) SDL_ClearQueuedAudio(device_);
}

}  // namespace media
