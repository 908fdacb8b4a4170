// The program's door: the two questions a packager or a terminal user asks
// (--help, --version) are answered without opening a window; anything else
// given is refused, so a mistyped option never starts a game by surprise.
#include <cstdio>
#include <cstring>

#include "win_main.h"

#ifndef LUMINOSK_VERSION
#define LUMINOSK_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage = "usage: luminosk [--help | --version]";

void PrintHelp() {
  std::printf(
      "%s\n"
      "\n"
      "LUMINOSK, a mirror puzzle: place mirrors so that the ball from every\n"
      "launcher reaches its own numbered target. With no argument the game\n"
      "starts in a window; progress is kept in Savedata.dat in the folder it\n"
      "is started from.\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "Environment:\n"
      "  LUMINOSK_SCALE=n  draw the window n times its size (a whole number)\n"
      "\n"
      "More in the manual page, luminosk(6).\n",
      kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return WinMain();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("luminosk %s\n", LUMINOSK_VERSION);
    return 0;
  }
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}
