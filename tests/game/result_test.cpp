// The clear decision and the result screen.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "game_test_support.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;
namespace key = gamelib::key;

// Computed once and shared by every outcome case that solves the stage; the unsolved cases pass an
// empty placement instead.
const std::vector<Mirror> kStage1Solution = SolutionOf(1);

// Plays stage 1 (solved or not), then gives the result screen's frame k
// (from 1) the input result(k). Closes the window `closeAfter` result frames in.
Script PlayStage1ThenResult(std::vector<Mirror> mirrors, std::function<InputStep(int frame)> result,
                            int closeAfter = 30) {
  // The default of 30 result frames leaves room past frame 10, where held keys are first taken, so
  // a key choice is still recorded before the window closes.
  return PlayStage({.stage = 1, .placement = Placing(std::move(mirrors)), .result = std::move(result),
                    .closeAfterResultFrame = closeAfter});
}

// kNone stands for no select sound at or after the start of the result screen.
enum class Choice { kNone, kContinue, kBack };

// What the player chose, and in which result frame (from 1).
std::pair<Choice, int> ChoiceMade(const Record& record) {
  // Presents are counted from the start, so the result screen's first frame is present `start`.
  // For example, with start 120, a sound at present 129 is result frame 10.
  const int start = ResultStart(record);
  for (const SoundCall& sound : record.sounds) {
    // Select sounds from before the result screen, such as the one that started the stage, are
    // skipped; only the first one after it counts.
    if (sound.name != kSelectSound || sound.present < start) continue;
    const std::vector<DrawCall> next = FrameDraws(record, sound.present + 1);
    // The choice is read from the frame after the sound: stage select's title there means back,
    // anything else means continue.
    const Choice choice = HasDraw(next, "STAGE SELECT", 265, 70) ? Choice::kBack : Choice::kContinue;
    return {choice, sound.present - start + 1};
  }
  return {Choice::kNone, 0};
}

// What the player gives in every result frame: the pointer and its buttons,
// and keys held from the first frame on.
struct InputCase {
  // Each key pair is a key and the value it reads as; EnterReadOfTwo shows that only a read of 1
  // makes a choice.
  const char* name;
  Point pointer;
  int buttons;
  std::vector<std::pair<int, int>> keys;
  int lastFrameHeld;  // the keys' last frame; 0: held throughout
  Choice choice;
  int frame;  // the result frame (from 1) that makes the choice; 0 with none
  GAME_TEST_PRINTS_AS_NAME(InputCase)
};

class ResultInputTest : public GameTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ResultInputTest, ClicksActInTheFirstFrameAndKeysAfterTheCountdown) {
  const InputCase& c = GetParam();
  // The lambda copies the case, so it stays valid for every frame the script asks for.
  ASSERT_EQ(RunGame(PlayStage1ThenResult({}, [c](int frame) {
              InputStep step = Hover(c.pointer, c.keys);
              step.buttons = c.buttons;
              // With lastFrameHeld 9, the keys are gone from frame 10 on, before any key is taken,
              // so nothing is chosen.
              if (c.lastFrameHeld != 0 && frame > c.lastFrameHeld) step.keys.clear();
              return step;
            })),
            0);
  const std::pair<Choice, int> made = ChoiceMade(record());
  EXPECT_EQ(made.first, c.choice);
  EXPECT_EQ(made.second, c.frame);
}

// Continue's box spans x 240 to 400 and y 215 to 242, and back's spans y 265 to 292. Each case one
// pixel outside an edge chooses nothing, as do right and middle buttons.
INSTANTIATE_TEST_SUITE_P(
    Edges, ResultInputTest,
    ::testing::Values(InputCase{"ContinueTopLeft", {240, 215}, 1, {}, 0, Choice::kContinue, 1},
                      InputCase{"ContinueTopRight", {400, 215}, 1, {}, 0, Choice::kContinue, 1},
                      InputCase{"ContinueBottomLeft", {240, 242}, 1, {}, 0, Choice::kContinue, 1},
                      InputCase{"ContinueBottomRight", {400, 242}, 1, {}, 0, Choice::kContinue, 1},
                      InputCase{"LeftOfContinue", {239, 220}, 1, {}, 0, Choice::kNone, 0},
                      InputCase{"RightOfContinue", {401, 220}, 1, {}, 0, Choice::kNone, 0},
                      InputCase{"AboveContinue", {300, 214}, 1, {}, 0, Choice::kNone, 0},
                      InputCase{"BelowContinue", {300, 243}, 1, {}, 0, Choice::kNone, 0},
                      InputCase{"BackTopLeft", {240, 265}, 1, {}, 0, Choice::kBack, 1},
                      InputCase{"BackBottomRight", {400, 292}, 1, {}, 0, Choice::kBack, 1},
                      InputCase{"AboveBack", {300, 264}, 1, {}, 0, Choice::kNone, 0},
                      InputCase{"BelowBack", {300, 293}, 1, {}, 0, Choice::kNone, 0},
                      InputCase{"RightButtonOnContinue", {300, 228}, gamelib::kMouseRight, {}, 0, Choice::kNone, 0},
                      InputCase{"MiddleButtonOnBack", {300, 278}, gamelib::kMouseMiddle, {}, 0, Choice::kNone, 0}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// Keys choose only in result frame 10. Enter wins over Escape when both are held, keypad Enter is
// ignored, and a click on back acts in frame 1 despite Enter.
INSTANTIATE_TEST_SUITE_P(
    Timing, ResultInputTest,
    ::testing::Values(InputCase{"Enter", kNowhere, 0, {{key::kEnter, 1}}, 0, Choice::kContinue, 10},
                      InputCase{"Escape", kNowhere, 0, {{key::kEscape, 1}}, 0, Choice::kBack, 10},
                      InputCase{"EnterBeforeEscape", kNowhere, 0, {{key::kEscape, 1}, {key::kEnter, 1}}, 0,
                                Choice::kContinue, 10},
                      InputCase{"EscapeReleasedInFrame9", kNowhere, 0, {{key::kEscape, 1}}, 9, Choice::kNone, 0},
                      InputCase{"EnterReadOfTwo", kNowhere, 0, {{key::kEnter, 2}}, 0, Choice::kNone, 0},
                      InputCase{"KeypadEnter", kNowhere, 0, {{key::kKeypadEnter, 1}}, 0, Choice::kNone, 0},
                      InputCase{"ClickWinsOverKey", kBackPoint, 1, {{key::kEnter, 1}}, 0, Choice::kBack, 1}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// Enter is held from placement frame 10 into the result screen, yet it still acts only in result
// frame 10. The window closes at the second select sound rather than after a fixed count of result
// frames.
TEST_F(GameTest, EnterHeldFromTheRunContinuesInTheTenthResultFrame) {
  Script script = PlayStage({.stage = 1, .placement = [](int k) {
                               return k >= 10 ? Keys({{key::kEnter, 1}}) : Hover(kNowhere);
                             }});
  script.closeWhen = CloseWhen("a second select sound",
                               [](const Record& r) { return SoundPresents(r, kSelectSound).size() >= 2; });
  ASSERT_EQ(RunGame(script), 0);
  const std::pair<Choice, int> made = ChoiceMade(record());
  EXPECT_EQ(made.first, Choice::kContinue);
  EXPECT_EQ(made.second, 10);
}

// The outcome of playing stage 1 against the saved best.
struct OutcomeCase {
  const char* name;
  std::vector<unsigned char> saveBefore;  // empty: none
  bool solve;
  std::vector<unsigned char> saveAfter;   // empty: none
  // Whether the save file's modification second changed during the run.
  bool rewritten;
  int nextStage;  // the stage that continue sets up
  GAME_TEST_PRINTS_AS_NAME(OutcomeCase)
};

class OutcomeTest : public GameTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, ClearDecisionSavesOnlyANewBest) {
  const OutcomeCase& c = GetParam();
  // Filled only when a save exists beforehand; the comparison below is skipped otherwise.
  struct stat before {};
  if (!c.saveBefore.empty()) {
    WriteSave(c.saveBefore);
    // Back-date the file, so that a rewrite would show in its time.
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    // Both access and modification times are set to the same fixed second, far from the run's
    // clock, so any write moves st_mtim away from it.
    ASSERT_EQ(utimensat(AT_FDCWD, SavePath().c_str(), times, 0), 0);
    ASSERT_EQ(stat(SavePath().c_str(), &before), 0);
  }
  // Holding continue acts in result frame 1, so three result frames cover the result screen and
  // the frame after the choice.
  ASSERT_EQ(RunGame(PlayStage1ThenResult(c.solve ? kStage1Solution : std::vector<Mirror>{},
                                         [](int) { return Hold(kContinuePoint); }, 3)),
            0);

  // The decision's sound plays before the result screen presents anything.
  const int start = ResultStart(record());
  // Counts the presents of a sound that fall before the result screen's first frame.
  const auto playedBefore = [&](const std::string& name) {
    const std::vector<int> all = SoundPresents(record(), name);
    return std::count_if(all.begin(), all.end(), [start](int present) { return present < start; });
  };
  EXPECT_EQ(playedBefore(kClearSound), c.solve ? 1 : 0);
  EXPECT_EQ(playedBefore(kFailSound), c.solve ? 0 : 1);
  // An empty vector means there is no save file afterwards.
  EXPECT_EQ(ReadSave(), c.saveAfter);
  if (!c.saveBefore.empty()) {
    struct stat after {};
    ASSERT_EQ(stat(SavePath().c_str(), &after), 0);
    // Only seconds are compared; the back-dating makes a rewrite in the same second as the old
    // time impossible.
    EXPECT_EQ(after.st_mtim.tv_sec != before.st_mtim.tv_sec, c.rewritten);
  }

  const std::vector<DrawCall> result = FrameDraws(record(), start);
  EXPECT_TRUE(HasDraw(result, c.solve ? kStageClear : kStageFailed, 170, 135));
  EXPECT_EQ(StageTextOf(result), 1);  // the stage just played
  // The picture is drawn over the board and under the stage text.
  EXPECT_EQ(result.back().name, "STAGE 1 \n");

  // Continue sets up stage 2 after a clear and repeats stage 1 after a failure.
  const std::vector<DrawCall> next = FrameDraws(record(), start + 1);
  EXPECT_EQ(StageTextOf(next), c.nextStage);
  EXPECT_TRUE(FieldCellsDrawn(next, kSlash1).empty());  // every attempt starts afresh
  EXPECT_TRUE(FieldCellsDrawn(next, kSlash2).empty());
}

// The best is four little-endian bytes. Clearing stage 1 writes 1 only over a lower best: 0 is
// rewritten, 7 is kept. The eight-byte file is untouched because its first four bytes, 3, already
// beat 1.
INSTANTIATE_TEST_SUITE_P(
    Stage1, OutcomeTest,
    ::testing::Values(OutcomeCase{"FirstClearCreatesTheSave", {}, true, {1, 0, 0, 0}, true, 2},
                      OutcomeCase{"ClearAboveTheBestRewrites", {0, 0, 0, 0}, true, {1, 0, 0, 0}, true, 2},
                      OutcomeCase{"ClearBelowTheBestWritesNothing", {7, 0, 0, 0}, true, {7, 0, 0, 0}, false, 2},
                      OutcomeCase{"EightByteSaveKeepsItsTail", {3, 0, 0, 0, 9, 9, 9, 9}, true,
                                  {3, 0, 0, 0, 9, 9, 9, 9}, false, 2},
                      OutcomeCase{"FailureWritesNothingAndRepeats", {}, false, {}, false, 1},
                      OutcomeCase{"FailureKeepsTheBest", {5, 0, 0, 0}, false, {5, 0, 0, 0}, false, 1}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace game_test
