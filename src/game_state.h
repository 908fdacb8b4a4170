// The game's state and its types. Everything here is plain data of fixed
// size: WinMain owns one GameState for the whole run and nothing is
// allocated on the heap.
#pragma once

#include <array>
#include <cstdint>

// Board geometry. The used part is 21 x 12 cells; the outer ring is the
// border, x 1..19 with y 1..10 the field. The grid is 22 x 22 so that a ball
// running off the right or bottom edge still reads a cell (always 0).
inline constexpr std::int32_t kBoardSize = 22;
inline constexpr std::int32_t kBorderRight = 20;   // x of the right border column
inline constexpr std::int32_t kBorderBottom = 11;  // y of the bottom border row

// Indexed [x][y], x the column: the 22 cells of one column are consecutive.
using Board = std::array<std::array<std::int32_t, kBoardSize>, kBoardSize>;

// CellCode: what a board cell holds.
inline constexpr std::int32_t kCellEmpty = 0;
inline constexpr std::int32_t kCellWall = 1;
inline constexpr std::int32_t kCellFixedMirror1 = 2;   // first orientation: top-left to bottom-right
inline constexpr std::int32_t kCellFixedMirror2 = 3;   // second orientation: bottom-left to top-right
inline constexpr std::int32_t kCellPlacedMirror1 = 4;  // the player's, from stock1
inline constexpr std::int32_t kCellPlacedMirror2 = 5;  // the player's, from stock2

// Direction of travel.
inline constexpr std::int32_t kDirRight = 0;  // x + 1
inline constexpr std::int32_t kDirUp = 1;     // y - 1
inline constexpr std::int32_t kDirLeft = 2;   // x - 1
inline constexpr std::int32_t kDirDown = 3;   // y + 1

// Tool on the placement screen.
inline constexpr std::int32_t kToolPointer = 0;
inline constexpr std::int32_t kToolMirror1 = 1;  // places code 4
inline constexpr std::int32_t kToolMirror2 = 2;  // places code 5

inline constexpr int kRouteSlots = 4;
inline constexpr std::int32_t kStageCount = 20;

struct Cell {
  std::int32_t x;
  std::int32_t y;
};

// One route slot. An empty slot holds -1 in all four coordinates.
struct Route {
  Cell launcher;
  Cell target;
};

struct Ball {
  std::int32_t cellX;
  std::int32_t cellY;
  std::int32_t pixelX;
  std::int32_t pixelY;
  std::int32_t direction;
  std::int32_t done;
};

// Handles and colours handed out by the game library at start-up.
struct Assets {
  int tile, wall, slash1, slash2, slash1B, slash2B, slash1Stock, slash2Stock;
  int arrow, arrow2, arrow3, arrow4, cursorOn, ball, black0083, stageClear, stageFailed;
  int system46, onepoint09, onepoint12, system08;
  int white, black, grey;
};

struct GameState {
  std::int32_t currentStage;
  std::int32_t bestStage;
  Board board;
  std::array<Route, kRouteSlots> routes;
  std::int32_t stock1;
  std::int32_t stock2;
  std::int32_t tool;
  std::int32_t mouseCountdown;
  std::int32_t keyCountdown;
  std::array<std::int32_t, kRouteSlots> routeReached;
  std::array<Ball, kRouteSlots> balls;
  Assets assets;
};
