// The sound half of the window backend (audio.cpp): opened by StartLibrary,
// closed by EndLibrary; LoadSound, PlaySound and PlayMusic live beside it.
#pragma once

namespace gamelib::window {

// Never fails the game: without an audio device it falls back to SDL's dummy
// driver, and without that, sounds load as handles that play nothing.
void OpenAudio();
void CloseAudio();

}  // namespace gamelib::window
