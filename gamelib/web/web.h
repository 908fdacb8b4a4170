// Inside the web backend: the cooked assets (cooked.cpp) as web.cpp uses them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gamelib::web {

// The page composes its frames with red and blue trading places, so the back
// buffer's bytes are the canvas's R, G, B, A and go to it without a pass of
// conversion. The compositor treats red and blue alike (the same byte-wise
// arithmetic), so every pixel is the desktop's with the two swapped.
constexpr std::uint32_t CanvasOrder(std::uint32_t pixel) {
  return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
}

// The game's asset path as the cooked tables key it: parts joined by '/',
// lower case; "" for a path that would leave the asset folder.
std::string PathKey(std::string_view path);
// Reads the cooked assets from the page, once; false when they are missing or damaged.
bool OpenCooked();
// A handle, or kError for a picture that is missing or that the desktop could not load.
int LoadCookedImage(const char* gamePath);
// The site's path of a sound file, or nullptr.
const std::string* FindSoundFile(const char* gamePath);

}  // namespace gamelib::web
