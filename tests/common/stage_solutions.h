// One placement of the player's mirrors that clears each built-in stage:
// within the stage's stocks, on empty field cells, every route reaching its
// target. Stages 1, 15 and 18 hold placements made by hand; the others were
// found by tools/solver and are kept here as plain data, so no test ever
// searches.
#pragma once

#include <array>
#include <cstdint>

struct PlacedMirror {
  std::int32_t x;
  std::int32_t y;
  std::int32_t code;  // 4 (from stock1) or 5 (from stock2)
};

inline constexpr int kMaxPlacedMirrors = 16;  // the largest stocks are 8 and 8

struct StageSolution {
  std::int32_t stage;
  std::array<PlacedMirror, kMaxPlacedMirrors> mirrors;  // ends at the first code 0
};

// Indexed by stage - 1.
inline constexpr std::array<StageSolution, 20> kStageSolutions = {{
    {1, {{{3, 1, 4}, {8, 1, 4}, {1, 4, 5}, {1, 7, 5}}}},
    {2, {{{19, 2, 4}, {19, 5, 5}, {19, 9, 5}}}},
    {3, {{{2, 8, 4}, {10, 8, 4}, {19, 8, 4}, {19, 9, 5}}}},
    {4, {{{1, 2, 5}, {1, 9, 4}, {5, 10, 4}, {15, 10, 5}}}},
    {5, {{{6, 2, 4}, {8, 4, 5}, {8, 7, 5}, {18, 2, 4}, {18, 7, 5}, {19, 4, 5}}}},
    {6, {{{3, 3, 4}, {18, 2, 4}, {18, 9, 5}, {19, 3, 4}, {19, 9, 4}}}},
    {7, {{{1, 2, 5}, {1, 4, 4}, {11, 4, 5}, {18, 2, 4}}}},
    {8, {{{1, 4, 5}, {2, 1, 5}, {2, 4, 4}, {2, 10, 5}, {19, 4, 5}}}},
    {9, {{{1, 1, 5}, {1, 3, 4}, {1, 10, 4}, {10, 10, 5}, {19, 1, 4}, {19, 10, 5}}}},
    {10, {{{1, 2, 4}, {1, 9, 5}, {11, 10, 5}, {18, 2, 4}, {18, 9, 5}}}},
    {11, {{{4, 2, 5}, {4, 6, 5}, {8, 2, 4}}}},
    {12, {{{2, 6, 5}, {9, 9, 4}, {10, 3, 4}, {10, 6, 5}}}},
    {13, {{{12, 10, 5}, {13, 1, 5}, {13, 7, 5}, {17, 1, 5}, {17, 2, 4}}}},
    {14, {{{9, 5, 5}, {10, 4, 5}, {10, 6, 4}}}},
    {15, {{{5, 4, 4}, {10, 9, 4}, {19, 1, 4}, {4, 4, 5}, {14, 9, 5}, {19, 5, 5}, {19, 9, 5}}}},
    {16, {{{3, 6, 4}, {6, 3, 5}, {6, 9, 5}, {14, 6, 4}, {17, 3, 4}, {17, 9, 5}}}},
    {17, {{{1, 6, 4}, {8, 6, 4}, {14, 7, 4}, {17, 6, 4}, {19, 4, 4}, {19, 8, 5}}}},
    {18, {{{1, 3, 4}, {2, 3, 4}, {2, 9, 4}, {7, 1, 4}, {9, 3, 4}, {17, 5, 4}, {17, 8, 4},
           {18, 3, 4}, {1, 5, 5}, {8, 2, 5}, {9, 6, 5}, {12, 2, 5}, {14, 3, 5}, {14, 7, 5}}}},
    {19, {{{4, 7, 4}, {5, 2, 4}, {13, 10, 5}, {16, 6, 4}, {18, 3, 4}, {19, 9, 5}}}},
    {20, {{{1, 2, 5}, {1, 8, 5}, {1, 10, 4}, {2, 3, 5}, {3, 2, 5}, {10, 5, 4}, {10, 8, 5},
           {13, 3, 5}, {19, 5, 5}, {19, 8, 5}}}},
}};
