#include "gamelib/window/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace gamelib::window {
namespace {

using Result = InstanceLock::Result;

// The kernel drops a flock when the last descriptor of the file closes, that
// is when the holder dies in any way, so the file is never deleted and a
// lock left by a crashed copy cannot exist.
Result LockFile(const std::string& path, int* fd, std::string* detail) {
  *fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (*fd < 0) {
    *detail = path + ": " + std::strerror(errno);
    return Result::kUnavailable;
  }
  if (flock(*fd, LOCK_EX | LOCK_NB) == 0) return Result::kAcquired;
  const int error = errno;
  close(*fd);
  *fd = -1;
  *detail = path;
  return error == EWOULDBLOCK ? Result::kHeld : Result::kUnavailable;
}

// Without a runtime folder there is no private place for a lock file; an
// abstract socket lives in the kernel only, vanishes with its holder, and one
// name per user keeps two users on one machine from refusing each other.
Result BindAbstractSocket(const std::string& stem, int* fd, std::string* detail) {
  *fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (*fd < 0) {
    *detail = std::string("socket: ") + std::strerror(errno);
    return Result::kUnavailable;
  }
  const std::string name = stem + "-" + std::to_string(getuid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays '\0': that makes the name abstract.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(*fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return Result::kAcquired;
  const int error = errno;
  close(*fd);
  *fd = -1;
  *detail = "@" + name;
  return error == EADDRINUSE ? Result::kHeld : Result::kUnavailable;
}

}  // namespace

std::string RuntimeFolder(const char* fromEnvironment, const std::string& sessionRoot) {
  if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
  // lstat: a link is not the session's folder, wherever it points. A folder
  // that others may write is no private place: anyone could put a lock file
  // of their own there and keep the game out.
  const std::string folder = sessionRoot + "/" + std::to_string(getuid());
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return "";
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "";
  return folder;
}

Result InstanceLock::Acquire(const std::string& runtimeDir, std::string* detail) {
  Release();
  if (!runtimeDir.empty()) {
    const Result result = LockFile(runtimeDir + "/" + name_ + ".lock", &fd_, detail);
    if (result != Result::kUnavailable) return result;
    // The runtime folder is missing or not ours to write. Every copy of this
    // session meets the same folder, so all of them fall back to the socket
    // below and still see each other.
  }
  return BindAbstractSocket(name_, &fd_, detail);
}

void InstanceLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace gamelib::window
