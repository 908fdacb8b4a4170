// Once a screen runs, a frame of the game and its drawing allocates nothing:
// every allocation of this program, the libraries' own included, is counted
// between two presents.
#include "common/alloc_counter.h"
#include "game_test_support.h"

namespace game_test {
namespace {

TEST_F(GameTest, SteadyFramesOfStageSelectAndPlacementAllocateNothing) {
  constexpr int kSelectFrames = 40;  // pointer over STAGE1, not pressed
  Script script;
  script.recordDraws = false;  // the test's own record would allocate
  script.input = [](int presents) {
    if (presents < kSelectFrames) return Hover(LabelPoint(1));
    if (presents == kSelectFrames) return Hold(LabelPoint(1));
    const int frame = presents - kSelectFrames;  // placement frame
    if (frame == 4) return Hold(kStock1Point);
    if (frame == 5) return Hold(CellPoint(5, 5));  // places a mirror
    return Hover(CellPoint(7 + frame % 5, 4));    // the cursor moves about
  };
  std::vector<long> made;
  made.reserve(1000);  // the count itself must not allocate
  script.onPresent = [&made](int, const std::uint32_t*) { made.push_back(alloc_counter::TakeCount()); };
  script.closeAtMessage = kSelectFrames + 41;
  alloc_counter::Enable(true);
  const int status = RunGame(script);
  alloc_counter::Enable(false);
  ASSERT_EQ(status, 0);

  ASSERT_GE(made.size(), static_cast<std::size_t>(kSelectFrames + 40));
  // made[k] is what was allocated between presents k and k + 1: frame k of
  // stage select. The first frames open the font and the frame that chooses
  // the stage plays a sound, which the record keeps.
  for (int frame = 3; frame < kSelectFrames; ++frame) {
    EXPECT_EQ(made[frame], 0) << "stage select frame " << frame;
  }
  for (int frame = kSelectFrames + 2; frame < kSelectFrames + 40; ++frame) {
    EXPECT_EQ(made[frame], 0) << "placement frame " << frame - kSelectFrames;
  }
}

}  // namespace
}  // namespace game_test
