// Stage select: lock colours, label boxes, the tenth-frame rule.
#include "game_test_support.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;

// The saved best, as the file's bytes, against the labels shown white.
struct LockCase {
  const char* name;
  std::vector<unsigned char> save;  // empty: no save file
  // Save 5 gives 6 and 100 is capped at 20. A save of two bytes reads like no save, and -1 greys
  // even STAGE1.
  int playable;                     // STAGE1..STAGEn white, the rest grey
  GAME_TEST_PRINTS_AS_NAME(LockCase)
};

class LockTest : public GameTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, LabelsAreWhiteUpToTheStageAfterTheBest) {
  const LockCase& c = GetParam();
  if (!c.save.empty()) WriteSave(c.save);
  Script script;
  // The window closes early; only frame 1 is examined.
  script.closeAtMessage = 2;
  ASSERT_EQ(RunGame(script), 0);

  const std::vector<DrawCall> frame = FrameDraws(record(), 1);
  ASSERT_FALSE(frame.empty());
  EXPECT_TRUE(HasDraw(frame, kBackground, -20, -20));
  // The background is drawn first, so everything else lies over it.
  EXPECT_EQ(frame.front().name, kBackground);
  ASSERT_TRUE(HasDraw(frame, "STAGE SELECT", 265, 70));
  for (int stage = 1; stage <= 20; ++stage) {
    const std::string label = "STAGE" + std::to_string(stage);
    const std::vector<DrawCall> drawn = DrawsNamed(frame, label);
    ASSERT_EQ(drawn.size(), 1u) << label;
    // Labels sit in a 5-column grid: stage 7 is column 1, row 1, at (190, 200), and stage 20 is at
    // (490, 300).
    EXPECT_EQ(drawn[0].x, 90 + 100 * ((stage - 1) % 5)) << label;
    EXPECT_EQ(drawn[0].y, 150 + 50 * ((stage - 1) / 5)) << label;
    EXPECT_EQ(drawn[0].color, stage <= c.playable ? kWhite : kGrey) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SavedBest, LockTest,
    ::testing::Values(LockCase{"NoSave", {}, 1}, LockCase{"Zero", {0, 0, 0, 0}, 1},
                      LockCase{"TwoBytes", {5, 0}, 1}, LockCase{"Five", {5, 0, 0, 0}, 6},
                      LockCase{"Nineteen", {19, 0, 0, 0}, 20}, LockCase{"Hundred", {100, 0, 0, 0}, 20},
                      LockCase{"MinusOne", {0xFF, 0xFF, 0xFF, 0xFF}, 0}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

// The left button held at a point from the first frame on.
struct PressCase {
  const char* name;
  Point at;
  int buttons;
  // The best is written as four little-endian bytes.
  std::int32_t best;  // the saved best stage
  int startsStage;  // 0: nothing starts
  GAME_TEST_PRINTS_AS_NAME(PressCase)
};

class PressTest : public GameTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressTest, HeldButtonStartsAPlayableStageInTheTenthFrame) {
  const PressCase& c = GetParam();
  // Converting to unsigned first makes the shifts well defined for a negative best; -1 gives four
  // 0xFF bytes.
  const auto bits = static_cast<std::uint32_t>(c.best);
  WriteSave({static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
             static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)});
  Script script;
  InputStep held = Hold(c.at);
  held.buttons = c.buttons;
  // A single step holds the button from the first frame to the end.
  script.steps = {held};
  script.closeAtMessage = 30;
  ASSERT_EQ(RunGame(script), 0);

  const std::vector<int> selects = SoundPresents(record(), kSelectSound);
  if (c.startsStage == 0) {
    EXPECT_TRUE(selects.empty());
    // A stage text of 0 at frame 20 means no stage has started.
    EXPECT_EQ(StageTextOf(FrameDraws(record(), 20)), 0);  // still stage select
    return;
  }
  ASSERT_FALSE(selects.empty());
  EXPECT_EQ(selects.front(), 10);  // frame 10 is drawn with 10 presents made
  EXPECT_EQ(StageTextOf(FrameDraws(record(), 11)), c.startsStage);
}

// A label's box runs from 5 left of and above its text to 60 right and 20 below: stage 1 covers x
// 85 to 150 and y 145 to 170. Gaps between columns and rows start nothing, nor do locked stages, a
// negative best, or buttons other than the left one.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PressTest,
    ::testing::Values(PressCase{"Stage1TopLeft", {85, 145}, 1, 0, 1},
                      PressCase{"Stage1TopRight", {150, 145}, 1, 0, 1},
                      PressCase{"Stage1BottomLeft", {85, 170}, 1, 0, 1},
                      PressCase{"Stage1BottomRight", {150, 170}, 1, 0, 1},
                      PressCase{"LeftOfStage1", {84, 150}, 1, 0, 0},
                      PressCase{"RightOfStage1", {151, 150}, 1, 0, 0},
                      PressCase{"AboveStage1", {100, 144}, 1, 0, 0},
                      PressCase{"BelowStage1", {100, 171}, 1, 0, 0},
                      PressCase{"BetweenColumns", {170, 155}, 1, 19, 0},
                      PressCase{"BetweenRows", {100, 185}, 1, 19, 0},
                      PressCase{"Stage20TopLeft", {485, 295}, 1, 19, 20},
                      PressCase{"Stage20BottomRight", {550, 320}, 1, 19, 20},
                      PressCase{"RightOfStage20", {551, 300}, 1, 19, 0},
                      PressCase{"Stage6WithBestFive", {117, 207}, 1, 5, 6},
                      PressCase{"Stage7LockedWithBestFive", {217, 207}, 1, 5, 0},
                      PressCase{"Stage2Locked", {217, 157}, 1, 0, 0},
                      PressCase{"Stage1WithANegativeBest", {117, 157}, 1, -1, 0},
                      PressCase{"RightButtonAlone", {117, 157}, gamelib::kMouseRight, 0, 0},
                      PressCase{"MiddleButtonAlone", {117, 157}, gamelib::kMouseMiddle, 0, 0},
                      PressCase{"OutsideTheWindow", {-5, -5}, 1, 19, 0}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

TEST_F(GameTest, ButtonReleasedBeforeTheTenthFrameStartsNothing) {
  Script script;
  InputStep released = Hover(LabelPoint(1));
  // Released from present 10 on, so the press is not held in the tenth frame, and a press in
  // earlier frames is not remembered.
  released.fromPresent = 10;  // held in frames 1 to 9 only
  script.steps = {Hold(LabelPoint(1)), released};
  script.closeAtMessage = 30;
  ASSERT_EQ(RunGame(script), 0);
  EXPECT_TRUE(SoundPresents(record(), kSelectSound).empty());
}

TEST_F(GameTest, ButtonPressedLateStartsInTheFrameItIsHeld) {
  Script script;
  InputStep held = Hold(LabelPoint(1));
  // After frame 10, a press is taken in the first frame it is held: here 14.
  held.fromPresent = 14;
  script.steps = {Hover(LabelPoint(1)), held};
  script.closeAtMessage = 30;
  ASSERT_EQ(RunGame(script), 0);
  EXPECT_EQ(SoundPresents(record(), kSelectSound), std::vector<int>{14});
}

// With every stage playable, keys that might start or leave something are held throughout; stage
// select is still shown at frame 39.
TEST_F(GameTest, StageSelectReadsNoKeys) {
  WriteSave({19, 0, 0, 0});
  Script script;
  script.steps = {Keys({{gamelib::key::kEscape, 1},
                        {gamelib::key::kEnter, 1},
                        {gamelib::key::kR, 1},
                        {gamelib::key::k1, 1},
                        {gamelib::key::kKeypad1, 1}})};
  script.closeAtMessage = 40;
  ASSERT_EQ(RunGame(script), 0);
  EXPECT_TRUE(SoundPresents(record(), kSelectSound).empty());
  EXPECT_TRUE(HasDraw(FrameDraws(record(), 39), "STAGE SELECT", 265, 70));
}

TEST_F(GameTest, StageUnlockedByAClearIsWhiteWhenBackOnStageSelect) {
  const std::vector<Mirror> solution = SolutionOf(1);
  Script script = PlayStage({.stage = 1, .placement = Placing(solution), .result = [](int) { return Hold(kBackPoint); }});
  // The window closes once the clear has been heard, the last sound is the select of back, and one
  // more present has followed it, so stage select's first frame is recorded.
  script.closeWhen = CloseWhen("stage select after the clear", [](const Record& r) {
    const SoundCall* last = LastSound(r);
    return !SoundPresents(r, kClearSound).empty() && last->name == kSelectSound && r.presents > last->present + 1;
  });
  ASSERT_EQ(RunGame(script), 0);

  // Stage select is drawn in the present right after the back choice's select sound.
  const int backOnSelect = SoundPresents(record(), kSelectSound).back() + 1;
  const std::vector<DrawCall> frame = FrameDraws(record(), backOnSelect);
  ASSERT_TRUE(HasDraw(frame, "STAGE SELECT", 265, 70));
  // Clearing stage 1 saved a best of 1, which opens stage 2 and only stage 2.
  EXPECT_EQ(DrawsNamed(frame, "STAGE2").at(0).color, kWhite);
  EXPECT_EQ(DrawsNamed(frame, "STAGE3").at(0).color, kGrey);
}

}  // namespace
}  // namespace game_test
