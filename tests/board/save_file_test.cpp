/*
 * Checks LoadBestStage and SaveBestStage against the real file system. The areas covered are the
 * four-byte value, file modes, symbolic links, and failures that must leave the old save untouched
 * with no temporary file left over. SetUp enters a temporary folder of the test's own, since both
 * functions work on a bare name in the working folder. Helpers that need privileges (running the
 * probe as nobody through setpriv, bind and tmpfs mounts, the append-only attribute) record what
 * they changed so TearDown can undo it. A test skips itself when the machine refuses the setup.
 * The probe, named by SAVE_FILE_PROBE, does one load or save in a child process and reports its
 * result through a pipe.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_file.h"
#include "common/temp_folder.h"
#include "save_file.h"

namespace {

namespace fs = std::filesystem;

// The temporary name beside the save; every test checks that it is gone after a save, whether the
// save succeeded or failed.
constexpr char kTemporaryName[] = "Savedata.dat.tmp";
// Given with chown to the folder and file the probe must own; the first save as nobody in
// ReadOnlySaveIsNotReplaced asserts that this ownership lets the probe save.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// chmod sets the exact mode whatever mode WriteBytes created the file with. An ASSERT failure in
// this void helper only returns from the helper, but the test is still marked failed.
void WriteFile(const fs::path& path, const Bytes& bytes, mode_t mode = 0644) {
  WriteBytes(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Gives the permission, setuid, setgid and sticky bits of what the path resolves to, following
// links. A stat failure, such as a missing file, gives 0, which fails any mode comparison instead
// of crashing.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Uses lstat, not stat, so a dangling or self-naming link still counts as existing and a temporary
// left as a broken link would be noticed.
bool Exists(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Each test runs in a folder of its own, so the tests can run side by side,
// and goes back to where it started.
class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Others must be able to pass through, for the tests run as nobody.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    // The save functions use a bare relative name, so the folder must be the working directory.
    // The umask is pinned to 022 so the mode of a newly created save is known, and TearDown
    // restores the old one.
    temp_.Enter();
    oldUmask_ = umask(022);
  }

  // What the test mounted and marked goes before the folder can.
  void TearDown() override {
    // Leave runs before the unmounts, so the working directory is no longer inside a mounted
    // folder when it is detached. MNT_DETACH lets the unmount go through even if the mount is
    // still in use.
    umask(oldUmask_);
    temp_.Leave();
    for (const fs::path& mount : mounts_) umount2(mount.c_str(), MNT_DETACH);
    for (const fs::path& file : appendOnly_) {
      // An append-only file cannot be deleted, so the flag must come off before the temporary
      // folder is removed; chattr's error output is discarded.
      std::system(("chattr -a '" + file.string() + "' 2>/dev/null").c_str());
    }
  }

  // Runs the probe as nobody in the working folder; its output, or nothing
  // when the switch of user is not possible here.
  std::optional<std::string> RunAsNobody(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    // The child sends its standard output into the pipe and replaces itself with setpriv, which
    // runs the probe; the parent collects everything the child prints.
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      // setpriv sets the real and effective user and group and drops supplementary groups before
      // executing the probe. The caller's arguments follow the probe path, and execvp needs the
      // list to end with a null pointer.
      std::vector<const char*> argv = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                       "--clear-groups", SAVE_FILE_PROBE};
      for (const std::string& argument : arguments) argv.push_back(argument.c_str());
      argv.push_back(nullptr);
      execvp("setpriv", const_cast<char* const*>(argv.data()));
      // Reached only when execvp fails. _exit skips the atexit handlers and buffers copied from
      // the test process, and the non-zero status makes the parent return nothing.
      _exit(127);
    }
    // The parent must close its copy of the write end, or read would never see end of file once
    // the child exits.
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, count);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A non-zero exit (setpriv refused without root, a failed exec, a usage error) or empty output
    // gives nullopt. The tests treat that as the user switch not being possible here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return std::nullopt;
    return output;
  }

  // SaveBestStage as nobody: its result, or nothing when that is not possible.
  std::optional<int> SaveAsNobody(std::int32_t value) {
    // The probe prints SaveBestStage's return, 0 or an errno, followed by a newline. atoi reads
    // the leading number, so "13\n" gives 13.
    const auto output = RunAsNobody({"save", std::to_string(value)});
    if (!output) return std::nullopt;
    return std::atoi(output->c_str());
  }

  // Only a mount that succeeded is recorded for TearDown to detach. On failure errno is left as
  // mount set it, for the caller's skip message.
  bool MountTmpfs(const fs::path& where, const char* options) {
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, options) != 0) return false;
    mounts_.push_back(where);
    return true;
  }

  // A read-only bind takes two calls: the bind, then a remount of it with MS_RDONLY. The path is
  // recorded after the first call, so a bind whose remount failed is still detached; false then
  // makes the test skip.
  bool BindReadOnly(const fs::path& where) {
    if (mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(where);
    return mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }

  bool MakeAppendOnly(const fs::path& file) {
    // chattr runs through the shell with the path in single quotes. Any non-zero status (no
    // privilege, a file system without the attribute) gives false, and only a marked file is
    // recorded for clearing.
    const int status = std::system(("chattr +a '" + file.string() + "' 2>/dev/null").c_str());
    if (status != 0) return false;
    appendOnly_.push_back(file);
    return true;
  }

  // The save failed and left the old file as it was, with no temporary file.
  void ExpectFailedSaveLeft(int result, const fs::path& save, const Bytes& old) {
    EXPECT_NE(result, 0) << "a failed save was reported as done";
    EXPECT_EQ(ReadBytes(save), old);
    // The temporary is looked for beside the save itself, which for the mount tests lies in a
    // subfolder rather than the test's folder.
    EXPECT_FALSE(Exists(save.parent_path() / kTemporaryName));
  }

  // Declared before folder_, so temp_ is constructed first and folder_ can copy its path in its
  // initializer.
  TempFolder temp_{"luminosk-save"};
  const fs::path folder_ = temp_.Path();
  // Replaced in SetUp. If SetUp stops at its chmod assertion, TearDown still restores this 022.
  mode_t oldUmask_ = 022;
  std::vector<fs::path> mounts_;
  std::vector<fs::path> appendOnly_;
};

// Bytes are read lowest first: {0x01, 0x02, 0x03, 0x04} gives 0x04030201 and {0x00, 0x00, 0x00,
// 0x80} gives INT32_MIN. Fewer than four bytes give 0, and bytes after the fourth are ignored, so
// the eight-byte case gives 3.
TEST_F(SaveFile, LoadReadsFourBytesLowestFirst) {
  const struct {
    const char* name;
    std::optional<Bytes> content;
    std::int32_t expected;
  } cases[] = {
      {"no file", std::nullopt, 0},
      {"empty file", Bytes{}, 0},
      {"two bytes", Bytes{0x05, 0x00}, 0},
      {"three bytes", Bytes{0x07, 0x00, 0x00}, 0},
      {"zero", Bytes{0x00, 0x00, 0x00, 0x00}, 0},
      {"stage 7", Bytes{0x07, 0x00, 0x00, 0x00}, 7},
      {"twenty", Bytes{0x14, 0x00, 0x00, 0x00}, 20},
      {"a hundred", Bytes{0x64, 0x00, 0x00, 0x00}, 100},
      {"minus one", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {"lowest value", Bytes{0x00, 0x00, 0x00, 0x80}, INT32_MIN},
      {"byte order", Bytes{0x01, 0x02, 0x03, 0x04}, 0x04030201},
      {"eight bytes", Bytes{0x03, 0x00, 0x00, 0x00, 0x09, 0x09, 0x09, 0x09}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first keeps each case from seeing the one before; for "no file" the save
    // then stays absent.
    fs::remove(kSaveFileName);
    if (c.content) WriteFile(kSaveFileName, *c.content);
    EXPECT_EQ(LoadBestStage(), c.expected);
    // Reading never writes: no file appears, and a file keeps its bytes.
    EXPECT_EQ(ReadBytes(kSaveFileName), c.content);
  }
}

// A folder under the save's name cannot be read as a file and loads as 0, like a missing file.
TEST_F(SaveFile, LoadOfAFolderGivesZero) {
  ASSERT_TRUE(fs::create_directory(kSaveFileName));
  EXPECT_EQ(LoadBestStage(), 0);
}

TEST_F(SaveFile, LoadOfAnUnreadableFileGivesZero) {
  WriteFile(kSaveFileName, {0x14, 0x00, 0x00, 0x00}, 0644);
  // The probe first has to read 20 from a readable file. That shows the later 0 comes from mode
  // 0000, not from a probe that cannot run.
  const auto readable = RunAsNobody({"load"});
  if (!readable) GTEST_SKIP() << "cannot run as nobody here (setpriv needs root)";
  ASSERT_EQ(std::atoi(readable->c_str()), 20) << "the probe should read a readable file";
  ASSERT_EQ(chmod(kSaveFileName, 0000), 0);
  const auto unreadable = RunAsNobody({"load"});
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(std::atoi(unreadable->c_str()), 0);
}

// Each case checks several things: the save holds exactly four bytes, keeps the old file's mode
// (or 0644 for a new file under umask 022), leaves no temporary and loads back the same value. Old
// mode 0666 is kept even though the umask would cut a new file's mode.
TEST_F(SaveFile, SaveWritesExactlyFourBytesLowestFirst) {
  const struct {
    const char* name;
    std::optional<Bytes> old;
    mode_t oldMode;
    std::int32_t value;
    Bytes expected;
    mode_t expectedMode;
  } cases[] = {
      {"first clear, no file", std::nullopt, 0, 1, {0x01, 0x00, 0x00, 0x00}, 0644},
      {"longer file is cut", Bytes{0x03, 0, 0, 0, 9, 9, 9, 9}, 0644, 4, {0x04, 0x00, 0x00, 0x00}, 0644},
      {"clear of 20 after 19", Bytes{0x13, 0, 0, 0}, 0644, 20, {0x14, 0x00, 0x00, 0x00}, 0644},
      {"short file", Bytes{0x02}, 0644, 2, {0x02, 0x00, 0x00, 0x00}, 0644},
      {"keeps a private mode", Bytes{0x05, 0, 0, 0}, 0600, 6, {0x06, 0x00, 0x00, 0x00}, 0600},
      {"keeps a mode the umask would cut", Bytes{0x05, 0, 0, 0}, 0666, 6, {0x06, 0x00, 0x00, 0x00}, 0666},
      {"byte order", std::nullopt, 0, 0x01020304, {0x04, 0x03, 0x02, 0x01}, 0644},
      {"negative", std::nullopt, 0, -2, {0xFE, 0xFF, 0xFF, 0xFF}, 0644},
  };
  // An oldMode of 0 is never applied: it only appears in cases with no old file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(kSaveFileName);
    if (c.old) WriteFile(kSaveFileName, *c.old, c.oldMode);
    EXPECT_EQ(SaveBestStage(c.value), 0);
    EXPECT_EQ(ReadBytes(kSaveFileName), c.expected);
    EXPECT_EQ(ModeOf(kSaveFileName), c.expectedMode);
    EXPECT_FALSE(Exists(kTemporaryName));
    EXPECT_EQ(LoadBestStage(), c.value);
  }
}

TEST_F(SaveFile, NewSaveFollowsTheUmask) {
  // Under umask 077 a new save comes out 0600, so a new file's mode follows the umask rather than
  // a fixed value.
  umask(077);
  ASSERT_EQ(SaveBestStage(3), 0);
  EXPECT_EQ(ModeOf(kSaveFileName), 0600);
}

TEST_F(SaveFile, TemporaryFileLeftByAKilledSaveIsOverwritten) {
  WriteFile(kSaveFileName, {0x04, 0x00, 0x00, 0x00});
  // The stale temporary is longer than a save and has another mode. The result must be exactly
  // four bytes with the old save's 0644, so nothing of the stale file may leak through.
  WriteFile(kTemporaryName, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11}, 0600);
  ASSERT_EQ(SaveBestStage(5), 0);
  EXPECT_EQ(ReadBytes(kSaveFileName), (Bytes{0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(ModeOf(kSaveFileName), 0644u);
  EXPECT_FALSE(Exists(kTemporaryName));
}

// The save is read and written through a link in the file it names; the link
// stays.
TEST_F(SaveFile, SaveThroughASymbolicLinkWritesItsTarget) {
  const fs::path elsewhere = folder_ / "elsewhere";
  const struct {
    const char* name;
    std::vector<std::pair<fs::path, fs::path>> links;  // (link, what it names)
    fs::path target;
    bool targetExists;
  } cases[] = {
      {"relative", {{kSaveFileName, "elsewhere/real.dat"}}, elsewhere / "real.dat", true},
      {"absolute", {{kSaveFileName, elsewhere / "real.dat"}}, elsewhere / "real.dat", true},
      {"chain", {{kSaveFileName, "elsewhere/hop"}, {elsewhere / "hop", "real.dat"}},
       elsewhere / "real.dat", true},
      {"dangling", {{kSaveFileName, "elsewhere/new.dat"}}, elsewhere / "new.dat", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the other folder and its links from nothing, so the chain case's middle
    // link does not carry into the next case.
    fs::remove_all(elsewhere);
    fs::remove(kSaveFileName);
    ASSERT_TRUE(fs::create_directory(elsewhere));
    if (c.targetExists) WriteFile(c.target, {0x02, 0x00, 0x00, 0x00}, 0640);
    for (const auto& [link, named] : c.links) fs::create_symlink(named, link);

    // The dangling case loads as 0, like a missing file.
    EXPECT_EQ(LoadBestStage(), c.targetExists ? 2 : 0);
    EXPECT_EQ(SaveBestStage(3), 0);
    EXPECT_EQ(ReadBytes(c.target), (Bytes{0x03, 0x00, 0x00, 0x00}));
    // A target that existed keeps its 0640. The dangling case creates its target with the 0644 of
    // a new file under umask 022.
    EXPECT_EQ(ModeOf(c.target), c.targetExists ? 0640u : 0644u);
    for (const auto& [link, named] : c.links) {
      EXPECT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link), named);
    }
    EXPECT_FALSE(Exists(kTemporaryName));
    // No temporary may remain either beside the link in the working folder or beside the real
    // target.
    EXPECT_FALSE(Exists(c.target.parent_path() / (c.target.filename().string() + ".tmp")));
    EXPECT_EQ(LoadBestStage(), 3);
  }
}

// Loading, and choosing not to save, leave the file as it was, mtime and all.
TEST_F(SaveFile, LoadLeavesTheFileAndItsTimeAlone) {
  WriteFile(kSaveFileName, {0x07, 0x00, 0x00, 0x00});
  // Both the access and modification times are set to one fixed second, so any write during the
  // load would move the modification time away from it.
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, kSaveFileName, past, 0), 0);
  EXPECT_EQ(LoadBestStage(), 7);
  struct stat info {};
  ASSERT_EQ(stat(kSaveFileName, &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(ReadBytes(kSaveFileName), (Bytes{0x07, 0x00, 0x00, 0x00}));
}

TEST_F(SaveFile, SaveOntoAFolderFails) {
  ASSERT_TRUE(fs::create_directory(kSaveFileName));
  // The folder is neither replaced by the rename nor written into; it stays an empty folder.
  EXPECT_EQ(SaveBestStage(1), EISDIR);
  EXPECT_TRUE(fs::is_directory(kSaveFileName));
  EXPECT_TRUE(fs::is_empty(kSaveFileName));
  EXPECT_FALSE(Exists(kTemporaryName));
}

TEST_F(SaveFile, BrokenLinkReadsAsZeroAndCannotBeSaved) {
  const struct {
    const char* name;
    const char* named;
    int error;
  } cases[] = {
      {"into a missing folder", "missing/real.dat", ENOENT},
      {"a link to itself", kSaveFileName, ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(kSaveFileName);
    fs::create_symlink(c.named, kSaveFileName);
    EXPECT_EQ(LoadBestStage(), 0);
    EXPECT_EQ(SaveBestStage(1), c.error);
    EXPECT_EQ(fs::read_symlink(kSaveFileName), c.named);
    EXPECT_FALSE(Exists(kTemporaryName));
  }
}

// A save the player cannot write is not replaced behind his back, even
// though the folder would allow the rename.
TEST_F(SaveFile, ReadOnlySaveIsNotReplaced) {
  ASSERT_EQ(chown(folder_.c_str(), kNobody, kNogroup), 0);
  const Bytes old = {0x04, 0x00, 0x00, 0x00};
  WriteFile(kSaveFileName, old, 0644);
  ASSERT_EQ(chown(kSaveFileName, kNobody, kNogroup), 0);
  // With both the folder and the file owned by nobody, this first save must succeed. That shows
  // the probe and the ownership work, so the later EACCES comes from the file alone.
  const auto writable = SaveAsNobody(5);
  if (!writable) GTEST_SKIP() << "cannot run as nobody here (setpriv needs root)";
  ASSERT_EQ(*writable, 0) << "nobody should save into a folder and file of its own";
  ASSERT_EQ(ReadBytes(kSaveFileName), (Bytes{0x05, 0x00, 0x00, 0x00}));

  WriteFile(kSaveFileName, old, 0644);
  ASSERT_EQ(chown(kSaveFileName, 0, 0), 0);  // root's now: read-only to nobody
  const auto result = SaveAsNobody(6);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, EACCES);
  ExpectFailedSaveLeft(*result, kSaveFileName, old);
}

TEST_F(SaveFile, FolderThatCannotBeWrittenFails) {
  const Bytes old = {0x04, 0x00, 0x00, 0x00};
  WriteFile(kSaveFileName, old, 0666);  // the file itself is writable to all
  const auto result = SaveAsNobody(5);  // the folder is root's, 0755
  if (!result) GTEST_SKIP() << "cannot run as nobody here (setpriv needs root)";
  // A file writable to all is not enough. The save must also be able to write in the folder, and
  // fails with EACCES when it cannot.
  EXPECT_EQ(*result, EACCES);
  ExpectFailedSaveLeft(*result, kSaveFileName, old);
}

TEST_F(SaveFile, ReadOnlyMountFails) {
  const fs::path inside = folder_ / "readonly";
  ASSERT_TRUE(fs::create_directory(inside));
  const Bytes old = {0x09, 0x00, 0x00, 0x00};
  // The save is written before the folder becomes read-only. The test then works from inside it,
  // since the save uses the working folder.
  WriteFile(inside / kSaveFileName, old);
  if (!BindReadOnly(inside)) GTEST_SKIP() << "cannot make a read-only bind mount here: " << std::strerror(errno);
  ASSERT_EQ(chdir(inside.c_str()), 0);
  const int result = SaveBestStage(10);
  EXPECT_EQ(result, EROFS);
  ExpectFailedSaveLeft(result, inside / kSaveFileName, old);
}

// A full disk makes the write fail half-way; the old save must survive it.
TEST_F(SaveFile, FullDiskKeepsTheOldSave) {
  const fs::path disk = folder_ / "disk";
  ASSERT_TRUE(fs::create_directory(disk));
  // Mounting needs privileges; where it is refused the test skips. The 64k size keeps filling the
  // disk quick.
  if (!MountTmpfs(disk, "size=64k")) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  const Bytes old = {0x0B, 0x00, 0x00, 0x00};
  WriteFile(disk / kSaveFileName, old);
  {
    // Fill every block that is left.
    const int fd = open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    // Whole blocks are written first, then single bytes, so even a partly free last block is used
    // up. The write that finally fails must fail with ENOSPC.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    close(fd);
  }
  ASSERT_EQ(chdir(disk.c_str()), 0);
  const int result = SaveBestStage(12);
  EXPECT_EQ(result, ENOSPC);
  ExpectFailedSaveLeft(result, disk / kSaveFileName, old);
}

// A save that may be appended to but not replaced: everything succeeds up to
// the rename, which the file system refuses.
TEST_F(SaveFile, FailedRenameKeepsTheOldSave) {
  const Bytes old = {0x0D, 0x00, 0x00, 0x00};
  WriteFile(kSaveFileName, old);
  // Setting the flag needs privileges and a file system that supports it. The helper records the
  // file so TearDown can clear the flag.
  if (!MakeAppendOnly(folder_ / kSaveFileName)) GTEST_SKIP() << "chattr +a is not possible here";
  const int result = SaveBestStage(14);
  // Every step before the rename succeeds, so EPERM here comes from the refused rename over the
  // append-only file.
  EXPECT_EQ(result, EPERM);
  ExpectFailedSaveLeft(result, folder_ / kSaveFileName, old);
}

}  // namespace
