// Once a screen runs, a frame of the game and its drawing allocates nothing:
// every operator new of this program is counted between two presents.
#include "common/allocation_counter.h"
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
  std::vector<long> atPresent;
  atPresent.reserve(1000);  // the count itself must not allocate
  script.onPresent = [&atPresent](int, const std::uint32_t*) { atPresent.push_back(allocation_counter::Allocations()); };
  script.closeAtMessage = kSelectFrames + 41;
  ASSERT_EQ(RunGame(script), 0);

  ASSERT_GE(atPresent.size(), static_cast<std::size_t>(kSelectFrames + 40));
  // atPresent[i] is the count at present i + 1. Frame k of stage select runs
  // between presents k and k + 1; the first frames open the font and the
  // frame that chooses the stage plays a sound, which the record keeps.
  for (int present = 3; present < kSelectFrames; ++present) {
    EXPECT_EQ(atPresent[present] - atPresent[present - 1], 0) << "stage select frame " << present;
  }
  for (int present = kSelectFrames + 2; present < kSelectFrames + 40; ++present) {
    EXPECT_EQ(atPresent[present] - atPresent[present - 1], 0) << "placement frame " << present - kSelectFrames;
  }
}

}  // namespace
}  // namespace game_test
