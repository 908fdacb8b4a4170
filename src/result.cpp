/*
 * Decides whether the run cleared the stage, saving a new best when it did, then shows the clear
 * or failure picture until the player continues or goes back. A clear moves currentStage on inside
 * DecideClear, so RunResult works out the outcome again from routeReached and shows the stage one
 * lower. Both rely on routeReached holding the last trace.
 */
#include "board_view.h"
#include "gamelib/gamelib.h"
#include "save_file.h"
#include "screens.h"

namespace {

// 21, one past the last stage: a clear of stage 20 moves currentStage here, a value SetupStage
// lays out nothing for, and it goes no further.
constexpr std::int32_t kAfterLastStage = kStageCount + 1;
constexpr Rect kContinueArea{240, 400, 215, 242};
constexpr Rect kBackArea{240, 400, 265, 292};

// Empty slots trace as reached, so a stage with fewer routes passes on its own.
bool AllRoutesReached(const GameState& state) {
  for (std::int32_t reached : state.routeReached) {
    // Only an exact 1 counts; a 0, as SetupStage stores, or any other value fails the whole stage.
    if (reached != 1) return false;
  }
  return true;
}

bool LeftHeldIn(const Rect& area, int mouseX, int mouseY) {
  return (gamelib::ReadMouseButtons() & gamelib::kMouseLeft) != 0 && area.Contains(mouseX, mouseY);
}

// The areas react at once and win over a key in the same frame; the keys
// wait for the countdown, Enter before Escape.
bool ReadChoice(GameState& state, int mouseX, int mouseY, ResultEnd* choice) {
  if (LeftHeldIn(kContinueArea, mouseX, mouseY)) {
    *choice = ResultEnd::kContinue;
    return true;
  }
  if (LeftHeldIn(kBackArea, mouseX, mouseY)) {
    *choice = ResultEnd::kBack;
    return true;
  }
  // The countdown runs only on frames without an area press; from the 10 that placement sets on
  // Enter, keys are first read on the tenth such frame.
  if (state.keyCountdown > 0) --state.keyCountdown;
  if (state.keyCountdown != 0) return false;
  if (gamelib::ReadKey(gamelib::key::kEnter) == 1) {
    *choice = ResultEnd::kContinue;
    return true;
  }
  if (gamelib::ReadKey(gamelib::key::kEscape) == 1) {
    *choice = ResultEnd::kBack;
    return true;
  }
  return false;
}

}  // namespace

ClearDecision DecideClear(GameState& state, int* saveError) {
  if (!AllRoutesReached(state)) {
    gamelib::PlaySound(state.assets.system08);
    return ClearDecision::kFailed;
  }
  gamelib::PlaySound(state.assets.onepoint12);
  if (state.currentStage > state.bestStage) {
    state.bestStage = state.currentStage;
    // bestStage is raised before the write, so after a failed save it already holds the new value
    // while the file keeps the old one, and currentStage is not advanced.
    const int error = SaveBestStage(state.bestStage);
    if (error != 0) {
      *saveError = error;
      return ClearDecision::kSaveFailed;
    }
  }
  // For example, clearing stage 20 gives 21; a clear at 21 leaves it at 21.
  if (state.currentStage < kAfterLastStage) ++state.currentStage;
  return ClearDecision::kCleared;
}

ResultEnd RunResult(GameState& state) {
  const Assets& a = state.assets;
  if (gamelib::PresentFrame() != 0) return ResultEnd::kFrameCheck;
  for (;;) {
    if (gamelib::HandleMessages() != 0) return ResultEnd::kFrameCheck;
    if (gamelib::ClearDrawTarget() != 0) return ResultEnd::kFrameCheck;

    DrawBoardBase(state);
    DrawStocks(state);
    DrawRouteNumbers(state);
    // A clear has already moved currentStage on: show the stage just played.
    const bool cleared = AllRoutesReached(state);
    gamelib::DrawImage(170, 135, cleared ? a.stageClear : a.stageFailed, true);
    DrawStageText(state, cleared ? state.currentStage - 1 : state.currentStage);

    int mouseX = 0;
    int mouseY = 0;
    gamelib::ReadMousePosition(&mouseX, &mouseY);
    ResultEnd choice = ResultEnd::kFrameCheck;
    if (ReadChoice(state, mouseX, mouseY, &choice)) {
      gamelib::PlaySound(a.system46);
      return choice;
    }
    if (gamelib::PresentFrame() != 0) return ResultEnd::kFrameCheck;
  }
}
