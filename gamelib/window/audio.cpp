#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"
#include "gamelib/window/audio.h"

namespace gamelib {
namespace {

struct Sound {
  Mix_Chunk* chunk = nullptr;  // nullptr while silent: the handle plays nothing
};

struct Audio {
  bool open = false;
  int channels = 0;
  std::vector<Sound> sounds;
  Mix_Music* music = nullptr;
};

// Never destroyed: a game that stops at once without ending the library
// (a save that cannot be written) leaves its sounds loaded, and the table
// that holds them must outlive the static destructors, or the leak check at
// exit finds every loaded sound cut loose.
Audio& audio = *new Audio;

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card ALSA explains its failure in eight lines
// on standard error, at every start, before we fall back to the dummy
// driver. SDL loads libasound itself; loading it first lets us hand it a
// handler that says nothing. Without libasound there is nothing to quiet.
void QuietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler != nullptr) setHandler(IgnoreAlsaMessage);
  // Kept loaded: SDL opens the same library and shares the handler.
}

bool TryOpen(const char* driver) {
  if (driver != nullptr) {
    // An override, because a set SDL_AUDIODRIVER would otherwise win over it.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

void FreeMusic() {
  if (audio.music == nullptr) return;
  Mix_HaltMusic();
  Mix_FreeMusic(audio.music);
  audio.music = nullptr;
}

}  // namespace

namespace window {

void OpenAudio() {
  CloseAudio();
  QuietAlsa();
  // The dummy driver plays to nowhere at the pace of a real device, so music
  // and effects keep their timing on a machine without sound.
  audio.open = TryOpen(nullptr) || TryOpen("dummy");
  if (audio.open) Mix_Init(MIX_INIT_MP3);
}

void CloseAudio() {
  if (audio.open) {
    Mix_HaltChannel(-1);
    FreeMusic();
    for (Sound& sound : audio.sounds) {
      if (sound.chunk != nullptr) Mix_FreeChunk(sound.chunk);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  audio = Audio{};
}

}  // namespace window

int LoadSound(const char* path, int buffers) {
  const std::string file = common::ResolveAssetPath(path != nullptr ? path : "");
  if (file.empty()) return kError;
  Sound sound;
  if (audio.open) {
    // Decoded whole at load: an effect starts at once, with no disk or
    // decoder in the way.
    sound.chunk = Mix_LoadWAV(file.c_str());
    if (sound.chunk == nullptr) return kError;
  }
  const int handle = static_cast<int>(audio.sounds.size());
  audio.sounds.push_back(sound);
  if (audio.open) {
    // Channels of its own, one per playback buffer, so a quick repeat of
    // one sound never cuts off another sound.
    const int first = audio.channels;
    audio.channels += std::clamp(buffers, 1, 8);
    Mix_AllocateChannels(audio.channels);
    Mix_GroupChannels(first, audio.channels - 1, handle);
  }
  return handle;
}

int PlaySound(int handle) {
  if (handle < 0 || handle >= static_cast<int>(audio.sounds.size())) return kError;
  Mix_Chunk* chunk = audio.sounds[handle].chunk;
  if (chunk == nullptr) return 0;
  int channel = Mix_GroupAvailable(handle);
  if (channel < 0) channel = Mix_GroupOldest(handle);  // all busy: restart the oldest
  if (channel < 0) return kError;
  return Mix_PlayChannel(channel, chunk, 0) < 0 ? kError : 0;
}

int PlayMusic(const char* path, bool loop) {
  const std::string file = common::ResolveAssetPath(path != nullptr ? path : "");
  if (file.empty()) return kError;
  if (!audio.open) return 0;
  FreeMusic();
  // Streamed from the file: a tune of a minute would be ten megabytes decoded.
  audio.music = Mix_LoadMUS(file.c_str());
  if (audio.music == nullptr) return kError;
  return Mix_PlayMusic(audio.music, loop ? -1 : 1) == 0 ? 0 : kError;
}

}  // namespace gamelib
