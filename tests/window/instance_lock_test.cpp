// The single-instance guard, in both of its forms: the lock file in the
// runtime folder, and the abstract socket where there is none.
#include "gamelib/window/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace gamelib::window {
namespace {

namespace fs = std::filesystem;
using Result = InstanceLock::Result;

class InstanceLockTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("instance_lock_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A name of this test process's own, so parallel tests and a running game
  // never meet on the same socket.
  std::string Name() const { return "luminosk-test-" + std::to_string(getpid()); }

  fs::path dir_;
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

}  // namespace
}  // namespace gamelib::window
