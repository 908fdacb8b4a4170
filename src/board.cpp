#include "board.h"

namespace {

bool InField(std::int32_t x, std::int32_t y) {
  return x > 0 && x < kBorderRight && y > 0 && y < kBorderBottom;
}

// A path from a launcher on the ring visits each (cell, direction) at most
// once, so it ends within 761 moves; the limit only guards callers that pass
// coordinates off the ring.
constexpr int kMoveLimit = 1001;

}  // namespace

std::int32_t TurnAtMirror(std::int32_t code, std::int32_t direction) {
  // Indexed by the entering direction: right, up, left, down.
  static constexpr std::int32_t kFirst[4] = {kDirDown, kDirLeft, kDirUp, kDirRight};
  static constexpr std::int32_t kSecond[4] = {kDirUp, kDirRight, kDirDown, kDirLeft};
  if (direction < 0 || direction > 3) return direction;
  if (code == kCellFixedMirror1 || code == kCellPlacedMirror1) return kFirst[direction];
  if (code == kCellFixedMirror2 || code == kCellPlacedMirror2) return kSecond[direction];
  return direction;
}

std::int32_t StartDirection(std::int32_t launcherX, std::int32_t launcherY) {
  if (launcherX == 0) return kDirRight;
  if (launcherX == kBorderRight) return kDirLeft;
  if (launcherY == 0) return kDirDown;
  if (launcherY == kBorderBottom) return kDirUp;
  return kDirRight;
}

std::int32_t TraceRoute(const Board& board, std::int32_t launcherX, std::int32_t launcherY,
                        std::int32_t targetX, std::int32_t targetY) {
  // An empty slot holds -1 in all four coordinates and must count as reached
  // without touching the board, so this test comes before anything else.
  if (launcherX == targetX && launcherY == targetY) return 1;

  std::int32_t x = launcherX;
  std::int32_t y = launcherY;
  std::int32_t direction = StartDirection(launcherX, launcherY);
  for (int move = 0; move < kMoveLimit; ++move) {
    switch (direction) {
      case kDirRight: ++x; break;
      case kDirUp: --y; break;
      case kDirLeft: --x; break;
      default: ++y; break;
    }
    // The target test comes first, so a target on the ring is reached by the
    // move onto it; every other ring cell then ends the path.
    if (x == targetX && y == targetY) return 1;
    // Bounds before lookup: a trace never reads a cell off the field.
    if (!InField(x, y)) return 0;
    const std::int32_t code = board[x][y];
    if (code == kCellWall) return 0;
    direction = TurnAtMirror(code, direction);
  }
  return 0;
}
