// The run of the balls and the 24 frames after it.
#include <algorithm>
#include <set>

#include "board_view.h"
#include "game_test_support.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;

struct RunFacts {
  int runStart = -1;  // the run's first frame
  int resultEntry = -1;
  std::set<int> framesDrawn;  // present values of the frames drawn in between
};

// Stage `stage` chosen from stage select, the mirrors placed, Enter; closed
// on the result screen's first frame.
class BallRunTest : public GameTest {
 protected:
  RunFacts Play(int stage, std::vector<Mirror> mirrors) {
    if (stage > 1) SaveBest(stage - 1);
    EXPECT_EQ(RunGame(PlayStage({.stage = stage, .placement = Placing(mirrors), .closeAfterResultFrame = 1})), 0);

    RunFacts facts;
    facts.runStart = RunStart(EnterFrame(mirrors));
    facts.resultEntry = ResultStart(record());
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
  ASSERT_GT(facts.resultEntry, 0) << "no result screen";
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

// The last ball to leave, over each edge of the board: it is drawn on the
// border cell it leaves by, over the target's arrow there, and the run ends
// one cell step later.
struct EdgeCase {
  const char* name;
  int stage;
  std::vector<Mirror> mirrors;
  std::pair<int, int> borderCell;  // the last ball's target, on the edge it leaves by
  int cellSteps;                   // the last ball's, the step that takes it off the board included
  GAME_TEST_PRINTS_AS_NAME(EdgeCase)
};

class BallLeavesTest : public BallRunTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(BallLeavesTest, LastBallIsDrawnOnTheBorderCellAndTheRunEndsAStepLater) {
  const EdgeCase& c = GetParam();
  const RunFacts facts = Play(c.stage, c.mirrors);
  ASSERT_GT(facts.resultEntry, 0) << "no result screen";

  // The last frame that draws a ball is the fourth of the step before the last.
  const int onBorder = facts.runStart + 5 * (c.cellSteps - 2) + 3;
  int lastBallFrame = -1;
  for (const DrawCall& draw : record().draws) {
    if (draw.name == kBall) lastBallFrame = draw.present;
  }
  EXPECT_EQ(lastBallFrame, onBorder) << "the last frame that draws a ball";
  const std::vector<DrawCall> frame = FrameDraws(record(), onBorder);
  const int x = CellPixelX(c.borderCell.first);
  const int y = CellPixelY(c.borderCell.second);
  // The draw's place in the frame's order; -1 when the frame has none on the cell.
  const auto drawnAt = [&](const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const DrawCall& d = frame[i];
      if (d.x == x && d.y == y && std::find(names.begin(), names.end(), d.name) != names.end()) return int(i);
    }
    return -1;
  };
  const int ball = drawnAt({kBall});
  const int arrow = drawnAt({kArrow, kArrow2, kArrow3, kArrow4});
  EXPECT_GE(ball, 0) << "no ball on border cell (" << c.borderCell.first << ", " << c.borderCell.second
                     << ") in present " << onBorder;
  EXPECT_GE(arrow, 0) << "no target's arrow on the border cell";
  EXPECT_LT(arrow, ball) << "the arrow is drawn first, under the ball";
  // The target's sound plays in the frame that draws the ball on it.
  const std::vector<int> sounds = SoundPresents(record(), kTargetSound);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), onBorder), sounds.end()) << "no target sound in present " << onBorder;

  EXPECT_EQ(facts.resultEntry - facts.runStart, 5 * c.cellSteps + 24)
      << c.cellSteps << " cell steps and 24 after-run presents";
}

// The paths, with the mirrors as each stage's solution places them:
// stage 2's slot 0 runs right along row 5, up column 19 and left along row 2
// to (0, 2): 41 steps onto it. Stage 3's slot 1 runs right along row 9, up
// and left at (19, 9) and (19, 8), up column 10 to (10, 0): 37 steps. Stage
// 1's slot 1 turns up at (1, 7), right at (1, 4) to (20, 4): 23 steps. With
// stage 1's slot 1 sent up column 1 instead, slot 0 is last, down column 8
// to (8, 11): 16 steps.
INSTANTIATE_TEST_SUITE_P(
    EachEdge, BallLeavesTest,
    ::testing::Values(EdgeCase{"Left", 2, SolutionOf(2), {0, 2}, 42},
                      EdgeCase{"Top", 3, SolutionOf(3), {10, 0}, 38},
                      EdgeCase{"Right", 1, SolutionOf(1), {20, 4}, 24},
                      EdgeCase{"Bottom", 1, {{3, 1, 4}, {8, 1, 4}, {1, 7, 5}}, {8, 11}, 17}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace game_test
