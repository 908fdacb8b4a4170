// What the game asks of X directly: where the pointer is relative to the
// window, also outside it, the desktop's resources, and why no window could
// be opened.
#pragma once

#include <SDL2/SDL_video.h>

#include <string>

namespace gamelib::window {

// The pointer in window pixels, signed and unclamped. False where the video
// driver cannot tell (no X11 window); then the caller has SDL's view only.
bool QueryPointer(SDL_Window* window, int* x, int* y);

// The X resource manager string of the display (what xrdb loaded, Xft.dpi
// among it); "" without one or without an X display.
std::string XResources();

// Why SDL found no display, in words for the player: DISPLAY unset, the X
// server at DISPLAY not answering, or answering but refused by SDL.
std::string DescribeMissingDisplay();

}  // namespace gamelib::window
