// A save that the game cannot write ends the game with status 1 and one line
// on standard error, harming nothing: here a folder in its place, and a disk
// whose flush fails or whose writes make no progress. (The save file's own
// tests take every shape of save, folders and links included, through the
// reads and writes themselves.)
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// A new best that could not be kept: the game stops at once with status 1,
// before the result screen, and says why on standard error and to the player.
void ExpectStoppedForTheSave(const Record& record, int status, const std::string& err) {
  EXPECT_EQ(status, 1) << "the game goes on as if the best were kept";
  EXPECT_EQ(SoundPresents(record, kClearSound).size(), 1u) << "the clear was counted before the save";
  EXPECT_FALSE(record.ended) << "the game stops at once, as when the save cannot be opened";
  EXPECT_EQ(FirstFrameDrawing(record, kStageClear), -1) << "no result screen after a lost save";
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Savedata.dat"), std::string::npos) << err;
  EXPECT_NE(std::find(record.calls.begin(), record.calls.end(), "Problem " + err.substr(0, err.size() - 1)),
            record.calls.end())
      << "the player is not shown the line";
}

TEST_F(SaveFaultTest, FolderInPlaceOfTheSaveReadsAsNothingAndANewBestEndsTheGame) {
  fs::create_directory(SavePath());
  ::testing::internal::CaptureStderr();
  const int status = RunGame(ClearStage(1));
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(PlayableStages(record()), std::set<int>{1});
  ExpectStoppedForTheSave(record(), status, err);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(SavePath())));
  EXPECT_EQ(Entries(dir()), (std::set<std::string>{"Savedata.dat"})) << "nothing left behind, nothing inside";
}

// The disk misbehaves for the save's temporary file only, through
// save_fault_preload (loaded by CTest): see its header for each fault.
struct DiskCase {
  const char* name;   // LUMINOSK_SAVE_FAULT
  bool saved;         // the new best is kept and the game goes on
  GAME_TEST_PRINTS_AS_NAME(DiskCase)
};

class DiskFaultTest : public GameTest, public ::testing::WithParamInterface<DiskCase> {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    if (dlsym(RTLD_DEFAULT, "luminosk_save_fault_preloaded") == nullptr) {
      GTEST_SKIP() << "save_fault_preload is not loaded (LD_PRELOAD): the disk fault cannot be made real";
    }
    setenv("LUMINOSK_SAVE_FAULT", GetParam().name, 1);
  }
  void TearDown() override {
    unsetenv("LUMINOSK_SAVE_FAULT");
    GameTest::TearDown();
  }
};

TEST_P(DiskFaultTest, ANewBestIsKeptWholeOrTheGameEndsWithTheOldSave) {
  const DiskCase& c = GetParam();
  // Best 1, and bytes after the number that a rewrite would drop.
  const std::vector<unsigned char> old = {1, 0, 0, 0, 7, 7, 7, 7};
  WriteSave(old);
  ::testing::internal::CaptureStderr();
  const int status = RunGame(ClearStage(2));
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (c.saved) {
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(ReadSave(), SaveBytes(2));
    EXPECT_GE(FirstFrameDrawing(record(), kStageClear), 0) << "no result screen after the save";
    EXPECT_EQ(err, "");
  } else {
    ExpectStoppedForTheSave(record(), status, err);
    EXPECT_EQ(ReadSave(), old) << "the old save, byte for byte";
    EXPECT_NE(err.find(std::strerror(EIO)), std::string::npos) << "the reason given: " << err;
  }
  EXPECT_EQ(Entries(dir()), (std::set<std::string>{"Savedata.dat"})) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Disk, DiskFaultTest,
                         ::testing::Values(DiskCase{"fsync", false}, DiskCase{"nowrite", false},
                                           DiskCase{"partial", true}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return info.param.name; });

}  // namespace
}  // namespace game_test
