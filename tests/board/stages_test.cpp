/*
 * Checks SetupStage and the twenty-stage table it lays out. Each state starts scrambled, with
 * every byte set to one pattern, so a field setup forgets to write shows up in field checks or in
 * whole-state memcmp. One group checks the attempt reset, what setup leaves alone, and that
 * restarting after play matches a first setup. The other checks each stage's layout against
 * hand-counted figures. It also places the mirrors held in kStageSolutions, as a player would, and
 * traces every route.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "board.h"
#include "common/stage_solutions.h"
#include "stages.h"

namespace {

// A state in which every field holds a value stage setup never writes, so a
// field it forgets to set shows.
GameState Scrambled(std::int32_t stage) {
  GameState state;
  // Every byte gets the same pattern, so any field left unwritten holds the same recognisable
  // value.
  std::memset(&state, 0x5A, sizeof state);
  state.currentStage = stage;
  return state;
}

GameState SetUpStage(std::int32_t stage) {
  GameState state = Scrambled(stage);
  SetupStage(state);
  return state;
}

// Both ends at (-1, -1) mark an unused slot, as in kEmptySlot.
bool IsEmptySlot(const Route& route) {
  return route.launcher.x == -1 && route.launcher.y == -1 && route.target.x == -1 &&
         route.target.y == -1;
}

constexpr Route kEmptySlot{{-1, -1}, {-1, -1}};

void ExpectRoute(const Route& actual, const Route& expected) {
  EXPECT_EQ(actual.launcher.x, expected.launcher.x);
  EXPECT_EQ(actual.launcher.y, expected.launcher.y);
  EXPECT_EQ(actual.target.x, expected.target.x);
  EXPECT_EQ(actual.target.y, expected.target.y);
}

// The field is columns 1..19 and rows 1..10; columns 0 and 20 and rows 0 and 11 are the edges
// where launchers and targets sit.
bool InField(std::int32_t x, std::int32_t y) { return x >= 1 && x <= 19 && y >= 1 && y <= 10; }

// Corners excluded: a launcher there would have two start sides.
bool OnExactlyOneEdge(const Cell& cell) {
  const bool leftOrRight = (cell.x == 0 || cell.x == 20) && cell.y >= 1 && cell.y <= 10;
  const bool topOrBottom = (cell.y == 0 || cell.y == 11) && cell.x >= 1 && cell.x <= 19;
  // Exactly one of the two may hold. (3, 0) is only top, so true; (0, 0) fails both ranges, since
  // its other coordinate is 0, so false.
  return leftOrRight != topOrBottom;
}

bool Clears(const GameState& state) {
  // Empty slots are traced too, with their -1 ends. A stage with fewer than four routes can
  // therefore clear only if TraceRoute gives 1 for them.
  for (const Route& route : state.routes) {
    if (TraceRoute(state.board, route.launcher.x, route.launcher.y, route.target.x,
                   route.target.y) != 1) {
      return false;
    }
  }
  return true;
}

void ExpectAttemptReset(const GameState& state) {
  EXPECT_EQ(state.keyCountdown, 10);
  EXPECT_EQ(state.tool, kToolPointer);
  // The reset covers all four slots, empty ones included.
  for (int slot = 0; slot < kRouteSlots; ++slot) {
    EXPECT_EQ(state.routeReached[slot], 0) << "slot " << slot;
    const Ball& ball = state.balls[slot];
    EXPECT_EQ(ball.cellX, -1);
    EXPECT_EQ(ball.cellY, -1);
    EXPECT_EQ(ball.pixelX, 999);
    EXPECT_EQ(ball.pixelY, 999);
    EXPECT_EQ(ball.direction, kDirRight);
  }
}

TEST(StageSetup, StageOneFieldByField) {
  GameState state = Scrambled(1);
  state.bestStage = 6;
  state.mouseCountdown = 3;
  SetupStage(state);

  EXPECT_EQ(state.currentStage, 1);
  EXPECT_EQ(state.stock1, 2);
  EXPECT_EQ(state.stock2, 2);
  ExpectRoute(state.routes[0], {{3, 0}, {8, 11}});
  ExpectRoute(state.routes[1], {{0, 7}, {20, 4}});
  ExpectRoute(state.routes[2], kEmptySlot);
  ExpectRoute(state.routes[3], kEmptySlot);
  // The whole array, edges included, must be zero, since stage 1 has no walls and no fixed
  // mirrors.
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) ASSERT_EQ(state.board[x][y], 0) << x << ", " << y;
  }
  ExpectAttemptReset(state);

  // What belongs to the whole run, not to one attempt, is left alone.
  const GameState before = Scrambled(1);
  EXPECT_EQ(state.bestStage, 6);
  EXPECT_EQ(state.mouseCountdown, 3);
  for (int slot = 0; slot < kRouteSlots; ++slot) EXPECT_EQ(state.balls[slot].done, before.balls[slot].done);
  EXPECT_EQ(std::memcmp(&state.assets, &before.assets, sizeof state.assets), 0);
}

TEST(StageSetup, StageFourHasOneRouteBetweenNeighbours) {
  const GameState state = SetUpStage(4);
  EXPECT_EQ(state.stock1, 2);
  EXPECT_EQ(state.stock2, 2);
  // The only route joins two neighbouring cells on the left edge.
  ExpectRoute(state.routes[0], {{0, 5}, {0, 6}});
  for (int slot = 1; slot < kRouteSlots; ++slot) ExpectRoute(state.routes[slot], kEmptySlot);
  ExpectAttemptReset(state);
  // The four corners of its drawing, and a cell of each kind inside.
  const struct {
    std::int32_t x, y, code;
  } cells[] = {{1, 1, 3}, {19, 1, 1}, {1, 10, 1}, {19, 10, 3}, {5, 2, 2}, {2, 3, 1},
               {4, 4, 1}, {1, 5, 3}, {1, 6, 2}, {2, 6, 0}, {15, 9, 2}, {10, 5, 0}};
  for (const auto& c : cells) EXPECT_EQ(state.board[c.x][c.y], c.code) << c.x << ", " << c.y;
}

TEST(StageSetup, StageOutsideTheTableLaysOutNothing) {
  // Zero, the values just past both ends of 1..20, and the int extremes. None of them lays out
  // anything, yet each still gets the attempt reset.
  for (const std::int32_t stage : {0, 21, -1, 22, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(stage);
    const GameState state = SetUpStage(stage);
    EXPECT_EQ(state.stock1, 0);
    EXPECT_EQ(state.stock2, 0);
    for (const Route& route : state.routes) EXPECT_TRUE(IsEmptySlot(route));
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) ASSERT_EQ(state.board[x][y], 0) << x << ", " << y;
    }
    ExpectAttemptReset(state);
  }
}

// Restarting a stage, after mirrors were placed, tools picked and a run
// made, must leave exactly the state of a first setup.
TEST(StageSetup, SetupAfterPlayStartsAfresh) {
  for (std::int32_t stage = 1; stage <= kStageCount; ++stage) {
    SCOPED_TRACE(stage);
    const GameState fresh = SetUpStage(stage);
    // played is changed as play would change it: the solution's mirrors are placed, each taking
    // one from its stock, another tool is picked, and the countdown, reached routes and balls are
    // altered.
    GameState played = fresh;
    const StageSolution& solution = kStageSolutions[stage - 1];
    for (const PlacedMirror& mirror : solution.mirrors) {
      // A zero code ends a solution's list.
      if (mirror.code == 0) break;
      played.board[mirror.x][mirror.y] = mirror.code;
      (mirror.code == kCellPlacedMirror1 ? played.stock1 : played.stock2)--;
    }
    played.tool = kToolMirror2;
    played.keyCountdown = 4;
    played.routeReached.fill(1);
    // done is carried over unchanged, since setup leaves it alone and changing it here would make
    // the comparison fail.
    for (Ball& ball : played.balls) ball = Ball{5, 6, 166, 220, kDirUp, ball.done};
    SetupStage(played);
    // Comparing the whole state byte by byte shows any field setup fails to restore.
    EXPECT_EQ(std::memcmp(&played, &fresh, sizeof fresh), 0);
  }
}

// Per stage: the number of routes, and of walls and fixed mirrors of each
// orientation in its drawing, counted from the stage table.
struct StageCounts {
  std::int32_t stage;
  int routes;
  int walls;
  int fixed1;
  int fixed2;
};

constexpr StageCounts kStageCounts[] = {
    {1, 2, 0, 0, 0},    {2, 2, 0, 0, 0},   {3, 2, 2, 0, 0},    {4, 1, 26, 5, 3},
    {5, 2, 20, 1, 1},   {6, 2, 0, 0, 2},   {7, 2, 6, 0, 2},    {8, 2, 6, 2, 2},
    {9, 2, 0, 0, 1},    {10, 2, 0, 4, 4},  {11, 3, 0, 0, 0},   {12, 3, 10, 1, 2},
    {13, 3, 12, 2, 2},  {14, 3, 0, 4, 9},  {15, 3, 10, 4, 2},  {16, 4, 24, 1, 0},
    {17, 4, 2, 1, 0},   {18, 4, 17, 4, 1}, {19, 4, 0, 24, 24}, {20, 4, 16, 5, 0},
};

TEST(StageTable, EveryStageKeepsTheLayoutRules) {
  // Across all stages both stocks must be at least 1, and for each kind the lowest must be 1 and
  // the highest 8.
  int lowest1 = INT_MAX, highest1 = INT_MIN, lowest2 = INT_MAX, highest2 = INT_MIN;
  for (const StageCounts& expected : kStageCounts) {
    SCOPED_TRACE(expected.stage);
    const GameState state = SetUpStage(expected.stage);

    int routes = 0;
    for (const Route& route : state.routes) {
      if (IsEmptySlot(route)) continue;
      // Filled slots must come first: a filled slot's index must equal the number of filled slots
      // before it, so an empty slot followed by a filled one fails.
      EXPECT_EQ(&route - state.routes.data(), routes) << "a gap before this slot";
      ++routes;
      EXPECT_TRUE(OnExactlyOneEdge(route.launcher)) << route.launcher.x << ", " << route.launcher.y;
      EXPECT_TRUE(OnExactlyOneEdge(route.target)) << route.target.x << ", " << route.target.y;
    }
    EXPECT_EQ(routes, expected.routes);
    // The ends are numbered 0..2 × routes - 1, with route i / 2, its launcher for even i and its
    // target for odd i. With two routes, i = 3 is route 1's target. Each pair is compared once, so
    // no two ends share a cell.
    for (int i = 0; i < 2 * routes; ++i) {
      const Route& a = state.routes[i / 2];
      const Cell& first = i % 2 == 0 ? a.launcher : a.target;
      for (int j = i + 1; j < 2 * routes; ++j) {
        const Route& b = state.routes[j / 2];
        const Cell& second = j % 2 == 0 ? b.launcher : b.target;
        EXPECT_FALSE(first.x == second.x && first.y == second.y) << "ends " << i << " and " << j;
      }
    }

    int walls = 0, fixed1 = 0, fixed2 = 0;
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        const std::int32_t code = state.board[x][y];
        // Cells off the field, edges included, must hold 0. Inside the field codes stay within
        // 0..3, and walls and fixed mirrors of each kind are counted.
        if (!InField(x, y)) {
          ASSERT_EQ(code, 0) << "off the field at " << x << ", " << y;
          continue;
        }
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 3) << "at " << x << ", " << y;
        walls += code == kCellWall;
        fixed1 += code == kCellFixedMirror1;
        fixed2 += code == kCellFixedMirror2;
      }
    }
    EXPECT_EQ(walls, expected.walls);
    EXPECT_EQ(fixed1, expected.fixed1);
    EXPECT_EQ(fixed2, expected.fixed2);

    EXPECT_GE(state.stock1, 1);
    EXPECT_GE(state.stock2, 1);
    lowest1 = std::min(lowest1, state.stock1);
    highest1 = std::max(highest1, state.stock1);
    lowest2 = std::min(lowest2, state.stock2);
    highest2 = std::max(highest2, state.stock2);
  }
  EXPECT_EQ(lowest1, 1);
  EXPECT_EQ(highest1, 8);
  EXPECT_EQ(lowest2, 1);
  EXPECT_EQ(highest2, 8);
}

// Each held placement is played as the player would: only on empty field
// cells, never more mirrors than the stocks, and then every route is traced.
TEST(StageTable, EveryStageCanBeCleared) {
  for (std::int32_t stage = 1; stage <= kStageCount; ++stage) {
    SCOPED_TRACE(stage);
    GameState state = SetUpStage(stage);
    // A stage that cleared with nothing placed would make its solution prove nothing.
    EXPECT_FALSE(Clears(state)) << "cleared with no mirror placed";
    const StageSolution& solution = kStageSolutions[stage - 1];
    // Solutions are indexed by stage - 1, and each entry's stored stage guards against a
    // misordered table.
    ASSERT_EQ(solution.stage, stage);
    for (const PlacedMirror& mirror : solution.mirrors) {
      if (mirror.code == 0) break;
      ASSERT_TRUE(InField(mirror.x, mirror.y)) << mirror.x << ", " << mirror.y;
      ASSERT_EQ(state.board[mirror.x][mirror.y], kCellEmpty) << mirror.x << ", " << mirror.y;
      ASSERT_TRUE(mirror.code == kCellPlacedMirror1 || mirror.code == kCellPlacedMirror2);
      // stock refers into state, so the decrement spends from the stage's own stock1 or stock2.
      std::int32_t& stock = mirror.code == kCellPlacedMirror1 ? state.stock1 : state.stock2;
      ASSERT_GT(stock, 0) << "stock of code " << mirror.code << " exhausted";
      --stock;
      state.board[mirror.x][mirror.y] = mirror.code;
    }
    EXPECT_TRUE(Clears(state));
  }
}

}  // namespace
