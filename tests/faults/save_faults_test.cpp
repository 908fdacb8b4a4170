// A save that the game cannot write, here a folder in its place: the game
// reads it as no progress, and a new best ends the game with status 1 and one
// line on standard error, harming nothing. (The save file's own tests take
// every shape of save, folders and links included, through the reads and
// writes themselves.)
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

// Plays `stage` with its solution and, when the game has not ended by itself
// at the clear, closes the window a few frames into the result screen.
Script ClearStage(int stage) {
  return PlayStage({.stage = stage, .placement = Placing(SolutionOf(stage)), .closeAfterResultFrame = 3});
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

  EXPECT_EQ(PlayableStages(record()), std::set<int>{1});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(SoundPresents(record(), kClearSound).size(), 1u) << "the clear was counted before the save";
  EXPECT_FALSE(record().ended) << "the game stops at once, as when the save cannot be opened";
  EXPECT_EQ(FirstFrameDrawing(record(), kStageClear), -1) << "no result screen after a lost save";
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Savedata.dat"), std::string::npos) << err;
  EXPECT_NE(std::find(record().calls.begin(), record().calls.end(), "Problem " + err.substr(0, err.size() - 1)),
            record().calls.end())
      << "the player is not shown the line";
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(SavePath())));
  EXPECT_EQ(Entries(dir()), (std::set<std::string>{"Savedata.dat"})) << "nothing left behind, nothing inside";
}

}  // namespace
}  // namespace game_test
