// The twenty built-in stages and stage setup.
#pragma once

#include "game_state.h"

// Resets everything of one attempt at a stage, then lays out the stage that
// state.currentStage names (1..20; any other value lays out nothing).
void SetupStage(GameState& state);
