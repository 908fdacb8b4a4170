// The whole game played through: all twenty stages in order from no save
// file, by clicks and keys alone.
#include <algorithm>

#include "game_test_support.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;

long Count(const Record& record, const std::string& name) {
  return std::count_if(record.sounds.begin(), record.sounds.end(),
                       [&](const SoundCall& sound) { return sound.name == name; });
}

// The select sound after the last clear, if any.
std::vector<int> SelectsAfterLastClear(const Record& record) {
  const std::vector<int> clears = SoundPresents(record, kClearSound);
  std::vector<int> selects;
  for (int present : SoundPresents(record, kSelectSound)) {
    if (!clears.empty() && present >= clears.back()) selects.push_back(present);
  }
  return selects;
}

TEST_F(GameTest, AllTwentyStagesClearedInOrderFromNoSaveFile) {
  Script script;
  script.composePixels = false;
  script.recordDraws = false;
  // The player goes by what it hears: the select sound opens a stage (or
  // stage select, after the last one), the clear sound the result screen.
  script.input = [](int presents) {
    const Record& record = GetRecord();
    const SoundCall* last = LastSound(record);
    if (last == nullptr) return Hold(LabelPoint(1));
    const long cleared = Count(record, kClearSound);
    if (last->name == kClearSound) return Hold(kContinuePoint);
    if (last->name == kSelectSound && cleared == 20) return Hold(LabelPoint(5));
    if (last->name == kSelectSound) {
      const int stage = static_cast<int>(cleared) + 1;
      return PlacementInput(SolutionOf(stage), presents - last->present);
    }
    return Hover(kNowhere);  // a failure: the test below reports it
  };
  // Closed once stage select has been reached after the last stage and a
  // label chosen there, or at the first failure.
  script.closeWhen = [](int) {
    const Record& record = GetRecord();
    return Count(record, kFailSound) > 0 ||
           (Count(record, kClearSound) == 20 && SelectsAfterLastClear(record).size() == 2);
  };
  script.maxPresents = 100'000;

  ASSERT_EQ(RunGame(script), 0);
  EXPECT_EQ(Count(record(), kClearSound), 20);
  EXPECT_EQ(ReadSave(), (std::vector<unsigned char>{20, 0, 0, 0}));
  // Continue after stage 20 led to stage select: a label held there from its
  // entry is taken in its tenth frame.
  const std::vector<int> selects = SelectsAfterLastClear(record());
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[1] - selects[0], 10);
  // The only failure is the decision after closing the window on stage 5's
  // placement, whose routes were never traced as reached.
  EXPECT_EQ(Count(record(), kFailSound), 1);
  EXPECT_GT(SoundPresents(record(), kFailSound).front(), selects[1]);
  EXPECT_TRUE(record().ended);
}

}  // namespace
}  // namespace game_test
