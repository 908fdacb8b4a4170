#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "board.h"

namespace {

struct Mirror {
  std::int32_t x;
  std::int32_t y;
  std::int32_t code;
};

Board MakeBoard(const std::vector<Mirror>& cells) {
  Board board{};
  for (const Mirror& cell : cells) board[cell.x][cell.y] = cell.code;
  return board;
}

struct TraceCase {
  std::string name;
  std::vector<Mirror> cells;
  Cell launcher;
  Cell target;
  std::int32_t expected;
};

// Boards built from a few cells; the rest of the field is empty. Each case
// is traced as it stands and again with every mirror swapped for the other
// kind of the same orientation (a stage's fixed one for the player's, and
// back): the trace must not tell them apart.
const TraceCase kTraceCases[] = {
    // Stage 1's first route turned twice: down from (3, 0), right at (3, 5),
    // down at (8, 5) onto its target (8, 11).
    {"two turns reach", {{3, 5, 4}, {8, 5, 4}}, {3, 0}, {8, 11}, 1},
    {"two turns, wrong orientation", {{3, 5, 5}}, {3, 0}, {8, 11}, 0},
    {"two turns, no mirror", {}, {3, 0}, {8, 11}, 0},
    {"two turns, one fixed one placed", {{3, 5, 2}, {8, 5, 4}}, {3, 0}, {8, 11}, 1},
    // Start directions: straight across from each side, and the first move
    // lands next to the launcher, which a target there catches.
    {"left side starts right", {}, {0, 4}, {20, 4}, 1},
    {"right side starts left", {}, {20, 4}, {0, 4}, 1},
    {"top side starts down", {}, {7, 0}, {7, 11}, 1},
    {"bottom side starts up", {}, {7, 11}, {7, 0}, 1},
    {"first move from the left", {}, {0, 6}, {1, 6}, 1},
    {"first move from the right", {}, {20, 6}, {19, 6}, 1},
    {"first move from the top", {}, {9, 0}, {9, 1}, 1},
    {"first move from the bottom", {}, {9, 11}, {9, 10}, 1},
    // Any ring cell but the target ends the path.
    {"off the right side beside the target", {}, {0, 4}, {20, 5}, 0},
    {"off the top side beside the target", {}, {7, 11}, {8, 0}, 0},
    {"turned onto a ring cell not its target", {{10, 4, 5}}, {0, 4}, {10, 11}, 0},
    {"turned onto the target", {{10, 4, 5}}, {0, 4}, {10, 0}, 1},
    // A wall absorbs, whatever lies beyond it.
    {"wall before the target", {{10, 4, 1}}, {0, 4}, {20, 4}, 0},
    {"wall behind a mirror", {{10, 4, 4}, {10, 7, 1}}, {0, 4}, {10, 11}, 0},
    {"wall beside the path", {{10, 5, 1}}, {0, 4}, {20, 4}, 1},
    // Right to (10, 5), down to (10, 8), left to (6, 8), up across its own
    // path to (6, 3), right to (10, 3), down into (10, 5) again, which now
    // turns it right to the target.
    {"same mirror met twice", {{10, 5, 4}, {10, 8, 5}, {6, 8, 4}, {6, 3, 5}, {10, 3, 4}},
     {0, 5}, {20, 5}, 1},
};

void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

class TraceRouteTable : public ::testing::TestWithParam<TraceCase> {};

// The board with each mirror swapped for the other kind of its orientation.
Board OtherKindOfMirror(Board board) {
  for (auto& column : board) {
    for (auto& code : column) {
      switch (code) {
        case kCellFixedMirror1: code = kCellPlacedMirror1; break;
        case kCellFixedMirror2: code = kCellPlacedMirror2; break;
        case kCellPlacedMirror1: code = kCellFixedMirror1; break;
        case kCellPlacedMirror2: code = kCellFixedMirror2; break;
        default: break;
      }
    }
  }
  return board;
}

TEST_P(TraceRouteTable, GivesExpectedResultWithEitherKindOfMirror) {
  const TraceCase& c = GetParam();
  const Board board = MakeBoard(c.cells);
  EXPECT_EQ(TraceRoute(board, c.launcher.x, c.launcher.y, c.target.x, c.target.y), c.expected) << "as given";
  EXPECT_EQ(TraceRoute(OtherKindOfMirror(board), c.launcher.x, c.launcher.y, c.target.x, c.target.y), c.expected)
      << "each mirror swapped for the other kind";
}

INSTANTIATE_TEST_SUITE_P(Board, TraceRouteTable, ::testing::ValuesIn(kTraceCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// One mirror at (10, 5), approached from each side: the ring cell on which
// the path leaves shows the direction it turned to.
TEST(TraceRoute, EachMirrorTurnsEachDirectionByItsTable) {
  const Cell fromSide[4] = {{0, 5}, {10, 11}, {20, 5}, {10, 0}};  // start right, up, left, down
  const Cell exitFor[4] = {{20, 5}, {10, 0}, {0, 5}, {10, 11}};   // leaving right, up, left, down
  const std::int32_t firstTable[4] = {kDirDown, kDirLeft, kDirUp, kDirRight};
  const std::int32_t secondTable[4] = {kDirUp, kDirRight, kDirDown, kDirLeft};
  for (std::int32_t code = kCellFixedMirror1; code <= kCellPlacedMirror2; ++code) {
    const bool first = code == kCellFixedMirror1 || code == kCellPlacedMirror1;
    Board board = MakeBoard({{10, 5, code}});
    for (std::int32_t in = 0; in < 4; ++in) {
      const std::int32_t out = first ? firstTable[in] : secondTable[in];
      EXPECT_EQ(TurnAtMirror(code, in), out) << "code " << code << " direction " << in;
      const Cell launcher = fromSide[in];
      EXPECT_EQ(StartDirection(launcher.x, launcher.y), in);
      for (std::int32_t exit = 0; exit < 4; ++exit) {
        const Cell target = exitFor[exit];
        if (target.x == launcher.x && target.y == launcher.y) continue;
        EXPECT_EQ(TraceRoute(board, launcher.x, launcher.y, target.x, target.y), exit == out ? 1 : 0)
            << "code " << code << " entering " << in << " leaving " << exit;
      }
    }
  }
}

// The sides are tested left, right, top, bottom: that order only shows on
// cells that lie on two sides, the corners.
TEST(TraceRoute, StartDirectionTakesTheFirstSideThatHolds) {
  const struct {
    Cell launcher;
    std::int32_t direction;
  } cases[] = {{{0, 0}, kDirRight}, {{0, 11}, kDirRight}, {{20, 0}, kDirLeft},
               {{20, 11}, kDirLeft}, {{5, 0}, kDirDown}, {{5, 11}, kDirUp}};
  for (const auto& c : cases) {
    EXPECT_EQ(StartDirection(c.launcher.x, c.launcher.y), c.direction)
        << c.launcher.x << ", " << c.launcher.y;
  }
}

// An empty slot, or any slot whose launcher is its target, counts as reached
// before the board is looked at: a board of walls would stop any path.
TEST(TraceRoute, SlotWhoseLauncherIsItsTargetIsReached) {
  Board walls{};
  for (auto& column : walls) column.fill(kCellWall);
  const Cell same[] = {{-1, -1}, {0, 5}, {7, 0}, {3, 3}};
  for (const Cell& cell : same) {
    EXPECT_EQ(TraceRoute(walls, cell.x, cell.y, cell.x, cell.y), 1) << cell.x << ", " << cell.y;
  }
  EXPECT_EQ(TraceRoute(walls, 0, 5, 20, 5), 0);
}

// From a cell off the ring a path can circle for ever; the move limit ends it.
// Right from (3, 5) round the loop (6, 5), (6, 2), (2, 2), (2, 5) and back.
TEST(TraceRoute, EndlessLoopEndsAtTheMoveLimit) {
  const Board board = MakeBoard({{6, 5, 5}, {6, 2, 4}, {2, 2, 5}, {2, 5, 4}});
  EXPECT_EQ(TraceRoute(board, 3, 5, 0, 0), 0);
  EXPECT_EQ(TraceRoute(board, 3, 5, 4, 2), 1);  // on the loop: found on the way round
}

}  // namespace
