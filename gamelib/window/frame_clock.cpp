#include "gamelib/window/frame_clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace gamelib::window {

namespace {

constexpr int kMaxRate = 60;

// Rounded up: frames a period apart never come more than `rate` a second.
std::uint64_t PeriodAt(std::uint64_t ticksPerSecond, int rate) {
  const auto hz = static_cast<std::uint64_t>(rate);
  return (ticksPerSecond + hz - 1) / hz;
}

}  // namespace

FrameClock::FrameClock(std::uint64_t ticksPerSecond)
    : ticksPerSecond_(ticksPerSecond), shortest_(PeriodAt(ticksPerSecond, kMaxRate)) {
  SetRefreshRate(0);
}

void FrameClock::SetRefreshRate(int hz) {
  period_ = PeriodAt(ticksPerSecond_, (hz <= 0 || hz > kMaxRate) ? kMaxRate : hz);
  // A present that vsync held back returns close to its deadline or later;
  // one that did not wait returns long before it. An eighth of a frame early
  // still counts as held: a display a little faster than the whole number
  // its mode gives (59.94 Hz said as 59) is followed, not slowed down.
  slack_ = period_ / 8;
  running_ = false;
}

std::uint64_t FrameClock::WaitAfterPresent(std::uint64_t now) {
  const std::uint64_t due = goOn_ + period_;
  if (!running_) {
    // The first present of a run: the next one comes a whole frame later.
    running_ = true;
    goOn_ = now + period_;
  } else if (now + slack_ >= due) {
    // Held by vsync, or late: the display, not our counter (which drifts
    // against it), sets the pace, and a late frame moves the deadline with
    // it, so after a stall the frames start anew instead of catching up in a
    // burst. Yet never faster than 60 frames a second: on a display of 61 Hz
    // or more this waits out the rest of the 60 Hz period, and vsync then
    // holds the next present to the refresh after that deadline.
    goOn_ = std::max(now, goOn_ + shortest_);
  } else {
    // Nothing held the present back (no vsync, or a frame that was not
    // presented because nothing changed): wait out the frame. The deadline
    // moves by whole periods, so a late wake-up is taken out of the next wait
    // and the mean stays exact.
    goOn_ = due;
  }
  // Every way above leaves the game going on no sooner than now and at
  // least 1/60 s after it last went on, so no second holds more than 60
  // frames, whatever mix of held and immediate presents came before.
  return goOn_ - now;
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
