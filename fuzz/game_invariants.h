// What must hold on every frame of the board that the player can change,
// whatever the input: checked from the headless record after a whole game.
#pragma once

#include <string>

#include "gamelib/headless.h"

namespace fuzz {

// Checks every placement frame (and the frames of the board without balls
// after a run, which share its rules): the mirrors placed plus the stock
// counts make the stage's stocks, a mirror cursor only while its stock is
// not empty, the stage's walls and fixed mirrors where its layout puts
// them, and placed mirrors only on empty field cells. "" when all hold,
// otherwise what broke, in which frame. `checked` counts the frames checked.
std::string CheckBoardFrames(const gamelib::headless::Record& record, int* checked);

}  // namespace fuzz
