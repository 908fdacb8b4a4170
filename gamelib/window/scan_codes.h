// The game names keys by PC set-1 scan code (extended keys carry 0x80); SDL
// has its own numbering. This is our table between the two.
#pragma once

#include <SDL2/SDL_scancode.h>

namespace gamelib::window {

// SDL_SCANCODE_UNKNOWN for a code that names no key.
SDL_Scancode SdlScancodeFromSet1(int scanCode);

}  // namespace gamelib::window
