// The placement screen: presses, tools, stocks, keys and their countdowns.
#include "board_view.h"
#include "game_test_support.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;
namespace key = gamelib::key;

// What placement frame k draws.
std::vector<DrawCall> Frame(int k) { return FrameDraws(GetRecord(), PlacementFrame(k)); }

// The tool cursor is the one image drawn at half level.
const DrawCall* Cursor(const std::vector<DrawCall>& frame) {
  for (const DrawCall& draw : frame) {
    if (draw.level == 128) return &draw;
  }
  return nullptr;
}

std::string CursorImage(const std::vector<DrawCall>& frame) {
  const DrawCall* cursor = Cursor(frame);
  return cursor == nullptr ? "" : cursor->name;
}

// The two stock counts as layer 8 draws them.
std::pair<int, int> StockCounts(const std::vector<DrawCall>& frame) {
  std::pair<int, int> counts{-1, -1};
  for (const DrawCall& draw : frame) {
    int value = 0;
    if (draw.kind != DrawCall::Kind::kText || std::sscanf(draw.name.c_str(), "× %d", &value) != 1) continue;
    EXPECT_EQ(draw.name, "× " + std::to_string(value) + " \n");
    EXPECT_EQ(draw.color, kBlack);
    if (draw.x == 80 && draw.y == 438) counts.first = value;
    if (draw.x == 230 && draw.y == 438) counts.second = value;
  }
  return counts;
}

using Frames = std::vector<InputStep>;  // input of placement frames 1, 2, ...; the last one holds

Script PlayFrames(int stage, Frames frames, int closeAfterFrame) {
  return PlayStage({.stage = stage,
                    .placement = [frames](int k) { return frames[std::min<std::size_t>(k, frames.size()) - 1]; },
                    .closeAfterPlacementFrame = closeAfterFrame});
}

using PlacementTest = GameTest;

// --- Keys ------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::vector<std::pair<int, int>> keys;  // held in frame 10 only
  enum Outcome { kTool0, kTool1, kTool2, kRestart, kStageSelect, kRun } outcome;
  GAME_TEST_PRINTS_AS_NAME(KeyCase)
};

class KeyTest : public PlacementTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeysOfTheTenthFrameActInTheirOrder) {
  const KeyCase& c = GetParam();
  const InputStep idle = Hover(CellPoint(5, 5));
  Frames frames(9, idle);
  frames.push_back(Hover(CellPoint(5, 5), c.keys));
  frames.push_back(idle);
  // Frame 1 picks a tool other than the one expected, so the keys must act.
  frames[0] = Hold(c.outcome == KeyCase::kTool1 ? kStock2Point : kStock1Point);
  ASSERT_EQ(RunGame(PlayFrames(1, frames, 12)), 0);

  const std::vector<int> selects = SoundPresents(record(), kSelectSound);
  const std::vector<DrawCall> next = Frame(11);
  switch (c.outcome) {
    case KeyCase::kTool0: EXPECT_EQ(CursorImage(next), kCursorOn); break;
    case KeyCase::kTool1: EXPECT_EQ(CursorImage(next), kSlash1); break;
    case KeyCase::kTool2: EXPECT_EQ(CursorImage(next), kSlash2); break;
    case KeyCase::kRestart:
      EXPECT_EQ(selects, (std::vector<int>{10, 20}));
      EXPECT_EQ(StageTextOf(next), 1);
      EXPECT_EQ(CursorImage(next), kCursorOn);  // stage setup gives the pointer
      break;
    case KeyCase::kStageSelect:
      EXPECT_EQ(selects, (std::vector<int>{10, 20}));
      EXPECT_TRUE(HasDraw(next, "STAGE SELECT", 265, 70));
      break;
    case KeyCase::kRun:
      EXPECT_EQ(selects, std::vector<int>{10});  // starting the run plays nothing
      EXPECT_FALSE(DrawsNamed(next, kBall).empty());
      break;
  }
  if (c.outcome <= KeyCase::kTool2) {
    EXPECT_EQ(selects, std::vector<int>{10});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Order, KeyTest,
    ::testing::Values(KeyCase{"Key3", {{key::k3, 1}}, KeyCase::kTool0},
                      KeyCase{"Keypad3", {{key::kKeypad3, 1}}, KeyCase::kTool0},
                      KeyCase{"Key2", {{key::k2, 1}}, KeyCase::kTool2},
                      KeyCase{"Keypad2", {{key::kKeypad2, 1}}, KeyCase::kTool2},
                      KeyCase{"Keypad1", {{key::kKeypad1, 1}}, KeyCase::kTool1},
                      KeyCase{"Keys1And2GiveTool2", {{key::k1, 1}, {key::k2, 1}}, KeyCase::kTool2},
                      KeyCase{"Keys3And1GiveTool1", {{key::k3, 1}, {key::k1, 1}}, KeyCase::kTool1},
                      KeyCase{"ToolKeyReadOfTwoCounts", {{key::k2, 2}}, KeyCase::kTool2},
                      KeyCase{"RBeforeEscape", {{key::kR, 1}, {key::kEscape, 1}}, KeyCase::kRestart},
                      KeyCase{"RBeforeEnter", {{key::kR, 1}, {key::kEnter, 1}}, KeyCase::kRestart},
                      KeyCase{"ToolKeyThenR", {{key::k2, 1}, {key::kR, 1}}, KeyCase::kRestart},
                      KeyCase{"EscapeBeforeEnter", {{key::kEscape, 1}, {key::kEnter, 1}}, KeyCase::kStageSelect},
                      KeyCase{"Enter", {{key::kEnter, 1}}, KeyCase::kRun},
                      // R, Escape and Enter act only on a read of exactly 1.
                      KeyCase{"EnterReadOfTwo", {{key::kEnter, 2}, {key::kKeypad1, 1}}, KeyCase::kTool1},
                      KeyCase{"KeypadEnterIsNotEnter", {{key::kKeypadEnter, 1}, {key::k1, 1}}, KeyCase::kTool1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

struct HeldKeyCase {
  const char* name;
  int key;
  std::vector<int> selectSounds;  // presents made before each select sound
  bool runs;
  GAME_TEST_PRINTS_AS_NAME(HeldKeyCase)
};

class HeldKeyTest : public PlacementTest, public ::testing::WithParamInterface<HeldKeyCase> {};

TEST_P(HeldKeyTest, KeysAreFirstReadInTheTenthFrame) {
  const HeldKeyCase& c = GetParam();
  ASSERT_EQ(RunGame(PlayFrames(1, {Keys({{c.key, 1}})}, 35)), 0);
  const std::vector<int> selects = SoundPresents(record(), kSelectSound);
  EXPECT_EQ(std::vector<int>(selects.begin(), selects.begin() + std::min(selects.size(), c.selectSounds.size())),
            c.selectSounds);
  // Frames 1 to 9 stay on the placement screen.
  for (int frame = 1; frame <= 9; ++frame) EXPECT_EQ(StageTextOf(Frame(frame)), 1) << frame;
  EXPECT_EQ(FirstFrameDrawing(record(), kBall) == RunStart(10), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldKeyTest,
    ::testing::Values(HeldKeyCase{"RRepeatsEveryTenthFrame", key::kR, {10, 20, 30, 40}, false},
                      HeldKeyCase{"Escape", key::kEscape, {10, 20}, false},
                      HeldKeyCase{"Enter", key::kEnter, {10}, true}),
    [](const ::testing::TestParamInfo<HeldKeyCase>& info) { return info.param.name; });

// Every tool key that takes effect locks the keys for ten frames: held in
// frame 10, the first frame that reads keys, it leaves the next key, held
// from frame 11 on, to act in frame 20.
struct LockCase {
  const char* name;
  int toolKey;
  int next;  // R, Escape, Enter or 1
  GAME_TEST_PRINTS_AS_NAME(LockCase)
};

// The placement frame in which `next` acted; 0 when it never did.
int FrameActedIn(int next) {
  const Record& record = GetRecord();
  if (next == key::kR || next == key::kEscape) {
    const std::vector<int> selects = SoundPresents(record, kSelectSound);
    // The first select sound is stage select's.
    return selects.size() < 2 ? 0 : selects[1] - PlacementFrame(0);
  }
  if (next == key::kEnter) {
    const int run = FirstFrameDrawing(record, kBall);
    return run < 0 ? 0 : run - RunStart(0);
  }
  // Key 1: the cursor shows the new tool from the frame after.
  for (int k = 11; PlacementFrame(k) < record.presents; ++k) {
    if (CursorImage(Frame(k)) == kSlash1) return k - 1;
  }
  return 0;
}

class ToolKeyLockTest : public PlacementTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(ToolKeyLockTest, ToolKeyLocksTheKeysForTenFrames) {
  const LockCase& c = GetParam();
  const Point rest = CellPoint(5, 5);  // over the field, so the cursor shows the tool
  Frames frames(9, Hover(rest));
  frames.push_back(Hover(rest, {{c.toolKey, 1}}));
  frames.push_back(Hover(rest, {{c.next, 1}}));
  ASSERT_EQ(RunGame(PlayFrames(1, frames, 22)), 0);
  EXPECT_EQ(FrameActedIn(c.next), 20) << "the placement frame in which the key after the tool key acted";
}

INSTANTIATE_TEST_SUITE_P(
    EachToolKey, ToolKeyLockTest,
    ::testing::Values(LockCase{"Key1ThenEnter", key::k1, key::kEnter},
                      LockCase{"Keypad1ThenEscape", key::kKeypad1, key::kEscape},
                      LockCase{"Key2ThenKey1", key::k2, key::k1},
                      LockCase{"Keypad2ThenR", key::kKeypad2, key::kR},
                      LockCase{"Key3ThenKey1", key::k3, key::k1},
                      LockCase{"Keypad3ThenEnter", key::kKeypad3, key::kEnter}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

TEST_F(PlacementTest, Key2WaitsForItsStockAndActsInTheFrameAMirrorComesBack) {
  SaveBest(1);  // stage 2: stock1 1, stock2 2
  const Point a = CellPoint(5, 5);
  const Point b = CellPoint(7, 5);
  Frames frames(30, Hover(CellPoint(9, 9)));
  frames[0] = Hold(kStock2Point);
  frames[1] = Hold(a);   // stock2 1
  frames[11] = Hold(b);  // stock2 0: back to the pointer
  for (int f = 12; f < 30; ++f) frames[f] = Hover(CellPoint(9, 9), {{key::k2, 1}});
  frames[21] = Hold(b, {{key::k2, 1}});  // frame 22: the pointer takes b back, key 2 finds stock2 1
  ASSERT_EQ(RunGame(PlayFrames(2, frames, 24)), 0);

  EXPECT_EQ(StockCounts(Frame(13)), std::make_pair(1, 0));
  EXPECT_EQ(CursorImage(Frame(22)), kCursorOn);  // key 2 held since frame 13, no effect
  EXPECT_EQ(StockCounts(Frame(23)), std::make_pair(1, 1));
  EXPECT_EQ(CursorImage(Frame(23)), kSlash2);
}

// --- Presses -------------------------------------------------------------------------

// Tool 1 chosen in frame 1, the button held at a point in frame 2.
struct AreaCase {
  const char* name;
  Point at;
  std::pair<int, int> cursorCell;  // (0, 0): no cursor in frame 2
  std::pair<int, int> placed;      // (0, 0): no mirror placed; the tool falls back to the pointer
  GAME_TEST_PRINTS_AS_NAME(AreaCase)
};

class FieldAreaTest : public PlacementTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(FieldAreaTest, FieldPressAreaIsInsideThePointerCellRange) {
  const AreaCase& c = GetParam();
  ASSERT_EQ(RunGame(PlayFrames(1, {Hold(kStock1Point), Hold(c.at), Hover(CellPoint(10, 9))}, 4)), 0);

  const std::vector<DrawCall> pressed = Frame(2);
  const DrawCall* cursor = Cursor(pressed);
  if (c.cursorCell.first == 0) {
    EXPECT_EQ(cursor, nullptr);
  } else {
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->name, kSlash1);
    EXPECT_EQ(cursor->x, CellPixelX(c.cursorCell.first));
    EXPECT_EQ(cursor->y, CellPixelY(c.cursorCell.second));
  }
  const std::vector<DrawCall> after = Frame(3);
  if (c.placed.first == 0) {
    EXPECT_TRUE(FieldCellsDrawn(after, kSlash1).empty());
    EXPECT_EQ(CursorImage(after), kCursorOn);  // a press elsewhere
  } else {
    EXPECT_EQ(FieldCellsDrawn(after, kSlash1), (std::vector<std::pair<int, int>>{c.placed}));
    EXPECT_EQ(StockCounts(after), std::make_pair(1, 2));
    EXPECT_EQ(CursorImage(after), kSlash1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FieldAreaTest,
    ::testing::Values(AreaCase{"LeftColumnOfTheRange", {54, 100}, {1, 1}, {0, 0}},
                      AreaCase{"FirstPixelOfTheArea", {55, 81}, {1, 1}, {1, 1}},
                      AreaCase{"TopRowOfTheRange", {100, 80}, {2, 1}, {0, 0}},
                      AreaCase{"LastPixelOfTheArea", {575, 359}, {19, 10}, {19, 10}},
                      AreaCase{"RightColumnOfTheRange", {576, 100}, {19, 1}, {0, 0}},
                      AreaCase{"RightPartOfColumn19", {577, 100}, {0, 0}, {0, 0}},
                      AreaCase{"RightEdgeOfColumn19", {585, 100}, {0, 0}, {0, 0}},
                      AreaCase{"BelowTheField", {300, 360}, {0, 0}, {0, 0}},
                      AreaCase{"OutsideTheWindow", {-3, -40}, {0, 0}, {0, 0}}),
    [](const ::testing::TestParamInfo<AreaCase>& info) { return info.param.name; });

// Tool 2 chosen in frame 1, the button held at a point in frame 2; the cursor
// of frame 3 shows the tool.
struct StockCase {
  const char* name;
  Point at;
  std::string cursor;
  GAME_TEST_PRINTS_AS_NAME(StockCase)
};

class StockAreaTest : public PlacementTest, public ::testing::WithParamInterface<StockCase> {};

TEST_P(StockAreaTest, StockAreasPickTheirTool) {
  const StockCase& c = GetParam();
  ASSERT_EQ(RunGame(PlayFrames(1, {Hold(kStock2Point), Hold(c.at), Hover(CellPoint(10, 9))}, 4)), 0);
  EXPECT_EQ(CursorImage(Frame(3)), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, StockAreaTest,
    ::testing::Values(StockCase{"Stock1TopLeft", {30, 420}, kSlash1}, StockCase{"Stock1BottomRight", {168, 472}, kSlash1},
                      StockCase{"Stock2TopLeft", {180, 420}, kSlash2}, StockCase{"Stock2BottomRight", {318, 472}, kSlash2},
                      StockCase{"LeftOfStock1", {29, 440}, kCursorOn}, StockCase{"BetweenStocks", {174, 440}, kCursorOn},
                      StockCase{"AboveStocks", {100, 419}, kCursorOn}, StockCase{"BelowStock1", {100, 473}, kCursorOn},
                      StockCase{"RightOfStock2", {319, 440}, kCursorOn}),
    [](const ::testing::TestParamInfo<StockCase>& info) { return info.param.name; });

TEST_F(PlacementTest, HeldButtonPlacesThenTakesBackEveryTenthFrame) {
  SaveBest(1);  // stage 2: stock1 1
  Frames frames = {Hold(kStock1Point), Hold(CellPoint(5, 5))};  // held over the cell from frame 2 on
  ASSERT_EQ(RunGame(PlayFrames(2, frames, 40)), 0);

  EXPECT_EQ(CursorImage(Frame(2)), kSlash1);
  for (int frame = 3; frame <= 12; ++frame) {
    const std::vector<DrawCall> draws = Frame(frame);
    EXPECT_EQ(FieldCellsDrawn(draws, kSlash1), (std::vector<std::pair<int, int>>{{5, 5}})) << frame;
    EXPECT_EQ(StockCounts(draws), std::make_pair(0, 2)) << frame;
    EXPECT_EQ(CursorImage(draws), kCursorOn) << frame;  // the stock ran out
  }
  for (int frame = 13; frame <= 40; ++frame) {
    const std::vector<DrawCall> draws = Frame(frame);
    EXPECT_TRUE(FieldCellsDrawn(draws, kSlash1).empty()) << frame;
    EXPECT_EQ(StockCounts(draws), std::make_pair(1, 2)) << frame;
  }
}

TEST_F(PlacementTest, PressOnAnEmptyStockKeepsTheTool) {
  SaveBest(1);  // stage 2: stock1 1
  Frames frames = {Hold(kStock1Point), Hold(CellPoint(5, 5)), Hold(kStock2Point), Hold(kStock1Point),
                   Hover(CellPoint(6, 6))};
  ASSERT_EQ(RunGame(PlayFrames(2, frames, 6)), 0);
  EXPECT_EQ(StockCounts(Frame(4)), std::make_pair(0, 2));
  EXPECT_EQ(CursorImage(Frame(5)), kSlash2);
}

TEST_F(PlacementTest, PressOnTheFieldWhileTheCountdownRunsDoesNothing) {
  Frames frames = {Hold(kStock1Point), Hold(CellPoint(5, 5)), Hold(CellPoint(7, 7)), Hover(CellPoint(9, 9))};
  ASSERT_EQ(RunGame(PlayFrames(1, frames, 5)), 0);
  const std::vector<DrawCall> after = Frame(4);
  EXPECT_EQ(FieldCellsDrawn(after, kSlash1), (std::vector<std::pair<int, int>>{{5, 5}}));
  EXPECT_EQ(CursorImage(after), kSlash1);  // not a press elsewhere either
}

TEST_F(PlacementTest, FieldAcceptsAPressInTheFirstFrameAfterStageSelect) {
  // Frame 1's press (the pointer on an empty cell) is acted on and starts
  // the countdown, so the mirror held from frame 3 lands only in frame 11.
  Frames frames = {Hold(CellPoint(5, 5)), Hold(kStock1Point)};
  for (int frame = 3; frame <= 11; ++frame) frames.push_back(Hold(CellPoint(6, 6)));
  frames.push_back(Hover(kNowhere));
  ASSERT_EQ(RunGame(PlayFrames(1, frames, 13)), 0);
  EXPECT_TRUE(FieldCellsDrawn(Frame(11), kSlash1).empty());
  EXPECT_EQ(FieldCellsDrawn(Frame(12), kSlash1), (std::vector<std::pair<int, int>>{{6, 6}}));
}

// Stage 4's cells: a fixed mirror of code 2 at (5, 2), a wall at (2, 3).
struct CellPressCase {
  const char* name;
  Point stock;      // where frame 1 presses: a stock, or nowhere for the pointer
  Point cell;
  GAME_TEST_PRINTS_AS_NAME(CellPressCase)
};

class CellPressTest : public PlacementTest, public ::testing::WithParamInterface<CellPressCase> {};

TEST_P(CellPressTest, WallsAndFixedMirrorsNeverChange) {
  const CellPressCase& c = GetParam();
  SaveBest(3);
  ASSERT_EQ(RunGame(PlayFrames(4, {Hold(c.stock), Hold(c.cell), Hover(kNowhere)}, 4)), 0);
  const std::vector<DrawCall> before = Frame(2);
  const std::vector<DrawCall> after = Frame(3);
  EXPECT_EQ(FieldCellsDrawn(after, kSlash1B), FieldCellsDrawn(before, kSlash1B));
  EXPECT_EQ(FieldCellsDrawn(after, kWall), FieldCellsDrawn(before, kWall));
  EXPECT_TRUE(FieldCellsDrawn(after, kSlash1).empty());
  EXPECT_TRUE(FieldCellsDrawn(after, kSlash2).empty());
  EXPECT_EQ(StockCounts(after), std::make_pair(2, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Stage4, CellPressTest,
    ::testing::Values(CellPressCase{"Tool1OnWall", kStock1Point, CellPoint(2, 3)},
                      CellPressCase{"Tool2OnFixedMirror", kStock2Point, CellPoint(5, 2)},
                      CellPressCase{"PointerOnWall", kNowhere, CellPoint(2, 3)},
                      CellPressCase{"PointerOnFixedMirror", kNowhere, CellPoint(5, 2)}),
    [](const ::testing::TestParamInfo<CellPressCase>& info) { return info.param.name; });

TEST_F(PlacementTest, PointerTakesEachMirrorBackIntoItsOwnStock) {
  Frames frames(40, Hover(kNowhere));
  frames[0] = Hold(kStock1Point);
  frames[1] = Hold(CellPoint(5, 5));  // code 4
  frames[2] = Hold(kStock2Point);
  frames[12] = Hold(CellPoint(6, 6));  // code 5
  frames[22] = Hold(kNowhere);         // the pointer
  frames[23] = Hold(CellPoint(6, 6));  // frame 24: takes the 5 back
  frames[34] = Hold(CellPoint(5, 5));  // frame 35: takes the 4 back
  ASSERT_EQ(RunGame(PlayFrames(1, frames, 37)), 0);

  EXPECT_EQ(StockCounts(Frame(24)), std::make_pair(1, 1));
  EXPECT_EQ(FieldCellsDrawn(Frame(24), kSlash2), (std::vector<std::pair<int, int>>{{6, 6}}));
  EXPECT_EQ(StockCounts(Frame(25)), std::make_pair(1, 2));
  EXPECT_TRUE(FieldCellsDrawn(Frame(25), kSlash2).empty());
  EXPECT_EQ(StockCounts(Frame(36)), std::make_pair(2, 2));
  EXPECT_TRUE(FieldCellsDrawn(Frame(36), kSlash1).empty());
}

TEST_F(PlacementTest, EnterWithTheCompletingPressIsJudgedOnTheBoardBeforeIt) {
  const std::vector<Mirror> solution = SolutionOf(1);
  Frames frames;
  for (int frame = 1; frame <= 37; ++frame) frames.push_back(PlacementInput(solution, frame));
  frames.push_back(Hold(CellPoint(1, 7), {{key::kEnter, 1}}));  // frame 38 places the last mirror
  frames.push_back(Hover(kNowhere));
  ASSERT_EQ(RunGame(PlayStage({.stage = 1,
                                .placement = [frames](int k) { return frames[std::min<std::size_t>(k, frames.size()) - 1]; },
                                .closeAfterResultFrame = 1})),
            0);

  // Both balls run over the finished board and sound at their targets...
  EXPECT_EQ(SoundPresents(record(), kTargetSound).size(), 2u);
  // ...but the decision goes by the trace of the frame before.
  EXPECT_EQ(SoundPresents(record(), kFailSound).size(), 1u);
  EXPECT_TRUE(SoundPresents(record(), kClearSound).empty());
  EXPECT_FALSE(SaveExists());
}

}  // namespace
}  // namespace game_test
