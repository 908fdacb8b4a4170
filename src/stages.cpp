/*
 * Holds the twenty stage layouts as a table checked at compile time and turns the chosen one into
 * the stocks, routes and field of GameState. SetupStage first resets every per-stage part of the
 * state to an empty value, then LayOut copies the entry for currentStage on top of that reset.
 * LayOut writes only what a stage sets, so it relies on the reset having cleared the rest. A
 * malformed row or route count stops the build instead of shifting cells on the board.
 */
#include "stages.h"

#include <array>
#include <cstdint>

namespace {

// Row r of a drawing fills board y = r + 1, so rows 0..9 cover the field's y 1..10 inside the
// border.
constexpr int kFieldRows = 10;     // y 1..10
// Column c of a row fills board x = c + 1, covering x 1..19 between the left and right border
// columns.
constexpr int kFieldColumns = 19;  // x 1..19

// One stage as kStages below holds it: the two stocks, the routes in slot order,
// and a drawing of the field, one string per row from y = 1 down, one
// character per column from x = 1: '.' empty, '1' wall, '2' and '3' the
// fixed mirrors.
struct StageLayout {
  std::int32_t stock1;
  std::int32_t stock2;
  // Only the first routeCount entries of routes are copied; the slots after them keep the empty -1
  // coordinates that SetupStage writes.
  int routeCount;
  std::array<Route, kRouteSlots> routes;
  // The table passes kNoCellSet for a stage without a drawing; both the check and LayOut decide
  // this by rows[0] alone.
  std::array<const char*, kFieldRows> rows;  // all null: no cell set
};

// Value-initialised, so all ten pointers are null.
constexpr std::array<const char*, kFieldRows> kNoCellSet{};

constexpr Route Slot(std::int32_t launcherX, std::int32_t launcherY, std::int32_t targetX,
                     std::int32_t targetY) {
  // The coordinates sit on the border ring: for example Slot(3, 0, 8, 11) puts the launcher at x 3
  // on the top row y 0 and the target at x 8 on the bottom row y 11.
  return Route{{launcherX, launcherY}, {targetX, targetY}};
}

// stock1, stock2, number of routes, the routes from slot 0, the field.
constexpr StageLayout kStages[kStageCount] = {
    // Stage 1
    {2, 2, 2, {Slot(3, 0, 8, 11), Slot(0, 7, 20, 4)}, kNoCellSet},
    // Stage 2
    {1, 2, 2, {Slot(0, 5, 0, 2), Slot(20, 5, 0, 9)}, kNoCellSet},
    // Stage 3
    {3, 1, 2, {Slot(2, 0, 10, 11), Slot(0, 9, 10, 0)},
     {
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "........1.1........",
     }},
    // Stage 4
    {2, 2, 1, {Slot(0, 5, 0, 6)},
     {
         "3.................1",
         "....2.........2....",
         ".111...........111.",
         ".111...........111.",
         "3..................",
         "2..................",
         ".111...........111.",
         ".111...........111.",
         "....2.........2....",
         "1.................3",
     }},
    // Stage 5
    {2, 4, 2, {Slot(0, 1, 8, 11), Slot(0, 7, 6, 0)},
     {
         "..................2",
         "...................",
         "11111111111111111..",
         ".................3.",
         "........1..........",
         "........1..........",
         "..................1",
         "...................",
         "...................",
         "...................",
     }},
    // Stage 6
    {4, 1, 2, {Slot(0, 2, 10, 11), Slot(20, 9, 3, 0)},
     {
         "...3...............",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         ".........3.........",
         "...................",
     }},
    // Stage 7
    {2, 2, 2, {Slot(18, 11, 4, 11), Slot(20, 3, 4, 0)},
     {
         "...................",
         "...3...............",
         "..........3........",
         "...................",
         "........1..........",
         "........1..........",
         "........1..........",
         "........1..........",
         "........1..........",
         "........1..........",
     }},
    // Stage 8
    {1, 4, 2, {Slot(19, 0, 20, 1), Slot(1, 11, 0, 10)},
     {
         "..................3",
         "................1..",
         "................1..",
         "...................",
         "..2.............2..",
         ".......1...........",
         ".......1...........",
         "..1................",
         "..1................",
         "3..................",
     }},
    // Stage 9
    {3, 3, 2, {Slot(10, 0, 10, 11), Slot(0, 3, 20, 3)},
     {
         "...................",
         "...................",
         ".........3.........",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
     }},
    // Stage 10
    {2, 3, 2, {Slot(10, 0, 11, 11), Slot(11, 0, 10, 11)},
     {
         "3.................2",
         ".........32........",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         "...................",
         ".........23........",
         "2.................3",
     }},
    // Stage 11
    {1, 2, 3, {Slot(8, 0, 20, 2), Slot(20, 6, 4, 11), Slot(0, 6, 8, 11)}, kNoCellSet},
    // Stage 12
    {2, 2, 3, {Slot(20, 9, 0, 3), Slot(14, 0, 10, 11), Slot(20, 2, 2, 11)},
     {
         "................1..",
         "..1.....3..........",
         "........2..1.......",
         "......1............",
         ".1.................",
         ".............31....",
         "....1..............",
         "..........1........",
         ".......1...........",
         ".............1.....",
     }},
    // Stage 13
    {1, 4, 3, {Slot(17, 11, 3, 0), Slot(0, 7, 17, 0), Slot(8, 0, 0, 9)},
     {
         ".....1.............",
         ".....1.....3.....2.",
         ".....1.............",
         ".....1.............",
         ".....1.......1.....",
         ".....1.......1.....",
         ".............1.....",
         ".............1.....",
         ".......3.....1.....",
         "..2..........1.....",
     }},
    // Stage 14
    {1, 2, 3, {Slot(20, 3, 11, 11), Slot(9, 0, 12, 0), Slot(8, 11, 20, 6)},
     {
         "...................",
         "...................",
         ".......3.3.3.......",
         "........2.2........",
         ".......3.3.3.......",
         "........2.2........",
         ".......3.3.3.......",
         "...................",
         "...................",
         "...................",
     }},
    // Stage 15
    {4, 4, 3, {Slot(20, 5, 14, 11), Slot(4, 11, 10, 0), Slot(14, 0, 10, 11)},
     {
         ".........2.........",
         "..........1...1....",
         "..........1...1....",
         "........3....3.....",
         "....2..............",
         "...........1.......",
         "....1........1.....",
         "....1........1.....",
         "2.......2..........",
         "...........1.......",
     }},
    // Stage 16
    {3, 3, 4, {Slot(10, 0, 6, 11), Slot(10, 11, 0, 9), Slot(14, 11, 3, 0), Slot(20, 6, 14, 0)},
     {
         ".......1...1.......",
         ".......1...1.......",
         ".........2.........",
         ".......1...1.......",
         ".......1...1.......",
         "...................",
         ".......1...1.......",
         "11.11.11...11.11.11",
         "...................",
         ".......1...1.......",
     }},
    // Stage 17
    {5, 1, 4, {Slot(8, 0, 0, 8), Slot(0, 4, 17, 11), Slot(20, 7, 14, 0), Slot(1, 0, 8, 11)},
     {
         "...................",
         "...................",
         "...................",
         ".......2...........",
         "...................",
         "...................",
         "...................",
         "...................",
         "1..................",
         "1..................",
     }},
    // Stage 18
    {8, 6, 4, {Slot(14, 11, 1, 0), Slot(2, 0, 1, 11), Slot(12, 0, 20, 8), Slot(0, 1, 18, 11)},
     {
         "............1......",
         "............1......",
         "............1......",
         "1.1111...1111......",
         "........3..........",
         ".......2....2.1....",
         "......2.......1....",
         "..............1....",
         ".............21....",
         "..............1....",
     }},
    // Stage 19
    {4, 2, 4, {Slot(8, 0, 1, 0), Slot(19, 0, 16, 11), Slot(4, 0, 17, 0), Slot(4, 11, 11, 0)},
     {
         ".....32.......23...",
         ".23...........32...",
         ".32.....23.........",
         "....23..32.......23",
         "....32.....23....32",
         "23.........32......",
         "32..............23.",
         "......23.....23.32.",
         "......32..23.32....",
         "..23......32.......",
     }},
    // Stage 20
    {2, 8, 4, {Slot(3, 0, 20, 6), Slot(20, 2, 3, 11), Slot(13, 0, 20, 7), Slot(10, 11, 20, 5)},
     {
         "...................",
         "...................",
         "...................",
         "...1111111111111111",
         "2..................",
         "..2......2.........",
         ".2.................",
         "...................",
         "...................",
         "..2................",
     }},
};

// A row of the wrong length or a stray character would shift or invent
// cells silently, so the table is checked when it is compiled.
constexpr bool RowsWellFormed(const StageLayout& stage) {
  // A stage is either all ten rows null or all ten present; a mix fails here, since LayOut would
  // otherwise read through a null row once rows[0] was set.
  if (stage.rows[0] == nullptr) {
    for (const char* row : stage.rows) {
      if (row != nullptr) return false;
    }
    return true;
  }
  for (const char* row : stage.rows) {
    if (row == nullptr) return false;
    int length = 0;
    // The length is counted in the same pass that checks characters, so a stray character fails
    // before the length is compared.
    for (; row[length] != '\0'; ++length) {
      const char c = row[length];
      if (c != '.' && c != '1' && c != '2' && c != '3') return false;
    }
    // For example, an 18-character row ends with length 18 and fails, as a 20-character one does;
    // either would move every later cell of the field.
    if (length != kFieldColumns) return false;
  }
  return true;
}

constexpr bool TableWellFormed() {
  for (const StageLayout& stage : kStages) {
    if (!RowsWellFormed(stage)) return false;
    // Keeps LayOut's copy loop inside the four-slot arrays and makes every stage have at least one
    // route.
    if (stage.routeCount < 1 || stage.routeCount > kRouteSlots) return false;
  }
  return true;
}
// Every function the check calls is constexpr, so a bad table is a compile error, not a wrong
// board at run time.
static_assert(TableWellFormed(), "every stage row is 19 of . 1 2 3, ten rows or none");

void LayOut(const StageLayout& stage, GameState& state) {
  state.stock1 = stage.stock1;
  state.stock2 = stage.stock2;
  for (int slot = 0; slot < stage.routeCount; ++slot) state.routes[slot] = stage.routes[slot];
  if (stage.rows[0] == nullptr) return;
  for (int row = 0; row < kFieldRows; ++row) {
    for (int column = 0; column < kFieldColumns; ++column) {
      // The check above guarantees exactly 19 characters per row, so this index stays inside the
      // string.
      const char c = stage.rows[row][column];
      // The digit maps straight onto its cell code: '1' gives 1 (wall), '2' and '3' the two fixed
      // mirrors; '.' is skipped because the reset board already holds 0. For example, stage 3's
      // last row has '1' at columns 8 and 10, giving walls at board[9][10] and board[11][10],
      // since the board is indexed [x][y].
      if (c != '.') state.board[column + 1][row + 1] = c - '0';
    }
  }
}

}  // namespace

void SetupStage(GameState& state) {
  // Placement counts this down before reading keys, so the first key read comes on the tenth
  // placement frame and a key still held from the screen before does nothing.
  state.keyCountdown = 10;
  state.tool = kToolPointer;
  // Zeroed here so that a stage number outside 1..20, which lays out nothing, starts with empty
  // stocks.
  state.stock1 = 0;
  state.stock2 = 0;
  // Clears the whole 22 x 22 grid, border and the spare cells past it included, so no mirror or
  // wall from the previous stage survives.
  for (auto& column : state.board) column.fill(kCellEmpty);
  // 0 counts as not reached for the result screen until a trace overwrites it.
  state.routeReached.fill(0);
  for (Ball& ball : state.balls) ball.direction = kDirRight;
  for (int slot = 0; slot < kRouteSlots; ++slot) {
    // -1 in all four coordinates marks a slot as empty; LayOut then overwrites only the slots its
    // stage uses.
    state.routes[slot] = Route{{-1, -1}, {-1, -1}};
    Ball& ball = state.balls[slot];
    ball.pixelX = 999;
    ball.pixelY = 999;
    ball.cellX = -1;
    ball.cellY = -1;
  }
  // Any other value, such as 21 after the last stage, lays out nothing.
  if (state.currentStage >= 1 && state.currentStage <= kStageCount) {
    // Stage n is stored at index n - 1, so stage 1 reads kStages[0].
    LayOut(kStages[state.currentStage - 1], state);
  }
}
