// A private working folder for a fuzzer, so that the save file of one input
// never meets another's, nor the user's own.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

[[noreturn]] inline void Die(const char* what) {
  std::perror(what);
  std::abort();
}

class TempFolder {
 public:
  explicit TempFolder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() {
    Leave();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  void Enter() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    entered_ = true;
  }
  // libFuzzer writes new inputs into corpus folders given as relative
  // paths, so the working folder is put back after every input.
  void Leave() {
    if (!entered_) return;
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    entered_ = false;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool entered_ = false;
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
