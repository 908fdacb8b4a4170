#include "gamelib/window/frame_clock.h"

#include <cerrno>
#include <ctime>

namespace gamelib::window {

namespace {
constexpr int kMaxRate = 60;
}

FrameClock::FrameClock(std::uint64_t ticksPerSecond) : ticksPerSecond_(ticksPerSecond) {
  SetRefreshRate(0);
}

void FrameClock::SetRefreshRate(int hz) {
  const int rate = (hz <= 0 || hz > kMaxRate) ? kMaxRate : hz;
  period_ = ticksPerSecond_ / static_cast<std::uint64_t>(rate);
  // A present that vsync held back returns close to the deadline, give or
  // take the driver's jitter and a display a little off its nominal rate;
  // an eighth of a frame tells that apart from a present that did not wait.
  slack_ = period_ / 8;
  running_ = false;
}

std::uint64_t FrameClock::WaitAfterPresent(std::uint64_t now) {
  if (!running_) {
    // The first present of a run: the next one comes a whole frame later.
    running_ = true;
    next_ = now + period_;
  } else if (now + slack_ >= next_) {
    if (now <= next_ + slack_) {
      // On time, which is vsync doing the waiting: follow the display rather
      // than our counter, which drifts against it.
      next_ = now + period_;
      return 0;
    }
    if (now <= next_ + period_) {
      // A slow frame: keep the grid, so the next frame makes up for it once.
      next_ += period_;
      return 0;
    }
    // Far behind after a stall (a slow disk, a suspended process): start anew
    // instead of presenting a burst of frames to catch up.
    next_ = now + period_;
  }
  // Nothing held the present back (no vsync, or a display faster than 60 Hz):
  // wait out the frame. The deadline moves by whole periods, so a late
  // wake-up is taken out of the next wait and the mean stays exact.
  const std::uint64_t wait = next_ - now;
  next_ += period_;
  return wait;
}

void SleepTicks(std::uint64_t ticks, std::uint64_t ticksPerSecond) {
  // No spinning for the last fraction of a millisecond: the deadline is
  // absolute, so oversleeping shortens the next wait instead of the frame
  // rate, and a sleeping wait keeps the CPU share of an idle game low.
  const std::uint64_t nanoseconds = ticks * 1'000'000'000ull / ticksPerSecond;
  timespec wait{static_cast<time_t>(nanoseconds / 1'000'000'000ull),
                static_cast<long>(nanoseconds % 1'000'000'000ull)};
  timespec left{};
  while (nanosleep(&wait, &left) != 0 && errno == EINTR) wait = left;
}

}  // namespace gamelib::window
