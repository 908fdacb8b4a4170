// A private working folder for a fuzzer, so that the save file of one input
// never meets another's, nor the user's own. libFuzzer writes new inputs into
// corpus folders given as relative paths, so a fuzzer that enters its folder
// leaves it again (or lets it go) before the input ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

struct TempFolder : ::TempFolder {
  explicit TempFolder(const char* prefix) : ::TempFolder(prefix, ScratchParent()) {}
};

// Writes `size` bytes as the whole file; a fault here is the harness's, not
// a finding, but it must not pass silently either.
// The old file is removed first: ext4 flushes a file truncated and written
// again at its close, which would make the fuzzer wait for the disk.
inline void WriteFileOrDie(const char* name, const std::uint8_t* data, std::size_t size) {
  unlink(name);
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) Die(name);
  if (size > 0 && std::fwrite(data, 1, size, file) != size) Die(name);
  if (std::fclose(file) != 0) Die(name);
}

}  // namespace fuzz
