#include "save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kValueBytes = 4;
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit, so a loop of links ends

using PathBuffer = char[PATH_MAX];

// 0, or ENAMETOOLONG when the joined path does not fit.
int JoinPath(PathBuffer out, const char* first, int firstLength, const char* second) {
  const int written = std::snprintf(out, PATH_MAX, "%.*s%s", firstLength, first, second);
  return (written < 0 || written >= PATH_MAX) ? ENAMETOOLONG : 0;
}

// The length of the folder part of a path, its last '/' included; 0 for a
// bare name in the working folder.
int FolderLength(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<int>(slash - path) + 1;
}

// Follows symbolic links from the save's name to the file that really holds
// the save, so that the temporary file is made beside it and the rename
// replaces it and not the link. A dangling link resolves to the missing file
// it names, which the save then creates, as writing through the link would.
// Fills `info` and sets `exists` when that file is there. 0 or an errno.
int ResolveSave(PathBuffer path, struct stat& info, bool& exists) {
  std::snprintf(path, PATH_MAX, "%s", kSaveFileName);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (lstat(path, &info) != 0) {
      if (errno != ENOENT) return errno;
      exists = false;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return 0;
    }
    PathBuffer link;
    const ssize_t length = readlink(path, link, sizeof link - 1);
    if (length < 0) return errno;
    if (length >= static_cast<ssize_t>(sizeof link - 1)) return ENAMETOOLONG;
    link[length] = '\0';
    PathBuffer next;
    // A relative link is read from the folder that holds the link.
    const int status = link[0] == '/' ? JoinPath(next, "", 0, link)
                                      : JoinPath(next, path, FolderLength(path), link);
    if (status != 0) return status;
    std::memcpy(path, next, PATH_MAX);
  }
  return ELOOP;
}

int WriteAll(int fd, const unsigned char* bytes, int count) {
  int done = 0;
  while (done < count) {
    const ssize_t written = write(fd, bytes + done, static_cast<size_t>(count - done));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    done += static_cast<int>(written);
  }
  return 0;
}

// Best effort: the rename is already made; this only hurries it to disk.
void SyncFolderOf(const char* path) {
  PathBuffer folder;
  const int length = FolderLength(path);
  if (JoinPath(folder, path, length, length == 0 ? "." : "") != 0) return;
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes the value into a fresh temporary file and closes it. 0 or an errno;
// on failure the descriptor is closed and the caller removes the file.
int FillTemporary(int fd, bool keepMode, mode_t mode, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const unsigned char bytes[kValueBytes] = {
      static_cast<unsigned char>(bits & 0xFF), static_cast<unsigned char>((bits >> 8) & 0xFF),
      static_cast<unsigned char>((bits >> 16) & 0xFF), static_cast<unsigned char>((bits >> 24) & 0xFF)};
  int status = 0;
  // open() masks the mode with the umask; the old save's mode is restored
  // exactly, as rewriting the file in place would have kept it.
  if (keepMode && fchmod(fd, mode) != 0) status = errno;
  if (status == 0) status = WriteAll(fd, bytes, kValueBytes);
  if (status == 0 && fsync(fd) != 0) status = errno;
  // A failed close can be the first report of a failed write (on NFS, say).
  if (close(fd) != 0 && status == 0) status = errno;
  return status;
}

}  // namespace

std::int32_t LoadBestStage() {
  const int fd = open(kSaveFileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char bytes[kValueBytes] = {};
  int got = 0;
  while (got < kValueBytes) {
    const ssize_t count = read(fd, bytes + got, static_cast<size_t>(kValueBytes - got));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // end of file, or a folder (EISDIR)
    got += static_cast<int>(count);
  }
  close(fd);
  if (got < kValueBytes) return 0;
  // Assembled by hand, lowest byte first, so no machine's byte order leaks in.
  const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) |
                             (static_cast<std::uint32_t>(bytes[1]) << 8) |
                             (static_cast<std::uint32_t>(bytes[2]) << 16) |
                             (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(bits);
}

int SaveBestStage(std::int32_t value) {
  PathBuffer path;
  struct stat info {};
  bool exists = false;
  int status = ResolveSave(path, info, exists);
  if (status != 0) return status;

  if (exists) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    // Renaming needs only the folder to be writable, so without this a save
    // the player made read-only would be replaced all the same.
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return errno;
  }

  PathBuffer temporary;
  status = JoinPath(temporary, path, static_cast<int>(std::strlen(path)), ".tmp");
  if (status != 0) return status;
  // O_TRUNC takes over a temporary file left by a process that was killed
  // mid-save; O_NOFOLLOW refuses one that someone has made a link.
  const mode_t mode = exists ? (info.st_mode & 07777) : 0666;
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return errno;

  status = FillTemporary(fd, exists, mode, value);
  if (status == 0 && rename(temporary, path) != 0) status = errno;
  if (status != 0) {
    unlink(temporary);
    return status;
  }
  SyncFolderOf(path);
  return 0;
}
