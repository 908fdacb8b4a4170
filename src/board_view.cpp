#include "board_view.h"

#include "gamelib/gamelib.h"

namespace {

// The ring's four sides, cell by cell along each: true where a route starts
// or ends. Found once a frame rather than by scanning the routes for each of
// the ring's cells; each side by itself, so that a cell costs one look-up.
struct RingOpenings {
  std::array<bool, kBorderRight + 1> top{};
  std::array<bool, kBorderRight + 1> bottom{};
  std::array<bool, kBorderBottom + 1> left{};
  std::array<bool, kBorderBottom + 1> right{};
};

RingOpenings RouteEnds(const std::array<Route, kRouteSlots>& routes) {
  RingOpenings ends;
  for (const Route& route : routes) {
    for (const Cell end : {route.launcher, route.target}) {
      // An empty slot's -1s fall outside, as does anything past the ring.
      if (end.x >= 0 && end.x <= kBorderRight) {
        if (end.y == 0) ends.top[end.x] = true;
        if (end.y == kBorderBottom) ends.bottom[end.x] = true;
      }
      if (end.y >= 0 && end.y <= kBorderBottom) {
        if (end.x == 0) ends.left[end.y] = true;
        if (end.x == kBorderRight) ends.right[end.y] = true;
      }
    }
  }
  return ends;
}

void DrawWall(int wall, std::int32_t x, std::int32_t y) {
  gamelib::DrawImage(CellPixelX(x), CellPixelY(y), wall, true);
}

// One end of a route: the four edge tests are made each on its own, so an end
// on a corner would get two arrows; no stage puts one there.
void DrawArrowsAt(Cell end, int top, int bottom, int left, int right) {
  if (end.y == 0) gamelib::DrawImage(CellPixelX(end.x), CellPixelY(0), top, true);
  if (end.y == kBorderBottom) gamelib::DrawImage(CellPixelX(end.x), CellPixelY(kBorderBottom), bottom, true);
  if (end.x == 0) gamelib::DrawImage(CellPixelX(0), CellPixelY(end.y), left, true);
  if (end.x == kBorderRight) gamelib::DrawImage(CellPixelX(kBorderRight), CellPixelY(end.y), right, true);
}

// Numbers stand outside the ring, 6 pixels along the edge from the cell's corner.
void DrawNumberAt(int color, std::int32_t x, std::int32_t y, const char* glyph) {
  if (x == 0) {
    gamelib::DrawFormattedText(6, 58 + kCellPixels * y, color, "%s", glyph);
  } else if (x == kBorderRight) {
    gamelib::DrawFormattedText(617, 58 + kCellPixels * y, color, "%s", glyph);
  } else if (y == 0) {
    gamelib::DrawFormattedText(32 + kCellPixels * x, 32, color, "%s", glyph);
  } else if (y == kBorderBottom) {
    gamelib::DrawFormattedText(32 + kCellPixels * x, 394, color, "%s", glyph);
  }
}

}  // namespace

void DrawBorderWalls(int wall, const std::array<Route, kRouteSlots>& routes) {
  const RingOpenings ends = RouteEnds(routes);
  // Row passes and column passes both cover the corners, which get the wall twice.
  for (std::int32_t x = 0; x <= kBorderRight; ++x) {
    if (!ends.top[x]) DrawWall(wall, x, 0);
  }
  for (std::int32_t y = 0; y <= kBorderBottom; ++y) {
    if (!ends.left[y]) DrawWall(wall, 0, y);
  }
  for (std::int32_t x = 0; x <= kBorderRight; ++x) {
    if (!ends.bottom[x]) DrawWall(wall, x, kBorderBottom);
  }
  for (std::int32_t y = 0; y <= kBorderBottom; ++y) {
    if (!ends.right[y]) DrawWall(wall, kBorderRight, y);
  }
}

void DrawBoardCells(int wall, int slash1, int slash2, int slash1B, int slash2B, const Board& board) {
  for (std::int32_t x = 1; x < kBorderRight; ++x) {
    const auto& column = board[x];  // looked up once, not once per cell
    for (std::int32_t y = 1; y < kBorderBottom; ++y) {
      int image = gamelib::kError;
      switch (column[y]) {
        case kCellWall: image = wall; break;
        case kCellPlacedMirror1: image = slash1; break;
        case kCellPlacedMirror2: image = slash2; break;
        case kCellFixedMirror1: image = slash1B; break;
        case kCellFixedMirror2: image = slash2B; break;
        default: continue;
      }
      gamelib::DrawImage(CellPixelX(x), CellPixelY(y), image, true);
    }
  }
}

void DrawRouteArrows(int arrow, int arrow2, int arrow3, int arrow4,
                     const std::array<Route, kRouteSlots>& routes) {
  // arrow points down, arrow2 right, arrow3 up, arrow4 left: a launcher's
  // arrow points into the field, a target's out of it.
  for (const Route& route : routes) {
    DrawArrowsAt(route.launcher, arrow, arrow3, arrow2, arrow4);
    DrawArrowsAt(route.target, arrow3, arrow, arrow4, arrow2);
  }
}

void DrawRouteNumber(int color, std::int32_t launcherX, std::int32_t launcherY, std::int32_t targetX,
                     std::int32_t targetY, std::int32_t number) {
  if (launcherX == targetX && launcherY == targetY) return;  // an empty slot
  static constexpr const char* kGlyphs[] = {"①", "②", "③", "④"};
  if (number < 1 || number > 4) return;
  const char* glyph = kGlyphs[number - 1];
  DrawNumberAt(color, launcherX, launcherY, glyph);
  DrawNumberAt(color, targetX, targetY, glyph);
}

void DrawBoardBase(const GameState& state) {
  const Assets& a = state.assets;
  gamelib::DrawImage(-20, -20, a.black0083, true);
  for (std::int32_t x = 1; x < kBorderRight; ++x) {
    for (std::int32_t y = 1; y < kBorderBottom; ++y) {
      gamelib::DrawImage(CellPixelX(x), CellPixelY(y), a.tile, true);
    }
  }
  DrawBorderWalls(a.wall, state.routes);
  DrawBoardCells(a.wall, a.slash1, a.slash2, a.slash1B, a.slash2B, state.board);
  DrawRouteArrows(a.arrow, a.arrow2, a.arrow3, a.arrow4, state.routes);
}

void DrawSlotNumber(const GameState& state, int slot) {
  const Route& route = state.routes[slot];
  DrawRouteNumber(state.assets.white, route.launcher.x, route.launcher.y, route.target.x, route.target.y,
                  slot + 1);
}

void DrawRouteNumbers(const GameState& state) {
  for (int slot = 0; slot < kRouteSlots; ++slot) DrawSlotNumber(state, slot);
}

void DrawStocks(const GameState& state) {
  const Assets& a = state.assets;
  gamelib::DrawImage(30, 420, a.slash1Stock, true);
  gamelib::DrawImage(180, 420, a.slash2Stock, true);
  gamelib::DrawFormattedText(80, 438, a.black, "× %d \n", state.stock1);
  gamelib::DrawFormattedText(230, 438, a.black, "× %d \n", state.stock2);
}

void DrawStageText(const GameState& state, std::int32_t stage) {
  gamelib::DrawFormattedText(5, 5, state.assets.white, "STAGE %d \n", stage);
}
