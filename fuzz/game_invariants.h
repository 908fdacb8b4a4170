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
// them, and placed mirrors only on empty field cells. One checker serves
// one run of the game, as it names each image handle once.
// The rules are a function of what the frame draws, so a frame drawn just
// as the last board frame that held (as most are: the player holds still)
// holds too, and is counted without working them out again.
class BoardFrameChecker {
 public:
  // One frame's draws, all made between the same two presents: "" when all
  // hold or the frame is not of the board, otherwise what broke, in which frame.
  std::string Check(std::span<const gamelib::headless::DrawCall> draws);
  // How many board frames were checked.
  int Checked() const { return checked_; }

 private:
  // What the rules read of a draw besides a text's words.
  struct DrawKey {
    gamelib::headless::DrawCall::Kind kind = gamelib::headless::DrawCall::Kind::kImage;
    int x = 0;
    int y = 0;
    int level = 0;
    int handle = 0;
  };
  bool SameAsHeld(std::span<const gamelib::headless::DrawCall> draws) const;
  void RememberHeld(std::span<const gamelib::headless::DrawCall> draws);

  std::vector<BoardImage> byHandle_;
  // Reused from frame to frame: what each draw of the frame shows, and its texts.
  std::vector<BoardImage> images_;
  std::vector<const gamelib::headless::DrawCall*> texts_;
  // The last board frame that held, kept in storage reused from frame to frame.
  bool held_ = false;
  std::vector<DrawKey> heldKeys_;
  std::vector<std::string> heldTexts_;  // its texts in order, and perhaps more past them
  int checked_ = 0;
};

}  // namespace fuzz
