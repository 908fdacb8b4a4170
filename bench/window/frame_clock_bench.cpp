// The pace of our presents in a real window: 600 presents, their mean
// interval against the display's period (60 Hz when unknown, never faster),
// then a stall of half a second and the intervals right after it, which
// must not be short (no burst of catch-up frames). Run by run.sh under Xvfb.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gamelib/gamelib.h"

namespace {

// Presents `count` frames and gives the interval before each, in ms, counted
// from the last present of the call before.
std::vector<double> Present(int count) {
  static Uint64 last = SDL_GetPerformanceCounter();
  std::vector<double> intervals;
  const double ticksPerMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  for (int i = 0; i < count; ++i) {
    if (gamelib::HandleMessages() != 0 || gamelib::ClearDrawTarget() != 0) break;
    gamelib::DrawFormattedText(20, 20, gamelib::MakeColor(255, 255, 255), "frame %d", i);
    if (gamelib::PresentFrame() != 0) break;
    const Uint64 now = SDL_GetPerformanceCounter();
    intervals.push_back(static_cast<double>(now - last) / ticksPerMs);
    last = now;
  }
  return intervals;
}

}  // namespace

int main() {
  gamelib::SetWindowTitle("frame clock");
  if (gamelib::StartLibrary() != 0) return 1;
  SDL_Window* window = SDL_GetWindowFromID(1);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(SDL_GetRenderer(window), &info);
  SDL_DisplayMode mode{};
  SDL_GetCurrentDisplayMode(0, &mode);
  const int hz = (mode.refresh_rate <= 0 || mode.refresh_rate > 60) ? 60 : mode.refresh_rate;
  const double period = 1000.0 / hz;
  std::printf("video driver %s, renderer %s, display mode says %d Hz: period %.3f ms\n",
              SDL_GetCurrentVideoDriver(), info.name, mode.refresh_rate, period);

  Present(30);  // settle
  const std::vector<double> run = Present(600);
  double sum = 0;
  for (const double v : run) sum += v;
  const double mean = sum / static_cast<double>(run.size());
  double variance = 0;
  for (const double v : run) variance += (v - mean) * (v - mean);
  const double off = 100.0 * (mean - period) / period;
  std::printf("600 presents: mean %.3f ms (%+.2f %% off the period), sd %.3f ms, min %.3f, max %.3f ms -> %s\n", mean,
              off, std::sqrt(variance / static_cast<double>(run.size())), *std::min_element(run.begin(), run.end()),
              *std::max_element(run.begin(), run.end()), std::fabs(off) <= 2.0 ? "within 2 %" : "MISSED (goal 2 %)");

  usleep(500'000);  // the stall: a frame that took half a second
  const std::vector<double> after = Present(10);
  std::printf("the stall and the intervals after it (ms):");
  for (const double v : after) std::printf(" %.2f", v);
  const double shortest = *std::min_element(after.begin() + 1, after.end());
  std::printf("\nshortest after the stall %.3f ms -> %s\n", shortest,
              shortest >= period * 0.95 ? "no burst" : "BURST (frames closer than a period)");
  gamelib::EndLibrary();
  return 0;
}
