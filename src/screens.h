// The screens of the game. Each takes the one GameState that WinMain owns,
// runs its loop of frames, and says how it ended; WinMain passes from screen
// to screen by that. A failed frame check (the window closing, as a rule) is
// never reported to the player: it ends the loop and the flow passes on.
#pragma once

#include "game_state.h"

// The label hit, or a failed frame check; both lead to stage setup.
enum class StageSelectEnd { kStageChosen, kFrameCheck };
StageSelectEnd RunStageSelect(GameState& state);

enum class PlacementEnd { kRestart, kStageSelect, kRun, kFrameCheck };
PlacementEnd RunPlacement(GameState& state);

// Run start, the cell steps and the 24 frames after the run. Always leads to
// the clear decision.
void RunBalls(GameState& state);

enum class ClearDecision { kCleared, kFailed, kSaveFailed };
// On a save that failed, `saveError` holds the errno.
ClearDecision DecideClear(GameState& state, int* saveError);

enum class ResultEnd { kContinue, kBack, kFrameCheck };
ResultEnd RunResult(GameState& state);
