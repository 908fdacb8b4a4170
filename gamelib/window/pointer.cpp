// Kept apart from window.cpp: Xlib's names (Window, None, Status) would
// collide with ours there.
#include "gamelib/window/pointer.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace gamelib::window {

bool QueryPointer(SDL_Window* window, int* x, int* y) {
  // SDL_GetGlobalMouseState answers from a cache that XInput2 refreshes on
  // raw motion only; a pointer moved by warping or by XTest (xdotool) leaves
  // it stale. Asking the server costs one round trip a frame.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Window root = 0;
  ::Window child = 0;
  int rootX = 0;
  int rootY = 0;
  unsigned int mask = 0;
  // False when the pointer is on another screen of the display: nothing to
  // measure against then.
  return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, x, y, &mask) !=
         False;
}

std::string XResources() {
  // A connection of our own, for a moment: the window's size depends on
  // the answer, so it is asked before there is a window.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  const char* resources = XResourceManagerString(display);
  std::string copy = resources != nullptr ? resources : "";
  XCloseDisplay(display);
  return copy;
}

std::string DescribeMissingDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "no display (DISPLAY is not set)";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::string("no display (cannot connect to X server ") + name + ")";
  XCloseDisplay(display);
  return std::string("no display (X server ") + name + " answers, but SDL could not use it)";
}

}  // namespace gamelib::window
