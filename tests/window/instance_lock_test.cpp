// The single-instance guard, in both of its forms: the lock file in the
// runtime folder, and the abstract socket where there is none; and the
// choice of that folder.
#include "gamelib/window/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/temp_folder.h"

namespace gamelib::window {
namespace {

namespace fs = std::filesystem;
using Result = InstanceLock::Result;

class InstanceLockTest : public testing::Test {
 protected:
  // A name of this test process's own, so parallel tests and a running game
  // never meet on the same socket.
  std::string Name() const { return "luminosk-test-" + std::to_string(getpid()); }

  TempFolder folder_{"instance_lock"};
  const fs::path dir_ = folder_.Path();
};

// Where the guard lives: the runtime folder, or "" for the socket.
struct Place {
  const char* label;
  bool useDir;
};
constexpr Place kPlaces[] = {{"lock file", true}, {"abstract socket", false}};

TEST_F(InstanceLockTest, SecondCopyIsRefusedUntilTheFirstLetsGo) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.label);
    const std::string runtimeDir = place.useDir ? dir_.string() : "";
    InstanceLock first(Name());
    InstanceLock second(Name());
    std::string detail;
    EXPECT_EQ(first.Acquire(runtimeDir, &detail), Result::kAcquired);
    EXPECT_EQ(second.Acquire(runtimeDir, &detail), Result::kHeld);
    EXPECT_NE(detail.find(Name()), std::string::npos) << detail;
    first.Release();
    EXPECT_EQ(second.Acquire(runtimeDir, &detail), Result::kAcquired);
  }
}

TEST_F(InstanceLockTest, TheLockFileStaysAndIsPrivate) {
  {
    InstanceLock lock(Name());
    std::string detail;
    ASSERT_EQ(lock.Acquire(dir_.string(), &detail), Result::kAcquired);
  }
  struct stat info {};
  ASSERT_EQ(stat((dir_ / (Name() + ".lock")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Left behind on purpose, yet it holds nothing.
  InstanceLock again(Name());
  std::string detail;
  EXPECT_EQ(again.Acquire(dir_.string(), &detail), Result::kAcquired);
}

TEST_F(InstanceLockTest, AKilledHolderLeavesNoStaleLock) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.label);
    const std::string runtimeDir = place.useDir ? dir_.string() : "";
    const std::string name = Name();  // the child's pid would give another
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstanceLock lock(name);
      std::string detail;
      const char acquired = lock.Acquire(runtimeDir, &detail) == Result::kAcquired ? 'y' : 'n';
      (void)!write(ready[1], &acquired, 1);
      pause();
      _exit(0);
    }
    char acquired = 0;
    ASSERT_EQ(read(ready[0], &acquired, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(acquired, 'y');
    InstanceLock lock(Name());
    std::string detail;
    EXPECT_EQ(lock.Acquire(runtimeDir, &detail), Result::kHeld);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(lock.Acquire(runtimeDir, &detail), Result::kAcquired);
  }
}

TEST_F(InstanceLockTest, AnUnusableRuntimeFolderFallsBackToTheSocket) {
  // A folder that is not there, and a lock file that is a symbolic link (not
  // followed, so nothing is created at its target): both copies fall back to
  // the socket and still see each other.
  const fs::path target = dir_ / "elsewhere";
  fs::create_symlink(target, dir_ / (Name() + ".lock"));
  for (const fs::path& runtimeDir : {dir_ / "missing", dir_}) {
    SCOPED_TRACE(runtimeDir.string());
    InstanceLock first(Name());
    InstanceLock second(Name());
    std::string detail;
    EXPECT_EQ(first.Acquire(runtimeDir.string(), &detail), Result::kAcquired);
    EXPECT_EQ(second.Acquire(runtimeDir.string(), &detail), Result::kHeld);
    EXPECT_EQ(detail, "@" + Name() + "-" + std::to_string(getuid()));
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// The folder chosen for the lock file, with a pretend /run/user that holds
// what each row makes as the user's own folder.
enum class Make { kNothing, kFolder, kFile, kLinkToFolder };
enum class Chosen { kVariable, kSessionFolder, kNone };

struct FolderCase {
  const char* label;
  const char* variable;  // $XDG_RUNTIME_DIR; nullptr: unset
  Make make;
  mode_t mode;           // of the folder made
  bool otherOwner;       // the folder belongs to another user
  Chosen chosen;
};

constexpr FolderCase kFolderCases[] = {
    {"VariableSet", "/run/user/elsewhere", Make::kFolder, 0700, false, Chosen::kVariable},
    {"VariableSetWithoutSessionFolder", "/run/user/elsewhere", Make::kNothing, 0, false, Chosen::kVariable},
    {"VariableEmpty", "", Make::kFolder, 0700, false, Chosen::kSessionFolder},
    {"UnsetAndAPrivateFolder", nullptr, Make::kFolder, 0700, false, Chosen::kSessionFolder},
    {"UnsetAndAFolderOthersMayRead", nullptr, Make::kFolder, 0755, false, Chosen::kSessionFolder},
    {"UnsetAndNoFolder", nullptr, Make::kNothing, 0, false, Chosen::kNone},
    {"UnsetAndAFile", nullptr, Make::kFile, 0600, false, Chosen::kNone},
    {"UnsetAndALinkToAPrivateFolder", nullptr, Make::kLinkToFolder, 0700, false, Chosen::kNone},
    {"UnsetAndAFolderTheGroupMayWrite", nullptr, Make::kFolder, 0770, false, Chosen::kNone},
    {"UnsetAndAFolderOthersMayWrite", nullptr, Make::kFolder, 0703, false, Chosen::kNone},
    {"UnsetAndAStickyFolderAllMayWrite", nullptr, Make::kFolder, 01777, false, Chosen::kNone},
    {"UnsetAndAnotherUsersFolder", nullptr, Make::kFolder, 0700, true, Chosen::kNone},
};

class RuntimeFolderTest : public InstanceLockTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(RuntimeFolderTest, IsTheVariableOrTheUsersOwnPrivateFolder) {
  const FolderCase& c = GetParam();
  const fs::path root = dir_ / "user";
  const fs::path folder = root / std::to_string(getuid());
  fs::create_directories(root);
  switch (c.make) {
    case Make::kNothing:
      break;
    case Make::kFolder:
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
      break;
    case Make::kFile:
      std::ofstream(folder).put('x');
      ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
      break;
    case Make::kLinkToFolder:
      ASSERT_EQ(mkdir((dir_ / "real").c_str(), c.mode), 0);
      fs::create_symlink(dir_ / "real", folder);
      break;
  }
  if (c.otherOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_EQ(chown(folder.c_str(), getuid() + 1, static_cast<gid_t>(-1)), 0);
  }
  const std::string expected =
      c.chosen == Chosen::kVariable ? c.variable : c.chosen == Chosen::kSessionFolder ? folder.string() : "";
  EXPECT_EQ(RuntimeFolder(c.variable, root.string()), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, RuntimeFolderTest, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.label); });

TEST_F(InstanceLockTest, CopiesStartedWithAndWithoutTheVariableMeet) {
  // The session's folder, and a copy started from a terminal of the session
  // (the variable set) and one started where it is not set, in either order.
  const fs::path root = dir_ / "user";
  const fs::path folder = root / std::to_string(getuid());
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  for (const bool firstHasIt : {true, false}) {
    SCOPED_TRACE(firstHasIt ? "the first with the variable" : "the first without it");
    InstanceLock first(Name());
    InstanceLock second(Name());
    std::string detail;
    EXPECT_EQ(first.Acquire(RuntimeFolder(firstHasIt ? folder.c_str() : nullptr, root.string()), &detail),
              Result::kAcquired);
    EXPECT_EQ(second.Acquire(RuntimeFolder(firstHasIt ? nullptr : folder.c_str(), root.string()), &detail),
              Result::kHeld);
    EXPECT_EQ(detail, (folder / (Name() + ".lock")).string());
  }
}

}  // namespace
}  // namespace gamelib::window
