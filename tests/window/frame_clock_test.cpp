// The frame clock, driven by a pretend counter: a display with or without
// vsync at various rates, a stall, and late wake-ups from sleep.
#include "gamelib/window/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace gamelib::window {
namespace {

constexpr std::uint64_t kTicks = 1'000'000'000;  // a nanosecond counter, as SDL's on Linux
constexpr std::uint64_t kMs = kTicks / 1000;

struct Display {
  int reportedHz = 0;     // what the display mode says (0: unknown)
  double vsyncHz = 0;     // 0: presents return at once
};

struct Presents {
  std::vector<std::uint64_t> intervals;  // between the returns of successive presents
  int waits = 0;                          // presents after which the clock asked for a wait
};

// Presents `frames` times; each frame's game work takes 1 ms, frame
// `stallAt` takes `stall` more, and every sleep wakes `lateWake(i)` late.
Presents Simulate(const Display& display, int frames, int stallAt = -1, std::uint64_t stall = 0,
             std::uint64_t (*lateWake)(int) = [](int) -> std::uint64_t { return 0; }) {
  FrameClock clock(kTicks);
  clock.SetRefreshRate(display.reportedHz);
  const double vblank = display.vsyncHz > 0 ? kTicks / display.vsyncHz : 0;
  std::uint64_t now = 5 * kMs;
  std::uint64_t lastReturn = 0;
  Presents run;
  for (int i = 0; i < frames; ++i) {
    now += 1 * kMs + (i == stallAt ? stall : 0);
    if (vblank > 0) {  // vsync holds the present until the next refresh
      const double next = std::ceil(static_cast<double>(now) / vblank) * vblank;
      now = static_cast<std::uint64_t>(next);
    }
    if (i > 0) run.intervals.push_back(now - lastReturn);
    lastReturn = now;
    const std::uint64_t wait = clock.WaitAfterPresent(now);
    if (wait > 0) {
      ++run.waits;
      now += wait + lateWake(i);
    }
  }
  return run;
}

double Mean(const std::vector<std::uint64_t>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

TEST(FrameClock, PacesAtTheRefreshButNeverAbove60Hz) {
  struct Case {
    Display display;
    double expectedHz;
  } const cases[] = {
      {{0, 0}, 60},      // unknown rate, no vsync (Xvfb)
      {{60, 0}, 60},
      {{50, 0}, 50},
      {{144, 0}, 60},    // a fast display without vsync still gives 60 frames
      {{240, 0}, 60},
      {{120, 120}, 60},  // with vsync at 120 Hz every other refresh is skipped
      {{144, 144}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reported " << c.display.reportedHz << " Hz, vsync " << c.display.vsyncHz);
    const Presents run = Simulate(c.display, 600);
    const double period = kTicks / c.expectedHz;
    EXPECT_NEAR(Mean(run.intervals), period, period * 0.01);
    // Never two presents closer than a 60 Hz frame, less the clock's slack,
    // or with vsync less one refresh: on 144 Hz frames of 2 and 3 refreshes
    // alternate to make 60 a second.
    const double early = c.display.vsyncHz > 0 ? kTicks / c.display.vsyncHz : kTicks / 60.0 / 8;
    EXPECT_GE(*std::min_element(run.intervals.begin(), run.intervals.end()), kTicks / 60.0 - early);
  }
}

TEST(FrameClock, FollowsVsyncWithoutWaiting) {
  // The display does the pacing; a wait on top would miss refreshes. 59.94 Hz
  // reported as 59 and as 60 are the awkward ones: off the nominal rate.
  const Display displays[] = {{60, 60}, {59, 59.94}, {60, 59.94}, {60, 60.2}, {50, 50}};
  for (const Display& display : displays) {
    SCOPED_TRACE(testing::Message() << "reported " << display.reportedHz << " Hz, vsync " << display.vsyncHz);
    const Presents run = Simulate(display, 600);
    // Only the first present of the run waits, which costs it one refresh.
    EXPECT_EQ(run.waits, 1);
    const double refresh = kTicks / display.vsyncHz;
    EXPECT_LT(*std::max_element(run.intervals.begin() + 1, run.intervals.end()), refresh * 1.5);
  }
}

TEST(FrameClock, LateWakeupsDoNotSlowTheMeanDown) {
  const Presents run = Simulate({0, 0}, 600, -1, 0, [](int i) -> std::uint64_t { return (i % 4) * 300'000; });
  EXPECT_NEAR(Mean(run.intervals), kTicks / 60.0, kTicks / 60.0 * 0.002);
}

TEST(FrameClock, NoBurstOfFramesAfterAStall) {
  for (const std::uint64_t stall : {40 * kMs, 500 * kMs, 5000 * kMs}) {
    SCOPED_TRACE(testing::Message() << "stall " << stall / kMs << " ms");
    const Presents run = Simulate({0, 0}, 400, 200, stall);
    // The interval that holds the stall is long; every one after it is a
    // whole frame, not a short one catching up.
    for (std::size_t i = 200; i < run.intervals.size(); ++i) {
      EXPECT_GE(run.intervals[i], kTicks / 60) << "interval " << i;
    }
  }
}

TEST(FrameClock, ASlowFrameIsMadeUpOnce) {
  // Late by less than a frame: the grid holds, so the frame after it is
  // shorter and the run keeps its length.
  const Presents run = Simulate({0, 0}, 100, 50, 10 * kMs);
  EXPECT_NEAR(static_cast<double>(run.intervals[49]), kTicks / 60.0 + 10 * kMs, kMs * 0.01);
  EXPECT_NEAR(static_cast<double>(run.intervals[50]), kTicks / 60.0 - 10 * kMs, kMs * 0.01);
  EXPECT_NEAR(static_cast<double>(run.intervals[51]), kTicks / 60.0, kMs * 0.01);
}

TEST(FrameClock, ResetStartsANewRun) {
  FrameClock clock(kTicks);
  const std::uint64_t period = clock.Period();
  // The first present of a run waits a whole frame, so the second comes a
  // frame after it, whatever the game did in between.
  EXPECT_EQ(clock.WaitAfterPresent(0), period);
  EXPECT_EQ(clock.WaitAfterPresent(period + kMs), period - kMs);
  clock.Reset();
  // Long after (a wait while the window was inactive): a new run, not a late one.
  EXPECT_EQ(clock.WaitAfterPresent(100 * period), period);
  EXPECT_EQ(clock.WaitAfterPresent(101 * period + kMs), period - kMs);
}

}  // namespace
}  // namespace gamelib::window
