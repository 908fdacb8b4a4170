// Start-up, shut-down and closing the window on every screen.
#include <algorithm>
#include <filesystem>
#include <set>

#include "game_test_support.h"
#include "gamelib/common/common.h"

namespace game_test {
namespace {

using gamelib::headless::GetRecord;

const std::vector<Mirror> kStage1Solution = SolutionOf(1);

// The files the game asks for by name: "LoadImage X", "LoadSound X 3" and
// "PlayMusic X loop" give X.
std::vector<std::string> NamesLoaded(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const std::string& call : calls) {
    for (const std::string verb : {"LoadImage ", "LoadSound ", "PlayMusic "}) {
      if (call.rfind(verb, 0) != 0) continue;
      const std::string rest = call.substr(verb.size());
      names.push_back(verb == "LoadImage " ? rest : rest.substr(0, rest.rfind(' ')));
    }
  }
  return names;
}

using FlowTest = GameTest;

TEST_F(FlowTest, StartsInOrderAndShutsDownWhenClosedOnStageSelect) {
  Script script;
  script.closeAtMessage = 1;
  EXPECT_EQ(RunGame(script), 0);

  // The window's title, icon and mode are set before StartLibrary opens it;
  // the library is ended once, last.
  const std::vector<std::string>& calls = record().calls;
  const auto start = std::find(calls.begin(), calls.end(), "StartLibrary");
  ASSERT_NE(start, calls.end());
  for (const char* setUp : {"SetWindowTitle LUMINOSK", "SetWindowIcon 102", "ChangeWindowMode windowed"}) {
    EXPECT_NE(std::find(calls.begin(), start, setUp), start) << setUp;
  }
  EXPECT_EQ(calls.back(), "EndLibrary");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndLibrary"), 1);
  // The tune loops, so it never falls silent.
  const auto music = std::find_if(calls.begin(), calls.end(),
                                  [](const std::string& call) { return call.rfind("PlayMusic ", 0) == 0; });
  ASSERT_NE(music, calls.end()) << "no tune started";
  EXPECT_EQ(*music, "PlayMusic sounds\\piano03.mp3 loop");
  // Every later loop still presents on entry: placement, run, after-run, result.
  EXPECT_EQ(record().presents, 5);
  EXPECT_TRUE(record().draws.empty());
  // Stage setup had just zeroed the route flags: a failure, and nothing saved.
  ASSERT_EQ(record().sounds.size(), 1u);
  EXPECT_EQ(record().sounds[0].name, kFailSound);
  EXPECT_FALSE(SaveExists());
}

TEST_F(FlowTest, SecondCopyReturnsAtOnceWithoutTouchingAnything) {
  WriteSave({5, 0, 0, 0});
  Script script;
  script.failStart = true;
  EXPECT_EQ(RunGame(script), -1);

  // Nothing is loaded or played after the refused start.
  ASSERT_FALSE(record().calls.empty());
  EXPECT_EQ(record().calls.back(), "StartLibrary");
  EXPECT_EQ(record().presents, 0);
  EXPECT_EQ(record().messages, 0);
  EXPECT_TRUE(record().sounds.empty());
  EXPECT_FALSE(record().ended);
  EXPECT_EQ(ReadSave(), (std::vector<unsigned char>{5, 0, 0, 0}));
}

// Every picture and sound the game ships is loaded, each by a name that finds
// its file (a misspelt one would leave it missing for the whole game), and all
// of them before the first present, so that no frame waits for a file.
TEST_F(FlowTest, LoadsEveryShippedPictureAndSoundBeforeTheFirstPresent) {
  Script script;
  std::size_t callsBeforeFirstPresent = 0;
  script.onPresent = [&callsBeforeFirstPresent](int present, const std::uint32_t*) {
    if (present == 1) callsBeforeFirstPresent = GetRecord().calls.size();
  };
  script.closeAtMessage = 3;
  ASSERT_EQ(RunGame(script), 0);

  const std::vector<std::string>& calls = record().calls;
  ASSERT_GT(callsBeforeFirstPresent, 0u);
  const std::vector<std::string> names = NamesLoaded(calls);
  EXPECT_EQ(NamesLoaded({calls.begin(), calls.begin() + static_cast<long>(callsBeforeFirstPresent)}), names);

  const std::filesystem::path root = gamelib::common::AssetRoot();
  std::set<std::string> loaded;
  for (const std::string& name : names) {
    const std::string file = gamelib::common::ResolveAssetPath(name.c_str());
    EXPECT_NE(file, "") << name << " names no file under " << root;
    loaded.insert(std::filesystem::path(file).lexically_relative(root).string());
  }
  std::set<std::string> shipped;
  for (const char* folder : {"Images", "Sounds"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      shipped.insert(entry.path().lexically_relative(root).string());
    }
  }
  EXPECT_EQ(loaded, shipped);
}

// Where the window is closed while stage 1 is played from no save file.
struct CloseCase {
  const char* name;
  std::vector<Mirror> mirrors;
  // Asked at each message handling: does the close request arrive now?
  std::function<bool(const Record&, int message)> closeNow;
  bool backToStageSelect;  // the result screen is left by its back area
  std::vector<unsigned char> saveAfter;  // empty: no save file
  bool cleared;
  GAME_TEST_PRINTS_AS_NAME(CloseCase)
};

bool BallDrawnEver(const Record& record) {
  for (const DrawCall& draw : record.draws) {
    if (draw.name == kBall) return true;
  }
  return false;
}

// True in the after-run frames: balls have run, the last frame drew none, and
// no result picture has been drawn yet.
bool InAfterRun(const Record& record) {
  if (record.draws.empty() || !BallDrawnEver(record)) return false;
  const int last = record.draws.back().present;
  for (auto it = record.draws.rbegin(); it != record.draws.rend() && it->present == last; ++it) {
    if (it->name == kBall) return false;
  }
  for (const DrawCall& draw : record.draws) {
    if (draw.name == kStageClear || draw.name == kStageFailed) return false;
  }
  return true;
}

class CloseTest : public GameTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, ClosingTheWindowKeepsWhatTheClearDecisionSaw) {
  const CloseCase& c = GetParam();
  StagePlay play{.stage = 1, .placement = Placing(c.mirrors)};
  if (c.backToStageSelect) play.result = [](int) { return Hold(kBackPoint); };
  Script script = PlayStage(play);
  script.closeWhen = [closeNow = c.closeNow, wait = CloseWhen(std::string("the close of case ") + c.name, nullptr)](int message) {
    return closeNow(GetRecord(), message) || wait(message);
  };

  EXPECT_EQ(RunGame(script), 0);
  EXPECT_TRUE(record().ended);
  EXPECT_EQ(ReadSave(), c.saveAfter);
  EXPECT_EQ(SoundPresents(record(), kClearSound).size(), c.cleared ? 1u : 0u);
}

const std::vector<Mirror> kThreeOfFour(kStage1Solution.begin(), kStage1Solution.begin() + 3);

INSTANTIATE_TEST_SUITE_P(
    EachScreen, CloseTest,
    ::testing::Values(
        CloseCase{"StageSelectBeforeAnyStage", kStage1Solution,
                  [](const Record&, int message) { return message == 1; }, false, {}, false},
        // Closed at the head of the frame that would press Enter: the
        // previous frame traced the solved board.
        CloseCase{"PlacementSolved", kStage1Solution,
                  [](const Record&, int message) {
                    return message == kStageSelectMessages + EnterFrame(kStage1Solution);
                  },
                  false, {1, 0, 0, 0}, true},
        CloseCase{"PlacementUnsolved", kThreeOfFour,
                  [](const Record&, int message) {
                    return message == kStageSelectMessages + EnterFrame(kThreeOfFour);
                  },
                  false, {}, false},
        CloseCase{"Run", kStage1Solution,
                  [](const Record& r, int) { return !SoundPresents(r, kTargetSound).empty(); }, false,
                  {1, 0, 0, 0}, true},
        CloseCase{"AfterRun", kStage1Solution, [](const Record& r, int) { return InAfterRun(r); }, false,
                  {1, 0, 0, 0}, true},
        CloseCase{"ResultScreen", kStage1Solution,
                  [](const Record& r, int) { return FirstFrameDrawing(r, kStageClear) >= 0; }, false,
                  {1, 0, 0, 0}, true},
        // Back on stage select after the clear: the decision that follows
        // the close is a failure, and the save keeps the 1.
        CloseCase{"StageSelectAfterClear", kStage1Solution,
                  [](const Record& r, int) {
                    const SoundCall* last = LastSound(r);
                    return !SoundPresents(r, kClearSound).empty() && last->name == kSelectSound;
                  },
                  true, {1, 0, 0, 0}, true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST_F(FlowTest, ClosingDuringTheRunStopsAtTheNextCellStep) {
  // Closed at the first message handling after a ball sounded: no further
  // frame is drawn after that cell step's four.
  Script script = PlayStage({.stage = 1, .placement = Placing(kStage1Solution)});
  script.closeWhen =
      CloseWhen("a ball's target sound", [](const Record& r) { return !SoundPresents(r, kTargetSound).empty(); });
  EXPECT_EQ(RunGame(script), 0);

  ASSERT_FALSE(SoundPresents(record(), kTargetSound).empty()) << "no ball reached its target";
  const int sounded = SoundPresents(record(), kTargetSound).front();
  int lastDrawn = 0;
  for (const DrawCall& draw : record().draws) lastDrawn = draw.present;
  // The sound plays in a cell step's fourth frame, which is the last drawn.
  EXPECT_EQ(lastDrawn, sounded);
  EXPECT_EQ(FirstFrameDrawing(record(), kStageClear), -1);
}

}  // namespace
}  // namespace game_test
