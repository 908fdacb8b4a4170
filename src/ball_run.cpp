#include "board.h"
#include "board_view.h"
#include "gamelib/gamelib.h"
#include "screens.h"

namespace {

constexpr std::int32_t kPixelsPerFrame = 7;
constexpr int kFramesPerCell = 4;  // 4 x 7 = 28 pixels: one cell
constexpr int kAfterRunFrames = 24;
constexpr std::int32_t kGonePixel = 999;
// The top-left pixels of the board's outer cells. The top bound is 51, not
// 52; a ball's pixelY on the board differs from 52 by a multiple of 7, so
// both give the same answers.
constexpr Rect kBallBounds{26, 586, 51, 360};

void PlaceBallsAtLaunchers(GameState& state) {
  for (int slot = 0; slot < kRouteSlots; ++slot) {
    Ball& ball = state.balls[slot];
    const Route& route = state.routes[slot];
    ball.done = 0;
    ball.cellX = route.launcher.x;
    ball.cellY = route.launcher.y;
    // An empty slot keeps the pixel (999, 999) and direction of stage setup.
    if (route.launcher.x == route.target.x && route.launcher.y == route.target.y) continue;
    ball.pixelX = CellPixelX(route.launcher.x);
    ball.pixelY = CellPixelY(route.launcher.y);
    ball.direction = StartDirection(route.launcher.x, route.launcher.y);
  }
}

void MoveBallPixels(Ball& ball) {
  switch (ball.direction) {
    case kDirRight: ball.pixelX += kPixelsPerFrame; break;
    case kDirUp: ball.pixelY -= kPixelsPerFrame; break;
    case kDirLeft: ball.pixelX -= kPixelsPerFrame; break;
    case kDirDown: ball.pixelY += kPixelsPerFrame; break;
    default: break;
  }
}

// Unlike a trace, a ball has no target or border test: it runs over the
// border and off the board, where every cell reads 0. Its cell is held at
// column 0 and row 0, and no longer moved once past column 20 or row 11.
void MoveBallCell(Ball& ball, const Board& board) {
  if (ball.cellX < 0 || ball.cellY < 0 || ball.cellX > kBorderRight || ball.cellY > kBorderBottom) return;
  switch (ball.direction) {
    case kDirRight: ++ball.cellX; break;
    case kDirUp: if (ball.cellY > 0) --ball.cellY; break;
    case kDirLeft: if (ball.cellX > 0) --ball.cellX; break;
    case kDirDown: ++ball.cellY; break;
    default: break;
  }
  const std::int32_t code = board[ball.cellX][ball.cellY];
  if (code == kCellWall) {
    ball.cellX = kBorderRight;
    ball.cellY = kBorderBottom;
    ball.pixelX = kGonePixel;
    ball.pixelY = kGonePixel;
  } else if (code >= kCellFixedMirror1 && code <= kCellPlacedMirror2) {
    ball.direction = TurnAtMirror(code, ball.direction);
  }
}

// Layers 1 to 5, then per slot its number, its ball and the ball's target
// test, then layers 7 to 9.
void DrawRunFrame(const GameState& state) {
  DrawBoardBase(state);
  for (int slot = 0; slot < kRouteSlots; ++slot) {
    const Ball& ball = state.balls[slot];
    const Cell& target = state.routes[slot].target;
    DrawSlotNumber(state, slot);
    if (kBallBounds.Contains(ball.pixelX, ball.pixelY)) {
      gamelib::DrawImage(ball.pixelX, ball.pixelY, state.assets.ball, true);
    }
    if (ball.pixelX == CellPixelX(target.x) && ball.pixelY == CellPixelY(target.y)) {
      gamelib::PlaySound(state.assets.onepoint09);
    }
  }
  DrawStocks(state);
  DrawStageText(state, state.currentStage);
}

// Per cell step: one checked message handling and clear, four frames whose
// results are not acted on, then the balls advance one cell.
void RunCellSteps(GameState& state) {
  if (gamelib::PresentFrame() != 0) return;
  for (;;) {
    if (gamelib::HandleMessages() != 0) return;
    if (gamelib::ClearDrawTarget() != 0) return;
    for (int frame = 0; frame < kFramesPerCell; ++frame) {
      for (Ball& ball : state.balls) MoveBallPixels(ball);
      gamelib::ClearDrawTarget();
      DrawRunFrame(state);
      gamelib::PresentFrame();
    }
    for (Ball& ball : state.balls) MoveBallCell(ball, state.board);
    bool allDone = true;
    for (Ball& ball : state.balls) {
      if (!kBallBounds.Contains(ball.pixelX, ball.pixelY)) ball.done = 1;
      allDone = allDone && ball.done == 1;
    }
    if (allDone) return;
    // Shows the fourth frame once more: the cell step lasts five refreshes.
    if (gamelib::PresentFrame() != 0) return;
  }
}

// The board without balls for 24 frames; the last is left for the result
// screen to present.
void RunAfterRunFrames(const GameState& state) {
  int remaining = kAfterRunFrames;
  if (gamelib::PresentFrame() != 0) return;
  for (;;) {
    if (gamelib::HandleMessages() != 0) return;
    if (gamelib::ClearDrawTarget() != 0) return;
    DrawBoardBase(state);
    DrawStocks(state);
    DrawStageText(state, state.currentStage);
    DrawRouteNumbers(state);
    if (--remaining == 0) return;
    if (gamelib::PresentFrame() != 0) return;
  }
}

}  // namespace

void RunBalls(GameState& state) {
  PlaceBallsAtLaunchers(state);
  RunCellSteps(state);
  RunAfterRunFrames(state);
}
