// The frame clock, driven by a pretend counter: displays with vsync at rates
// from 50 to 240 Hz, displays without it, frames that are not presented at
// all, stalls, and late wake-ups from sleep.
#include "gamelib/window/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <vector>

namespace gamelib::window {
namespace {

constexpr std::uint64_t kTicks = 1'000'000'000;  // a nanosecond counter, as SDL's on Linux
constexpr std::uint64_t kMs = kTicks / 1000;
constexpr std::uint64_t kNever = ~std::uint64_t{0};

struct Display {
  int reportedHz = 0;  // what the display mode says (0: unknown)
  double vsyncHz = 0;  // 0: presents return at once
};

struct Script {
  Display display;
  std::uint64_t length = kTicks;  // frames go on until the counter passes this
  // The first frame that starts at or after `stallFrom` takes `stall` longer.
  std::uint64_t stallFrom = kNever;
  std::uint64_t stall = 0;
  // Frames that show something new; the others are not presented and return
  // at once, as the frames of a still screen do.
  bool (*presented)(int frame) = [](int) { return true; };
  // How late each sleep wakes up.
  std::uint64_t (*lateWake)(int frame) = [](int) -> std::uint64_t { return 0; };
};

struct Frames {
  std::vector<std::uint64_t> returned;  // when each present returned
  std::vector<std::uint64_t> wentOn;    // when the game went on after it, the wait included
  std::size_t stalled = 0;              // the frame that took `stall` longer
};

std::vector<std::uint64_t> Intervals(const std::vector<std::uint64_t>& times) {
  std::vector<std::uint64_t> intervals;
  for (std::size_t i = 1; i < times.size(); ++i) intervals.push_back(times[i] - times[i - 1]);
  return intervals;
}

// Each frame's game work takes 1 ms; a presented frame then waits in the
// present for the next refresh of the display (with vsync), and every frame
// waits as long as the clock says.
Frames Simulate(const Script& script) {
  FrameClock clock(kTicks);
  clock.SetRefreshRate(script.display.reportedHz);
  const double refresh = script.display.vsyncHz > 0 ? static_cast<double>(kTicks) / script.display.vsyncHz : 0;
  std::uint64_t now = 5 * kMs;
  bool stalled = false;
  Frames run;
  for (int i = 0; now < script.length; ++i) {
    if (!stalled && now >= script.stallFrom) {
      stalled = true;
      run.stalled = run.returned.size();
      now += script.stall;
    }
    now += kMs;
    if (refresh > 0 && script.presented(i)) {
      now = static_cast<std::uint64_t>(std::ceil(std::ceil(static_cast<double>(now) / refresh) * refresh));
    }
    run.returned.push_back(now);
    const std::uint64_t wait = clock.WaitAfterPresent(now);
    if (wait > 0) now += wait + script.lateWake(i);
    run.wentOn.push_back(now);
  }
  return run;
}

// Frames per whole second of the counter, from second `from` up to `to`.
std::vector<int> PerSecond(const std::vector<std::uint64_t>& times, int from, int to) {
  std::vector<int> counts(static_cast<std::size_t>(to - from), 0);
  for (const std::uint64_t t : times) {
    const auto second = static_cast<int>(t / kTicks);
    if (second >= from && second < to) ++counts[static_cast<std::size_t>(second - from)];
  }
  return counts;
}

bool Every(int) { return true; }
// Runs of six frames that change and four that do not.
bool SomeFrames(int frame) { return frame % 10 < 6; }

TEST(FrameClock, NeverAbove60FramesASecondAndTheDisplaysRateBelow) {
  struct Case {
    const char* label;
    Display display;
    bool (*presented)(int);
    double expectedHz;
  } const cases[] = {
      {"vsync 50 Hz", {50, 50}, Every, 50},
      {"vsync 59.94 Hz said as 60", {60, 59.94}, Every, 59.94},
      {"vsync 59.94 Hz said as 59", {59, 59.94}, Every, 59.94},
      {"vsync 60 Hz", {60, 60}, Every, 60},
      {"vsync 60.2 Hz said as 60", {60, 60.2}, Every, 60},
      {"vsync 61 Hz", {61, 61}, Every, 60},
      {"vsync 65 Hz", {65, 65}, Every, 60},
      {"vsync 67 Hz", {67, 67}, Every, 60},
      {"vsync 70 Hz", {70, 70}, Every, 60},
      {"vsync 75 Hz", {75, 75}, Every, 60},
      {"vsync 90 Hz", {90, 90}, Every, 60},
      {"vsync 120 Hz", {120, 120}, Every, 60},
      {"vsync 144 Hz", {144, 144}, Every, 60},
      {"vsync 240 Hz", {240, 240}, Every, 60},
      {"no vsync, rate unknown (Xvfb)", {0, 0}, Every, 60},
      {"no vsync, 60 Hz", {60, 0}, Every, 60},
      {"no vsync, 50 Hz", {50, 0}, Every, 50},
      {"no vsync, 144 Hz", {144, 0}, Every, 60},
      {"no vsync, 240 Hz", {240, 0}, Every, 60},
      {"vsync 50 Hz, some frames not presented", {50, 50}, SomeFrames, 50},
      {"vsync 59.94 Hz, some frames not presented", {60, 59.94}, SomeFrames, 59.94},
      {"vsync 60 Hz, some frames not presented", {60, 60}, SomeFrames, 60},
      {"vsync 65 Hz, some frames not presented", {65, 65}, SomeFrames, 60},
      {"vsync 144 Hz, some frames not presented", {144, 144}, SomeFrames, 60},
  };
  constexpr int kSteadySeconds = 8;
  for (const Case& c : cases) {
    for (const std::uint64_t stall : {40 * kMs, 500 * kMs, 5000 * kMs}) {
      SCOPED_TRACE(testing::Message() << c.label << ", then a stall of " << stall / kMs << " ms");
      const Frames run = Simulate({.display = c.display,
                                   .length = (kSteadySeconds + 3) * kTicks + stall,
                                   .stallFrom = kSteadySeconds * kTicks,
                                   .stall = stall,
                                   .presented = c.presented});
      // Frames counted when the game goes on after them. Each whole second
      // after the first (which holds the start) up to the stall: the
      // display's rate, at most 60, give or take the frame a second's edge
      // may cut; and together the right number, so nothing drifts.
      const std::vector<int> counts = PerSecond(run.wentOn, 1, kSteadySeconds);
      for (std::size_t s = 0; s < counts.size(); ++s) {
        EXPECT_NEAR(counts[s], c.expectedHz, 1.0) << "second " << s + 1;
      }
      EXPECT_NEAR(std::accumulate(counts.begin(), counts.end(), 0), c.expectedHz * (kSteadySeconds - 1), 1.0);

      // Never two frames closer than 1/60 s, before, across or after the
      // stall: no second can hold more than 60.
      const std::vector<std::uint64_t> steps = Intervals(run.wentOn);
      EXPECT_GE(*std::min_element(steps.begin(), steps.end()), kTicks / 60);

      // No burst after the stall: from it on, no second holds more frames
      // than the display's rate, at most 60, plus the one its edge may cut.
      ASSERT_GT(run.stalled, 1u);
      for (std::size_t i = run.stalled; i < run.wentOn.size(); ++i) {
        const auto end = std::lower_bound(run.wentOn.begin(), run.wentOn.end(), run.wentOn[i] + kTicks);
        EXPECT_LE(end - (run.wentOn.begin() + static_cast<std::ptrdiff_t>(i)), std::floor(c.expectedHz) + 1)
            << "the second from frame " << i;
      }

      // A display at 60 Hz or slower gets a present on every refresh: the
      // clock adds no wait that would miss one (only the first present of a
      // run waits a whole frame, and the stall takes its own time).
      if (c.display.vsyncHz > 0 && c.display.vsyncHz <= 60 && c.presented == Every) {
        const std::vector<std::uint64_t> shown = Intervals(run.returned);
        const double refresh = kTicks / c.display.vsyncHz;
        for (std::size_t i = 1; i < shown.size(); ++i) {
          if (i + 1 == run.stalled) continue;
          EXPECT_LT(static_cast<double>(shown[i]), refresh * 1.5) << "present " << i + 1;
        }
      }
    }
  }
}

double Mean(const std::vector<std::uint64_t>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

TEST(FrameClock, LateWakeupsDoNotSlowTheMeanDown) {
  const Frames run = Simulate({.display = {},
                               .length = 10 * kTicks,
                               .lateWake = [](int i) -> std::uint64_t { return (i % 4) * 300'000; }});
  EXPECT_NEAR(Mean(Intervals(run.returned)), kTicks / 60.0, kTicks / 60.0 * 0.002);
}

TEST(FrameClock, ASlowFrameIsMadeUpOnce) {
  // Late by less than a frame: the deadline holds, so the frame after it is
  // shorter and the run keeps its length.
  const Frames run = Simulate({.display = {}, .length = 2 * kTicks, .stallFrom = kTicks, .stall = 10 * kMs});
  const std::vector<std::uint64_t> shown = Intervals(run.returned);
  const std::size_t slow = run.stalled - 1;  // the interval that ends with the slow frame
  EXPECT_NEAR(static_cast<double>(shown[slow]), kTicks / 60.0 + 10 * kMs, kMs * 0.01);
  EXPECT_NEAR(static_cast<double>(shown[slow + 1]), kTicks / 60.0 - 10 * kMs, kMs * 0.01);
  EXPECT_NEAR(static_cast<double>(shown[slow + 2]), kTicks / 60.0, kMs * 0.01);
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
