// Where the pointer is relative to the window, also outside it.
#pragma once

#include <SDL2/SDL_video.h>

namespace gamelib::window {

// The pointer in window pixels, signed and unclamped. False where the video
// driver cannot tell (no X11 window); then the caller has SDL's view only.
bool QueryPointer(SDL_Window* window, int* x, int* y);

}  // namespace gamelib::window
