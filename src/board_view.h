// The board view: what every playing screen draws first. Its nine layers are
// drawn by the screens in their own orders, so each layer is a function.
#pragma once

#include <array>
#include <cstdint>

#include "game_state.h"

// Cell (x, y) is drawn with its top-left corner at this pixel; a cell is 28 x 28.
inline constexpr std::int32_t kCellPixels = 28;
constexpr std::int32_t CellPixelX(std::int32_t x) { return 26 + kCellPixels * x; }
constexpr std::int32_t CellPixelY(std::int32_t y) { return 52 + kCellPixels * y; }

// A closed rectangle: both ends count on both axes.
struct Rect {
  std::int32_t left, right, top, bottom;
  constexpr bool Contains(std::int32_t x, std::int32_t y) const {
    return left <= x && x <= right && top <= y && y <= bottom;
  }
};

void DrawBorderWalls(int wall, const std::array<Route, kRouteSlots>& routes);
void DrawBoardCells(int wall, int slash1, int slash2, int slash1B, int slash2B, const Board& board);
void DrawRouteArrows(int arrow, int arrow2, int arrow3, int arrow4,
                     const std::array<Route, kRouteSlots>& routes);
void DrawRouteNumber(int color, std::int32_t launcherX, std::int32_t launcherY,
                     std::int32_t targetX, std::int32_t targetY, std::int32_t number);

// Layers 1 to 5: background, tiles, border walls, field cells, arrows.
void DrawBoardBase(const GameState& state);
// Layer 6 for one slot: its number beside both ends.
void DrawSlotNumber(const GameState& state, int slot);
// Layer 6 for all four slots.
void DrawRouteNumbers(const GameState& state);
// Layers 7 and 8: the two stock icons, then their counts.
void DrawStocks(const GameState& state);
// Layer 9.
void DrawStageText(const GameState& state, std::int32_t stage);
