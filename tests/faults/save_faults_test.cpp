// The save file in shapes the game never makes itself: a folder, and
// symbolic links of every kind. The game reads what it can, and a new best
// either goes through to the real file or ends the game, never harming it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/game_test_support.h"
#include "win_main.h"

namespace game_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int kMaxPresents = 5'000;  // a stage's clear takes a few hundred

// Plays `stage` with its solution and, when the game has not ended by itself
// at the clear, closes the window a few frames into the result screen.
Script ClearStage(int stage) {
  Script script = ChooseStage(stage, [stage](int frame) { return PlacementInput(SolutionOf(stage), frame); });
  script.closeWhen = [](int) {
    const std::vector<int> clears = SoundPresents(gamelib::headless::GetRecord(), kClearSound);
    return !clears.empty() && gamelib::headless::GetRecord().presents > clears.back() + 3;
  };
  script.maxPresents = kMaxPresents;
  return script;
}

// The stages whose labels the first stage-select frame draws white.
std::set<int> PlayableStages(const Record& record) {
  std::set<int> playable;
  for (const DrawCall& draw : FrameDraws(record, 1)) {
    int stage = 0;
    if (draw.kind == DrawCall::Kind::kText && draw.color == kWhite &&
        std::sscanf(draw.name.c_str(), "STAGE%d", &stage) == 1) {
      playable.insert(stage);
    }
  }
  return playable;
}

std::set<int> StagesUpTo(int last) {
  std::set<int> stages;
  for (int stage = 1; stage <= last; ++stage) stages.insert(stage);
  return stages;
}

// Every entry under `folder`, relative, links not followed.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    entries.insert(entry.path().lexically_relative(folder).string());
  }
  return entries;
}

using SaveFaultTest = GameTest;

TEST_F(SaveFaultTest, FolderInPlaceOfTheSaveReadsAsNothingAndANewBestEndsTheGame) {
  fs::create_directory(SavePath());
  ::testing::internal::CaptureStderr();
  const int status = RunGame(ClearStage(1));
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(PlayableStages(record()), StagesUpTo(1));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(SoundPresents(record(), kClearSound).size(), 1u) << "the clear was counted before the save";
  EXPECT_FALSE(record().ended) << "the game stops at once, as when the save cannot be opened";
  EXPECT_EQ(FirstFrameDrawing(record(), kStageClear), -1) << "no result screen after a lost save";
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Savedata.dat"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(SavePath())));
  EXPECT_EQ(Entries(dir()), (std::set<std::string>{"Savedata.dat"})) << "nothing left behind, nothing inside";
}

// Where the link points, relative to the working folder; what it holds.
struct LinkCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> links;  // (link, what it names), made in order
  std::string target;    // the file the chain ends at; empty for a loop
  Bytes before;          // empty: the target does not exist
  int stage;             // played and cleared
  int playableBefore;    // labels drawn white
  int status;
  Bytes after;           // what the target holds afterwards
  GAME_TEST_PRINTS_AS_NAME(LinkCase)
};

const LinkCase kLinkCases[] = {
    {"RelativeIntoASubfolder", {{"Savedata.dat", "data/progress.bin"}}, "data/progress.bin",
     {0, 0, 0, 0}, 1, 1, 0, {1, 0, 0, 0}},
    {"ReadThroughToABestOfTwo", {{"Savedata.dat", "data/progress.bin"}}, "data/progress.bin",
     {2, 0, 0, 0}, 3, 3, 0, {3, 0, 0, 0}},
    {"Absolute", {{"Savedata.dat", "@/elsewhere/progress.bin"}}, "elsewhere/progress.bin",
     {0, 0, 0, 0}, 1, 1, 0, {1, 0, 0, 0}},
    // The second link is read from its own folder, not the working folder.
    {"ChainOfTwo", {{"Savedata.dat", "data/step"}, {"data/step", "../store/progress.bin"}}, "store/progress.bin",
     {0, 0, 0, 0}, 1, 1, 0, {1, 0, 0, 0}},
    {"DanglingIsCreated", {{"Savedata.dat", "data/progress.bin"}}, "data/progress.bin", {}, 1, 1, 0, {1, 0, 0, 0}},
    {"LoopReadsAsNothingAndEndsTheGame", {{"Savedata.dat", "Savedata.dat"}}, "", {}, 1, 1, 1, {}},
};

class SaveLinkTest : public GameTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  // "@/x" names x in the test's folder by an absolute path.
  std::string LinkText(const std::string& names) const {
    return names.starts_with('@') ? (dir() / names.substr(2)).string() : names;
  }
};

TEST_P(SaveLinkTest, NewBestGoesThroughTheLinkAndTheLinkStays) {
  const LinkCase& c = GetParam();
  fs::create_directories(dir() / "data");
  for (const auto& [link, names] : c.links) {
    fs::create_symlink(LinkText(names), dir() / link);
  }
  if (!c.target.empty() && !c.before.empty()) WriteBytes(dir() / c.target, c.before);
  const std::set<std::string> entriesBefore = Entries(dir());

  ::testing::internal::CaptureStderr();
  const int status = RunGame(ClearStage(c.stage));
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(PlayableStages(record()), StagesUpTo(c.playableBefore));
  EXPECT_EQ(SoundPresents(record(), kClearSound).size(), 1u);
  EXPECT_EQ(status, c.status) << err;
  EXPECT_EQ(err.empty(), c.status == 0) << err;
  for (const auto& [link, names] : c.links) {
    ASSERT_TRUE(fs::is_symlink(dir() / link)) << link << " is no longer a link";
    EXPECT_EQ(fs::read_symlink(dir() / link).string(), LinkText(names));
  }
  if (!c.target.empty()) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir() / c.target)));
    EXPECT_EQ(ReadBytes(dir() / c.target), c.after);
  }
  // No temporary file left beside the link or beside its target.
  std::set<std::string> expected = entriesBefore;
  if (!c.target.empty()) expected.insert(c.target);
  EXPECT_EQ(Entries(dir()), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, SaveLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

}  // namespace
}  // namespace game_test
