// The run of the balls and the 24 frames after it.
#include <set>

#include "board_view.h"
#include "game_test_support.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;

struct RunFacts {
  int runStart = -1;  // number of the run's first present (on entry)
  int resultEntry = -1;
  std::set<int> framesDrawn;  // present values of the frames drawn in between
};

// Stage `stage` chosen from stage select, the mirrors placed, Enter; closed
// on the result screen's first frame.
class BallRunTest : public GameTest {
 protected:
  RunFacts Play(int stage, std::vector<Mirror> mirrors) {
    if (stage > 1) WriteSave({static_cast<unsigned char>(stage - 1), 0, 0, 0});
    Script script = ChooseStage(stage, [mirrors](int frame) { return PlacementInput(mirrors, frame); });
    script.closeWhen = [](int) {
      return FirstFrameDrawing(GetRecord(), kStageClear) >= 0 || FirstFrameDrawing(GetRecord(), kStageFailed) >= 0;
    };
    EXPECT_EQ(RunGame(script), 0);

    RunFacts facts;
    // Enter's frame is not presented; the run's entry present follows it.
    facts.runStart = 10 + EnterFrame(mirrors) + 1;
    for (const std::string& picture : {kStageClear, kStageFailed}) {
      const int first = FirstFrameDrawing(record(), picture);
      if (first >= 0) facts.resultEntry = first;
    }
    for (const DrawCall& draw : record().draws) {
      if (draw.present >= facts.runStart && draw.present < facts.resultEntry) facts.framesDrawn.insert(draw.present);
    }
    return facts;
  }

  std::vector<DrawCall> Balls(int present) const { return DrawsNamed(FrameDraws(record(), present), kBall); }
};

TEST_F(BallRunTest, BallCrossingAnEmptyRowTakes21CellSteps) {
  // Stage 1 with no mirror: route 2's ball crosses row 7 from column 0 and
  // is the last to leave (route 1's leaves at the bottom after 12 steps).
  const RunFacts facts = Play(1, {});
  ASSERT_GT(facts.resultEntry, 0);
  // 21 cell steps: 5 presents each but the last's extra one, and 24 after-run presents.
  EXPECT_EQ(facts.resultEntry - facts.runStart, 5 * 21 + 24);
  EXPECT_EQ(facts.framesDrawn.size(), 4u * 21 + 24);

  // The first frame already shows each ball 7 pixels past its launcher.
  const std::vector<DrawCall> first = Balls(facts.runStart);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].x, CellPixelX(3));
  EXPECT_EQ(first[0].y, CellPixelY(0) + 7);
  EXPECT_EQ(first[1].x, CellPixelX(0) + 7);
  EXPECT_EQ(first[1].y, CellPixelY(7));

  // Cell step s draws its frames at runStart + 5(s - 1) + f - 1, f = 1..4.
  const auto frameOf = [&](int step, int f) { return facts.runStart + 5 * (step - 1) + f - 1; };
  EXPECT_TRUE(HasDraw(FrameDraws(record(), frameOf(20, 4)), kBall, CellPixelX(20), CellPixelY(7)));
  // Route 1 on the bottom row.
  EXPECT_TRUE(HasDraw(FrameDraws(record(), frameOf(11, 4)), kBall, CellPixelX(3), CellPixelY(11)));
  EXPECT_TRUE(Balls(frameOf(12, 1)).size() == 1u);  // route 1's ball has left
  EXPECT_TRUE(Balls(frameOf(21, 1)).empty());
  // No ball sounds at a cell that is not its own target.
  EXPECT_TRUE(SoundPresents(record(), kTargetSound).empty());
}

TEST_F(BallRunTest, BallSoundsOnceInTheFrameThatDrawsItOnItsTarget) {
  Play(1, SolutionOf(1));
  const std::vector<int> sounds = SoundPresents(record(), kTargetSound);
  ASSERT_EQ(sounds.size(), 2u);
  // Route 1 reaches (8, 11) first, route 2 (20, 4) later.
  EXPECT_TRUE(HasDraw(FrameDraws(record(), sounds[0]), kBall, CellPixelX(8), CellPixelY(11)));
  EXPECT_TRUE(HasDraw(FrameDraws(record(), sounds[1]), kBall, CellPixelX(20), CellPixelY(4)));
  EXPECT_EQ(SoundPresents(record(), kClearSound).size(), 1u);
}

TEST_F(BallRunTest, WallTakesTheBallOffTheBoard) {
  // Stage 5 with no mirror: route 1 turns down at (19, 1) and route 2 runs
  // along row 7; both end in the wall at (19, 7), route 1's on step 25.
  const RunFacts facts = Play(5, {});
  ASSERT_GT(facts.resultEntry, 0);
  EXPECT_EQ(facts.resultEntry - facts.runStart, 5 * 25 + 24);

  int lastBallFrame = -1;
  for (const DrawCall& draw : record().draws) {
    if (draw.name == kBall) lastBallFrame = draw.present;
  }
  const int step25Frame4 = facts.runStart + 5 * 24 + 3;
  EXPECT_EQ(lastBallFrame, step25Frame4);
  EXPECT_TRUE(HasDraw(FrameDraws(record(), step25Frame4), kBall, CellPixelX(19), CellPixelY(7)));
  EXPECT_TRUE(SoundPresents(record(), kTargetSound).empty());
}

TEST_F(BallRunTest, EmptySlotsHaveNoBall) {
  const RunFacts facts = Play(4, {});
  ASSERT_GT(facts.resultEntry, 0);
  for (int present : facts.framesDrawn) EXPECT_LE(Balls(present).size(), 1u) << present;
  EXPECT_FALSE(Balls(facts.runStart).empty());
}

TEST_F(BallRunTest, AfterRunFramesDrawTheBoardWithoutBallsOrCursor) {
  const RunFacts facts = Play(1, {});
  ASSERT_GT(facts.resultEntry, 0);
  for (int present = facts.resultEntry - 24; present < facts.resultEntry; ++present) {
    const std::vector<DrawCall> frame = FrameDraws(record(), present);
    ASSERT_FALSE(frame.empty()) << present;
    EXPECT_TRUE(DrawsNamed(frame, kBall).empty()) << present;
    EXPECT_EQ(StageTextOf(frame), 1) << present;
    for (const DrawCall& draw : frame) EXPECT_EQ(draw.level, 255) << present;
  }
}

}  // namespace
}  // namespace game_test
