// One copy of the game at a time: a second copy must refuse to start before
// it opens a window.
#pragma once

#include <string>
#include <utility>

namespace gamelib::window {

class InstanceLock {
 public:
  enum class Result {
    kAcquired,     // we are the only copy
    kHeld,         // another copy holds it
    kUnavailable,  // no guard could be set up; the game starts unguarded
  };

  // `name` makes the lock file "<name>.lock" and the socket "<name>-<uid>";
  // tests give their own, so they never meet a running game.
  explicit InstanceLock(std::string name = "luminosk") : name_(std::move(name)) {}
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() { Release(); }

  // `runtimeDir` is the folder RuntimeFolder chose: "<name>.lock" in it is
  // locked with flock. Empty: an abstract unix socket named after the user id.
  // `detail` gets a few words for the one line a refused start writes.
  Result Acquire(const std::string& runtimeDir, std::string* detail);
  void Release();

 private:
  std::string name_;
  int fd_ = -1;
};

// Where the guard's lock file goes: `fromEnvironment` ($XDG_RUNTIME_DIR) when
// it is set and not empty; else the folder a session would have set,
// "<sessionRoot>/<uid>", when it is a folder of the user's own that no one
// else may write; else "" (the guard is then the socket). Copies of one user
// meet one guard this way, whether they were started with the variable or
// without it.
std::string RuntimeFolder(const char* fromEnvironment, const std::string& sessionRoot = "/run/user");

}  // namespace gamelib::window
