// Choosing the whole-number scale of the window, and mapping the pointer back.
#include <gtest/gtest.h>

#include "gamelib/window/scale.h"

namespace gamelib::window {
namespace {

// Each row lists the sources in the order they are tried (LUMINOSK_SCALE, GDK_SCALE, the X
// resource text, the Wayland flag, display width and height) and the scale expected. The first
// source that holds a plain whole number from 1 to 16 wins. A blank, "+2", "2x", "1.5" or "17" is
// skipped for the next source, so "17" then GDK "2" gives 2. Without any valid source the scale is
// 1.
TEST(ScaleTest, ChoosesFromTheSettingsInOrderAndFitsTheDisplay) {
  // Large enough that fitting the display never lowers the scale.
  constexpr int kBig = 100000;  // a display that takes any scale
  // Resource text as xrdb prints it; 192 / 96 gives 2, and the lines around Xft.dpi must not
  // confuse the lookup.
  const char* const dpi192 = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
  const struct {
    const char* name;
    ScaleSources sources;
    // Rows such as "fits exactly" and "one pixel short" show the fit test: the scale times 640 x
    // 480 must fit both ways. On 1600 x 1200, 3 needs 1920 across, so 2 is chosen. A 0 x 0 display
    // counts as unknown and lowers nothing; on Wayland the answer is always 1.
    int want;
  } cases[] = {
      {"nothing set", {nullptr, nullptr, nullptr, false, kBig, kBig}, 1},
      {"LUMINOSK_SCALE", {"3", "2", dpi192, false, kBig, kBig}, 3},
      {"GDK_SCALE next", {nullptr, "2", "Xft.dpi:\t288\n", false, kBig, kBig}, 2},
      {"Xft.dpi / 96", {nullptr, nullptr, dpi192, false, kBig, kBig}, 2},
      {"Xft.dpi rounded down", {nullptr, nullptr, "Xft.dpi: 287.9\n", false, kBig, kBig}, 2},
      {"Xft.dpi below 96", {nullptr, nullptr, "Xft.dpi:\t72\n", false, kBig, kBig}, 1},
      {"Xft.dpi junk", {nullptr, nullptr, "Xft.dpi:\tlarge\n", false, kBig, kBig}, 1},
      {"Xft.dpi huge", {nullptr, nullptr, "Xft.dpi:\t1e300\n", false, kBig, kBig}, 1},
      {"another resource only", {nullptr, nullptr, "Xcursor.size:\t48\n", false, kBig, kBig}, 1},
      {"dpi of another program", {nullptr, nullptr, "XTerm*Xft.dpi:\t192\n", false, kBig, kBig}, 1},
      {"empty LUMINOSK_SCALE", {"", "2", nullptr, false, kBig, kBig}, 2},
      {"zero", {"0", "2", nullptr, false, kBig, kBig}, 2},
      {"negative", {"-2", "3", nullptr, false, kBig, kBig}, 3},
      {"plus sign", {"+2", nullptr, nullptr, false, kBig, kBig}, 1},
      {"fraction", {"1.5", nullptr, dpi192, false, kBig, kBig}, 2},
      {"junk", {"big", nullptr, nullptr, false, kBig, kBig}, 1},
      {"trailing junk", {"2x", nullptr, nullptr, false, kBig, kBig}, 1},
      {"blank", {" 2", nullptr, nullptr, false, kBig, kBig}, 1},
      {"above the largest", {"17", "2", nullptr, false, kBig, kBig}, 2},
      {"huge", {"99999999999999999999", nullptr, nullptr, false, kBig, kBig}, 1},
      {"the largest", {"16", nullptr, nullptr, false, kBig, kBig}, 16},
      {"junk GDK_SCALE", {nullptr, "x", dpi192, false, kBig, kBig}, 2},
      {"fits exactly", {"2", nullptr, nullptr, false, 1280, 960}, 2},
      {"one pixel short across", {"2", nullptr, nullptr, false, 1279, 960}, 1},
      {"one pixel short down", {"2", nullptr, nullptr, false, 1280, 959}, 1},
      {"3 lowered to 2 on 1600 x 1200", {"3", nullptr, nullptr, false, 1600, 1200}, 2},
      {"4K with a panel", {nullptr, "2", dpi192, false, 3840, 2112}, 2},
      {"4 on 4K", {"4", nullptr, nullptr, false, 3840, 2112}, 4},
      {"never below 1", {"2", nullptr, nullptr, false, 320, 240}, 1},
      {"display unknown", {"3", nullptr, nullptr, false, 0, 0}, 3},
      {"Wayland scales itself", {"3", "2", dpi192, true, kBig, kBig}, 1},
  };
  // The row's name is printed on failure, so a failing case can be found among the many.
  for (const auto& c : cases) EXPECT_EQ(ChooseScale(c.sources), c.want) << c.name;
}

// Unlike C++ division, which truncates toward zero, this rounds toward negative infinity: -1 / 2
// gives -1, not 0, and -4 / 3 gives -2. A pointer just left of the window therefore maps outside
// it. 1279 / 2 gives 639, the last column of 640.
TEST(ScaleTest, PointerMapsBackByFloorDivision) {
  const struct {
    int value, divisor, want;
  } cases[] = {
      {0, 2, 0},   {1, 2, 0},   {2, 2, 1},   {1279, 2, 639}, {1280, 2, 640},
      {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2}, {-1, 3, -1},    {-3, 3, -1},
      {-4, 3, -2}, {5, 1, 5},   {-5, 1, -5}, {959, 3, 319},
  };
  for (const auto& c : cases) EXPECT_EQ(FloorDivide(c.value, c.divisor), c.want) << c.value << " / " << c.divisor;
}

}  // namespace
}  // namespace gamelib::window
