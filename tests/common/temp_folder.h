// A private folder under the system's temporary folder, removed with
// everything in it when the object goes. Each test, benchmark or fuzzer that
// writes files (a save, assets, a lock) gets one of its own, so that runs
// side by side never meet, nor meet the player's own files.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "byte_file.h"

class TempFolder {
 public:
  // The folder is named `prefix` and six random characters, in `parent`.
  explicit TempFolder(const std::string& prefix = "luminosk-test",
                      const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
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

  // Writes `bytes` as the whole file at the relative path, making its
  // folders; gives the file's full path.
  std::string Write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
    const std::filesystem::path file = path_ / relative;
    WriteBytes(file, bytes);
    return file.string();
  }

  // Makes the folder the working folder, for code that works on files by
  // relative names, such as the save; Leave (or the end of the object) goes
  // back to the folder that was the working one before.
  void Enter() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    entered_ = true;
  }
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
