// Starts a program and watches the X display until its 640 x 480 window
// shows a picture: the time from starting it to its window being mapped, and
// to the first pixel that is not black. The same watch serves the game and
// the floor program, so the two times compare; the display's root must be
// black (Xvfb -br). Prints one line, then stays until the program ends and
// exits with its status, so whoever started it can measure and end it.
//   game_first_picture PROGRAM [ARGS...]
// Output: "pid <pid> mapped_ms <ms> picture_ms <ms>" (-1: not within 10 s).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kGiveUpMs = 10'000;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A viewable top-level window of the game's size, or None.
Window FindWindow(Display* display) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = None;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        attributes.width == kWidth && attributes.height == kHeight) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool ShowsPicture(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool lit = false;
  for (int y = 0; y < kHeight && !lit; y += 2) {
    for (int x = 0; x < kWidth && !lit; x += 2) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  }
  XDestroyImage(image);
  return lit;
}

// A window can vanish between finding and reading it; that is not fatal here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: game_first_picture PROGRAM [ARGS...]\n");
    return 2;
  }
  // Connected before the clock starts, so the watch's own set-up is not timed.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "game_first_picture: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);

  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("game_first_picture: exec");
    _exit(127);
  }
  if (child < 0) return 2;

  double mapped = -1;
  double picture = -1;
  while (picture < 0 && NowMs() - start < kGiveUpMs) {
    const Window window = FindWindow(display);
    if (window != None) {
      if (mapped < 0) mapped = NowMs() - start;
      if (ShowsPicture(display, window)) picture = NowMs() - start;
    }
    if (picture < 0) usleep(500);
  }
  std::printf("pid %d mapped_ms %.1f picture_ms %.1f\n", static_cast<int>(child), mapped, picture);
  std::fflush(stdout);
  XCloseDisplay(display);

  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
