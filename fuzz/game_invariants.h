// What must hold on every frame of the board that the player can change,
// whatever the input: checked frame by frame, as the headless backend hands
// each frame's draws over (Script::onFrame).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gamelib/headless.h"

namespace fuzz {

// What a draw shows, as far as the checks care.
enum class BoardImage : std::uint8_t;

// Checks every placement frame (and the frames of the board without balls
// after a run, which share its rules): the mirrors placed plus the stock
// counts make the stage's stocks, a mirror cursor only while its stock is
// not empty, the stage's walls and fixed mirrors where its layout puts
// them, and placed mirrors only on empty field cells. A checker serves one
// run of the game at a time, as it names each image handle once.
// The rules are a function of what the frame draws, so a frame that draws
// just what the one before drew (as most do: the player holds still) gets
// the same verdict, without working them out again.
class BoardFrameChecker {
 public:
  // One frame's draws, all made between the same two presents: "" when all
  // hold or the frame is not of the board, otherwise what broke, in which
  // frame. `repeatsLast`: the frame draws just what the frame last handed
  // to Check drew (gamelib::headless::FrameRepeats).
  std::string Check(std::span<const gamelib::headless::DrawCall> draws, bool repeatsLast = false);
  // How many board frames were checked.
  int Checked() const { return checked_; }
  // Readies the checker for another run of the game, keeping its storage.
  void Restart();

 private:
  // The verdict on the frame last checked.
  enum class Last : std::uint8_t { kNone, kHeld, kNotBoard };

  std::vector<BoardImage> byHandle_;
  // Reused from frame to frame: what each draw of the frame shows, and its texts.
  std::vector<BoardImage> images_;
  std::vector<const gamelib::headless::DrawCall*> texts_;
  Last last_ = Last::kNone;
  int checked_ = 0;
};

}  // namespace fuzz
