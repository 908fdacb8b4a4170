// Our window presenting an unchanging frame at 60 Hz, as the game does while
// the player looks at a still screen: handle messages, present, nothing
// drawn. Compared with floor.cpp by run.sh.
//   window_steady_bench SECONDS
#include <cstdlib>

#include "bench/window/cpu_meter.h"
#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  gamelib::SetWindowTitle("steady");
  gamelib::SetWindowIcon(102);
  if (gamelib::StartLibrary() != 0) return 1;
  // A picture with something in every row, drawn once.
  std::uint32_t* pixels = gamelib::common::BackBuffer();
  for (int i = 0; i < gamelib::kScreenWidth * gamelib::kScreenHeight; ++i) pixels[i] = 0x102030u + (i % 640) * 0x10101u / 4;
  for (int i = 0; i < 60; ++i) {  // settle first: window mapped, caches warm
    if (gamelib::HandleMessages() != 0 || gamelib::PresentFrame() != 0) return 1;
  }
  CpuMeter meter;
  meter.Start();
  const long frames = static_cast<long>(seconds * 60);
  for (long i = 0; i < frames; ++i) {
    if (gamelib::HandleMessages() != 0 || gamelib::PresentFrame() != 0) return 1;
  }
  meter.Print("ours", frames);
  gamelib::EndLibrary();
  return 0;
}
