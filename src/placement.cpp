#include "board.h"
#include "board_view.h"
#include "gamelib/gamelib.h"
#include "screens.h"

namespace {

constexpr int kCountdownFrames = 10;
constexpr int kCursorLevel = 128;

constexpr Rect kStock1Area{30, 168, 420, 472};
constexpr Rect kStock2Area{180, 318, 420, 472};
// One pixel inside the pointer cells' range on three sides: a press on
// x 54, x 576 or y 80 shows the cursor on a cell but counts as a press elsewhere.
constexpr Rect kFieldArea{55, 575, 81, 359};

struct PointerCell {
  std::int32_t x;  // 0: no cell
  std::int32_t y;
};

PointerCell CellUnderPointer(std::int32_t mouseX, std::int32_t mouseY) {
  PointerCell cell{0, 0};
  if (54 <= mouseX && mouseX <= 576) cell.x = 1 + (mouseX - 54) / kCellPixels;
  if (80 <= mouseY && mouseY <= 359) cell.y = 1 + (mouseY - 80) / kCellPixels;
  return cell;
}

void DrawToolCursor(const GameState& state, PointerCell cell) {
  if (cell.x == 0 || cell.y == 0) return;
  const Assets& a = state.assets;
  const int image = state.tool == kToolMirror1 ? a.slash1 : state.tool == kToolMirror2 ? a.slash2 : a.cursorOn;
  gamelib::SetBlendMode(gamelib::BlendMode::kAlpha, kCursorLevel);
  gamelib::DrawImage(CellPixelX(cell.x), CellPixelY(cell.y), image, true);
  gamelib::SetBlendMode(gamelib::BlendMode::kAlpha, 255);
}

bool LeftHeld() { return (gamelib::ReadMouseButtons() & gamelib::kMouseLeft) != 0; }

// A press on the field: the pointer takes back the player's mirrors, a mirror
// tool places on empty cells only.
void PressOnField(GameState& state, PointerCell cell) {
  std::int32_t& code = state.board[cell.x][cell.y];
  if (state.tool == kToolPointer) {
    if (code == kCellPlacedMirror1) {
      code = kCellEmpty;
      ++state.stock1;
    } else if (code == kCellPlacedMirror2) {
      code = kCellEmpty;
      ++state.stock2;
    }
  } else if (code == kCellEmpty) {
    std::int32_t& stock = state.tool == kToolMirror1 ? state.stock1 : state.stock2;
    code = state.tool == kToolMirror1 ? kCellPlacedMirror1 : kCellPlacedMirror2;
    if (--stock == 0) state.tool = kToolPointer;
  }
  state.mouseCountdown = kCountdownFrames;
}

// Each test reads the buttons anew; the first whose condition holds acts.
void HandlePresses(GameState& state, std::int32_t mouseX, std::int32_t mouseY, PointerCell cell) {
  if (LeftHeld() && kStock1Area.Contains(mouseX, mouseY)) {
    if (state.stock1 != 0) state.tool = kToolMirror1;
  } else if (LeftHeld() && kStock2Area.Contains(mouseX, mouseY)) {
    if (state.stock2 != 0) state.tool = kToolMirror2;
  } else if (LeftHeld() && kFieldArea.Contains(mouseX, mouseY)) {
    if (state.mouseCountdown == 0) PressOnField(state, cell);
  } else if (LeftHeld()) {
    state.tool = kToolPointer;
  }
}

// Main-row key first; the keypad key is read only when the main one is up.
bool EitherHeld(int mainKey, int keypadKey) {
  return gamelib::ReadKey(mainKey) != 0 || gamelib::ReadKey(keypadKey) != 0;
}

// The tool keys all take effect in turn, so the last one its stock allows
// wins; R, Escape and Enter leave the screen, in that order of precedence.
// Tool keys count any non-zero read as held; the others only a read of 1.
bool ReadKeys(GameState& state, PlacementEnd* end) {
  if (EitherHeld(gamelib::key::k3, gamelib::key::kKeypad3)) {
    state.tool = kToolPointer;
    state.keyCountdown = kCountdownFrames;
  }
  if (EitherHeld(gamelib::key::k1, gamelib::key::kKeypad1) && state.stock1 != 0) {
    state.tool = kToolMirror1;
    state.keyCountdown = kCountdownFrames;
  }
  if (EitherHeld(gamelib::key::k2, gamelib::key::kKeypad2) && state.stock2 != 0) {
    state.tool = kToolMirror2;
    state.keyCountdown = kCountdownFrames;
  }
  if (gamelib::ReadKey(gamelib::key::kR) == 1) {
    gamelib::PlaySound(state.assets.system46);
    *end = PlacementEnd::kRestart;
    return true;
  }
  if (gamelib::ReadKey(gamelib::key::kEscape) == 1) {
    gamelib::PlaySound(state.assets.system46);
    *end = PlacementEnd::kStageSelect;
    return true;
  }
  if (gamelib::ReadKey(gamelib::key::kEnter) == 1) {
    state.keyCountdown = kCountdownFrames;  // the result screen counts it down before reading keys
    *end = PlacementEnd::kRun;
    return true;
  }
  return false;
}

}  // namespace

PlacementEnd RunPlacement(GameState& state) {
  if (gamelib::PresentFrame() != 0) return PlacementEnd::kFrameCheck;
  for (;;) {
    if (gamelib::HandleMessages() != 0) return PlacementEnd::kFrameCheck;
    if (gamelib::ClearDrawTarget() != 0) return PlacementEnd::kFrameCheck;

    DrawBoardBase(state);
    DrawRouteNumbers(state);
    DrawStocks(state);
    DrawStageText(state, state.currentStage);

    int mouseX = 0;
    int mouseY = 0;
    gamelib::ReadMousePosition(&mouseX, &mouseY);
    const PointerCell cell = CellUnderPointer(mouseX, mouseY);
    DrawToolCursor(state, cell);

    if (state.mouseCountdown > 0) --state.mouseCountdown;
    HandlePresses(state, mouseX, mouseY, cell);

    if (state.keyCountdown > 0) --state.keyCountdown;
    PlacementEnd end = PlacementEnd::kFrameCheck;
    // A frame left by a key traces nothing: the run and the clear decision
    // then go by the previous frame's trace.
    if (state.keyCountdown == 0 && ReadKeys(state, &end)) return end;

    for (int slot = 0; slot < kRouteSlots; ++slot) {
      const Route& route = state.routes[slot];
      state.routeReached[slot] =
          TraceRoute(state.board, route.launcher.x, route.launcher.y, route.target.x, route.target.y);
    }
    if (gamelib::PresentFrame() != 0) return PlacementEnd::kFrameCheck;
  }
}
