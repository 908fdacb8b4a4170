// The pace of presents. A present with vsync returns at the display's
// refresh; under Xvfb, the software renderer or a driver that ignores vsync
// it returns at once, and the game, which counts every duration in frames,
// would run as fast as the CPU allows. On a display faster than 60 Hz vsync
// alone would run it too fast as well. The clock keeps an absolute deadline
// on the performance counter and says how long to wait after each present,
// so that the game never goes on sooner than 1/60 s after it last did. It
// only computes; the caller sleeps, so it can be driven by a pretend counter.
#pragma once

#include <cstdint>

namespace gamelib::window {

class FrameClock {
 public:
  explicit FrameClock(std::uint64_t ticksPerSecond);

  // The display's refresh in Hz: 0 (unknown) counts as 60, and above 60 the
  // game still gets 60 frames a second.
  void SetRefreshRate(int hz);
  std::uint64_t Period() const { return period_; }

  // Called when a present has returned (or a frame was not presented at
  // all), with the counter then; the ticks to wait before the game may go on
  // (0: none).
  std::uint64_t WaitAfterPresent(std::uint64_t now);

  // Forgets the deadline: the next present starts a new run of frames.
  void Reset() { running_ = false; }

 private:
  std::uint64_t ticksPerSecond_;
  std::uint64_t shortest_ = 0;  // the 60 Hz period: frames never come closer
  std::uint64_t period_ = 0;    // the display's period, at most 60 Hz
  std::uint64_t slack_ = 0;
  std::uint64_t goOn_ = 0;      // when the game went on after the last present
  bool running_ = false;
};

// Sleeps for that many ticks of a counter running at ticksPerSecond.
void SleepTicks(std::uint64_t ticks, std::uint64_t ticksPerSecond);

}  // namespace gamelib::window
