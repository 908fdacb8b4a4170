// A private working folder for a fuzzer, so that the save file of one input
// never meets another's, nor the user's own. libFuzzer writes new inputs into
// corpus folders given as relative paths, so a fuzzer that enters its folder
// leaves it again (or lets it go) before the input ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/temp_folder.h"

namespace fuzz {

[[noreturn]] inline void Die(const char* what) {
  std::perror(what);
  std::abort();
}

// Where a fuzzer's files go: in memory when /dev/shm is there, as the game
// syncs every save it makes to disk, which would make the fuzzer wait for it.
inline std::filesystem::path ScratchParent() {
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// Entered and left by descriptors, as a fuzzer does for every input: the
// names of the two folders would be looked up and copied each time.
class TempFolder : public ::TempFolder {
 public:
  explicit TempFolder(const char* prefix) : ::TempFolder(prefix, ScratchParent()) {
    folder_ = open(Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) Die(Path().c_str());
  }
  ~TempFolder() {
    Leave();
    close(folder_);
  }
  void Enter() {
    if (previous_ >= 0) return;
    previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ < 0 || fchdir(folder_) != 0) Die(Path().c_str());
  }
  void Leave() {
    if (previous_ < 0) return;
    if (fchdir(previous_) != 0) Die("the folder the fuzzer started in");
    close(previous_);
    previous_ = -1;
  }

 private:
  int folder_ = -1;
  int previous_ = -1;
};

// Writes `size` bytes as the whole file; a fault here is the harness's, not
// a finding, but it must not pass silently either. Plain POSIX calls: a
// stream would allocate a buffer for a few bytes.
// The old file is removed first: ext4 flushes a file truncated and written
// again at its close, which would make the fuzzer wait for the disk.
inline void WriteFileOrDie(const char* name, const std::uint8_t* data, std::size_t size) {
  unlink(name);
  const int file = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) Die(name);
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = write(file, data + done, size - done);
    if (wrote < 0 && errno != EINTR) Die(name);
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  if (close(file) != 0) Die(name);
}

// The whole file, or nothing when there is none; any other fault is the
// harness's.
inline std::vector<std::uint8_t> ReadFileOrDie(const char* name) {
  std::vector<std::uint8_t> bytes;
  const int file = open(name, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    if (errno != ENOENT) Die(name);
    return bytes;
  }
  std::uint8_t chunk[256];
  for (;;) {
    const ssize_t got = read(file, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0 && errno != EINTR) Die(name);
    if (got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(file);
  return bytes;
}

}  // namespace fuzz
