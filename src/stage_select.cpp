#include "board_view.h"
#include "gamelib/gamelib.h"
#include "screens.h"

namespace {

constexpr int kCountdownFrames = 10;

// Stage n sits in row (n - 1) / 5 and column (n - 1) % 5; its text starts at
// (90 + 100c, 150 + 50r) and the box reaches 5 pixels out before it.
constexpr std::int32_t LabelX(std::int32_t stage) { return 90 + 100 * ((stage - 1) % 5); }
constexpr std::int32_t LabelY(std::int32_t stage) { return 150 + 50 * ((stage - 1) / 5); }
constexpr Rect LabelBox(std::int32_t stage) {
  return Rect{LabelX(stage) - 5, LabelX(stage) + 60, LabelY(stage) - 5, LabelY(stage) + 20};
}

// Compared as signed numbers: a negative best locks every stage.
bool IsPlayable(const GameState& state, std::int32_t stage) { return state.bestStage >= stage - 1; }

void DrawStageSelect(const GameState& state) {
  const Assets& a = state.assets;
  gamelib::DrawImage(-20, -20, a.black0083, true);
  gamelib::DrawFormattedText(265, 70, a.white, "STAGE SELECT");
  for (std::int32_t stage = 1; stage <= kStageCount; ++stage) {
    const int color = IsPlayable(state, stage) ? a.white : a.grey;
    gamelib::DrawFormattedText(LabelX(stage), LabelY(stage), color, "STAGE%d", stage);
  }
}

}  // namespace

StageSelectEnd RunStageSelect(GameState& state) {
  state.mouseCountdown = kCountdownFrames;
  if (gamelib::PresentFrame() != 0) return StageSelectEnd::kFrameCheck;
  for (;;) {
    if (gamelib::HandleMessages() != 0) return StageSelectEnd::kFrameCheck;
    if (gamelib::ClearDrawTarget() != 0) return StageSelectEnd::kFrameCheck;
    DrawStageSelect(state);

    int mouseX = 0;
    int mouseY = 0;
    gamelib::ReadMousePosition(&mouseX, &mouseY);
    if (state.mouseCountdown > 0) --state.mouseCountdown;

    for (std::int32_t stage = 1; stage <= kStageCount; ++stage) {
      // The buttons are read anew for every label.
      const bool held = (gamelib::ReadMouseButtons() & gamelib::kMouseLeft) != 0;
      if (held && LabelBox(stage).Contains(mouseX, mouseY) && state.mouseCountdown == 0 &&
          IsPlayable(state, stage)) {
        state.currentStage = stage;
        gamelib::PlaySound(state.assets.system46);
        return StageSelectEnd::kStageChosen;  // this frame is shown by the next screen
      }
    }
    if (gamelib::PresentFrame() != 0) return StageSelectEnd::kFrameCheck;
  }
}
