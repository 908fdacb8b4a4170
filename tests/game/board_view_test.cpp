// Where the board view draws each thing, and each screen's order of layers.
#include <map>

#include "game_test_support.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;

class BoardViewTest : public GameTest {
 protected:
  // The first placement frame of a stage chosen on stage select.
  std::vector<DrawCall> FirstPlacementFrame(int stage) {
    // A best for the previous stage is saved first, since with no save stage select offers only
    // stage 1.
    if (stage > 1) SaveBest(stage - 1);
    // The game is closed after the first placement frame, so the record ends on that frame and the
    // run must still exit with status 0.
    EXPECT_EQ(RunGame(PlayStage({.stage = stage, .closeAfterPlacementFrame = 1})), 0);
    return FrameDraws(record(), PlacementFrame(1));
  }
};

// The board is 21 cells wide (columns 0 to 20) and 12 high (rows 0 to 11); these outer cells form
// the ring.
bool IsBorderCell(int x, int y) { return x == 0 || x == 20 || y == 0 || y == 11; }

// Border cells drawn as wall; a corner counts as often as it is drawn.
std::map<std::pair<int, int>, int> BorderWalls(const std::vector<DrawCall>& frame) {
  std::map<std::pair<int, int>, int> walls;
  for (const DrawCall& draw : frame) {
    const auto cell = CellAt(draw.x, draw.y);
    // Draws whose pixel lands on no cell are skipped, so the count covers only border cells.
    if (draw.name == kWall && cell && IsBorderCell(cell->first, cell->second)) ++walls[*cell];
  }
  return walls;
}

// Walks all 62 border cells (2 × 21 + 2 × 10). Each gap must have no wall, each of the four
// corners exactly two, and every other border cell exactly one; a missing or doubled wall fails at
// that cell.
void ExpectRingWithGaps(const std::vector<DrawCall>& frame, const std::vector<std::pair<int, int>>& gaps) {
  const std::map<std::pair<int, int>, int> walls = BorderWalls(frame);
  for (int x = 0; x <= 20; ++x) {
    for (int y = 0; y <= 11; ++y) {
      if (!IsBorderCell(x, y)) continue;
      const bool gap = std::find(gaps.begin(), gaps.end(), std::make_pair(x, y)) != gaps.end();
      const bool corner = (x == 0 || x == 20) && (y == 0 || y == 11);
      const auto it = walls.find({x, y});
      EXPECT_EQ(it == walls.end() ? 0 : it->second, gap ? 0 : corner ? 2 : 1) << x << "," << y;
    }
  }
}

struct Placed {
  std::string what;
  int x;
  int y;
};

// Each expected thing must be drawn at exactly that pixel, and every text draw with the same name,
// wherever it stands, must be white.
void ExpectDrawn(const std::vector<DrawCall>& frame, const std::vector<Placed>& expected) {
  for (const Placed& p : expected) {
    const std::vector<DrawCall> named = DrawsNamed(frame, p.what);
    EXPECT_TRUE(HasDraw(frame, p.what, p.x, p.y)) << p.what << " at " << p.x << "," << p.y;
    for (const DrawCall& draw : named) {
      if (draw.kind == DrawCall::Kind::kText) {
        EXPECT_EQ(draw.color, kWhite) << p.what;
      }
    }
  }
}

TEST_F(BoardViewTest, Stage1ShowsItsTwoRoutes) {
  const std::vector<DrawCall> frame = FirstPlacementFrame(1);
  ExpectDrawn(frame, {{kArrow, 110, 52}, {"①", 116, 32}, {kArrow, 250, 360}, {"①", 256, 394},
                      {kArrow2, 26, 248}, {"②", 6, 254}, {kArrow2, 586, 164}, {"②", 617, 170}});
  EXPECT_EQ(DrawsNamed(frame, kArrow).size() + DrawsNamed(frame, kArrow2).size() +
                DrawsNamed(frame, kArrow3).size() + DrawsNamed(frame, kArrow4).size(),
            4u);
  EXPECT_EQ(DrawsNamed(frame, "①").size(), 2u);
  EXPECT_EQ(DrawsNamed(frame, "②").size(), 2u);
  EXPECT_TRUE(DrawsNamed(frame, "③").empty());
  EXPECT_TRUE(DrawsNamed(frame, "④").empty());
  // The four gaps are the launchers at (3, 0) and (0, 7) and the targets at (8, 11) and (20, 4).
  ExpectRingWithGaps(frame, {{3, 0}, {8, 11}, {0, 7}, {20, 4}});
  // One tile for each inner cell: 19 columns (1 to 19) by 10 rows (1 to 10) gives 190.
  EXPECT_EQ(FieldCellsDrawn(frame, kTile).size(), 190u);
}

TEST_F(BoardViewTest, Stage4ShowsOneRouteOnTheLeftEdgeAndItsCells) {
  const std::vector<DrawCall> frame = FirstPlacementFrame(4);
  ExpectDrawn(frame, {{kArrow2, 26, 192}, {"①", 6, 198}, {kArrow4, 26, 220}, {"①", 6, 226}});
  EXPECT_EQ(DrawsNamed(frame, "①").size(), 2u);
  EXPECT_TRUE(DrawsNamed(frame, "②").empty());
  // Stage 4's single route begins and ends on the left edge, which opens two neighbouring gaps
  // there.
  ExpectRingWithGaps(frame, {{0, 5}, {0, 6}});
  // Row 1 of the layout: a fixed mirror of code 3 at column 1, a wall at 19.
  const std::vector<std::pair<int, int>> fixed2 = FieldCellsDrawn(frame, kSlash2B);
  EXPECT_NE(std::find(fixed2.begin(), fixed2.end(), std::make_pair(1, 1)), fixed2.end());
  const std::vector<std::pair<int, int>> walls = FieldCellsDrawn(frame, kWall);
  EXPECT_NE(std::find(walls.begin(), walls.end(), std::make_pair(19, 1)), walls.end());
  // 26 wall cells in all: two corner walls plus four blocks of six cells each.
  EXPECT_EQ(walls.size(), 2u + 4 * 6);  // two corner walls and four blocks of six
  EXPECT_EQ(FieldCellsDrawn(frame, kSlash1B).size() + fixed2.size(), 8u);
}

TEST_F(BoardViewTest, StocksAndStageTextStandWhereTheyBelong) {
  const std::vector<DrawCall> frame = FirstPlacementFrame(1);
  EXPECT_TRUE(HasDraw(frame, "Images\\slash1_stock.png", 30, 420));
  EXPECT_TRUE(HasDraw(frame, "Images\\slash2_stock.png", 180, 420));
  EXPECT_TRUE(HasDraw(frame, "× 2 \n", 80, 438));
  EXPECT_TRUE(HasDraw(frame, "× 2 \n", 230, 438));
  EXPECT_TRUE(HasDraw(frame, "STAGE 1 \n", 5, 5));
  EXPECT_EQ(frame.front().name, kBackground);
  EXPECT_EQ(frame.front().x, -20);
  EXPECT_EQ(frame.front().y, -20);
}

// Each draw by the layer it belongs to: 1 background, 2 tiles, 3 border
// walls, 4 field cells, 5 arrows, 6 route numbers, 7 stock icons, 8 counts,
// 9 stage text; B a ball, R the result picture, C the cursor.
char LayerOf(const DrawCall& draw) {
  // Any draw below full level counts as the cursor, whatever picture it uses.
  if (draw.level != 255) return 'C';
  if (draw.name == kBackground) return '1';
  if (draw.name == kTile) return '2';
  if (draw.name == kBall) return 'B';
  if (draw.name == kStageClear || draw.name == kStageFailed) return 'R';
  if (draw.name == kArrow || draw.name == kArrow2 || draw.name == kArrow3 || draw.name == kArrow4) return '5';
  if (draw.name == "①" || draw.name == "②" || draw.name == "③" || draw.name == "④") return '6';
  if (draw.name.find("_stock") != std::string::npos) return '7';
  // An rfind at position 0 matches only when the name starts with the prefix.
  if (draw.name.rfind("×", 0) == 0) return '8';
  if (draw.name.rfind("STAGE ", 0) == 0) return '9';
  const auto cell = CellAt(draw.x, draw.y);
  // Walls inside the ring fall through to layer 4, together with the other field cells.
  if (draw.name == kWall && cell && IsBorderCell(cell->first, cell->second)) return '3';
  return '4';
}

// The layers of a frame in order, with repeats folded.
std::string Layers(const std::vector<DrawCall>& frame) {
  std::string layers;
  for (const DrawCall& draw : frame) {
    const char layer = LayerOf(draw);
    // Only repeats in a row are folded: a layer that comes back later shows again, as "6B6B" does
    // in the run's first frame.
    if (layers.empty() || layers.back() != layer) layers += layer;
  }
  return layers;
}

TEST_F(BoardViewTest, EachScreenDrawsTheLayersInItsOwnOrder) {
  const std::vector<Mirror> solution = SolutionOf(1);
  const auto placement = [solution](int k) {
    // On placement frame 40 the pointer rests on cell (9, 9), so the cursor layer appears; every
    // other frame follows the solution's input.
    if (k == 40) return Hover(CellPoint(9, 9));
    return PlacementInput(solution, k);
  };
  ASSERT_EQ(RunGame(PlayStage({.stage = 1, .placement = placement, .closeAfterResultFrame = 1})), 0);

  const int result = ResultStart(record());
  ASSERT_GE(result, 0) << "no result screen";
  EXPECT_EQ(Layers(FrameDraws(record(), PlacementFrame(40))), "123456789C");
  // In the run's first frame each ball is drawn after the route numbers, and the second route's
  // number is drawn after the first ball.
  EXPECT_EQ(Layers(FrameDraws(record(), RunStart(EnterFrame(solution)))), "123456B6B789");
  // The after-run frame has no cursor and no balls, and the route numbers come after the stage
  // text.
  EXPECT_EQ(Layers(FrameDraws(record(), result - 1)), "123457896");
  EXPECT_EQ(Layers(FrameDraws(record(), result)), "12345786R9");
}

}  // namespace
}  // namespace game_test
