// The least a program can do to show a 640 x 480 picture at 60 Hz with SDL2:
// upload, copy, present, paced by the same frame clock as ours. The floor
// our window's CPU share is measured against (run.sh).
//   window_floor_bench SECONDS
// With LUMINOSK_SCALE=n (a whole number) the window is 640n x 480n and the
// picture is enlarged as ours is, so that a scaled game has its own floor.
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/window/cpu_meter.h"
#include "gamelib/window/frame_clock.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  const char* scaleSetting = std::getenv("LUMINOSK_SCALE");
  const int scale = scaleSetting != nullptr && std::atoi(scaleSetting) > 1 ? std::atoi(scaleSetting) : 1;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Window* window =
      SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (renderer != nullptr) {
    SDL_RenderSetLogicalSize(renderer, 640, 480);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  }
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480) : nullptr;
  if (texture == nullptr) return 1;
  std::vector<std::uint32_t> pixels(640 * 480);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x102030u + static_cast<std::uint32_t>(i % 640) * 0x10101u / 4;

  const std::uint64_t ticksPerSecond = SDL_GetPerformanceFrequency();
  gamelib::window::FrameClock clock(ticksPerSecond);
  SDL_DisplayMode mode{};
  clock.SetRefreshRate(SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0);
  const auto frame = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 640 * 4);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    const std::uint64_t wait = clock.WaitAfterPresent(SDL_GetPerformanceCounter());
    if (wait > 0) gamelib::window::SleepTicks(wait, ticksPerSecond);
  };
  for (int i = 0; i < 60; ++i) frame();
  CpuMeter meter;
  meter.Start();
  const long frames = static_cast<long>(seconds * 60);
  for (long i = 0; i < frames; ++i) frame();
  meter.Print("floor", frames);
  SDL_Quit();
  return 0;
}
