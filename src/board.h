// Path tracing on the board.
#pragma once

#include <cstdint>

#include "game_state.h"

// The direction a path or ball takes on leaving a mirror of the given code
// (2 or 4: first orientation, 3 or 5: second), by the one it entered with.
std::int32_t TurnAtMirror(std::int32_t code, std::int32_t direction);

// The direction in which a path leaves a launcher on the border ring. The
// sides are tested left, right, top, bottom, in that order; a cell on none
// of them, which no stage uses, starts right.
std::int32_t StartDirection(std::int32_t launcherX, std::int32_t launcherY);

// 1 when the path from the launcher reaches the target (and for a slot whose
// launcher is its target, such as an empty one), else 0.
std::int32_t TraceRoute(const Board& board, std::int32_t launcherX, std::int32_t launcherY,
                        std::int32_t targetX, std::int32_t targetY);
