// Finding the game's asset files: the game names them as it would on a
// case-blind file system with backslashes ("sounds\\piano03.mp3").
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "gamelib/common/common.h"

#ifndef LUMINOSK_DATA_DIR
#define LUMINOSK_DATA_DIR "/usr/local/share/luminosk"
#endif
#ifndef LUMINOSK_DATADIR_FROM_BINDIR
#define LUMINOSK_DATADIR_FROM_BINDIR "../share/luminosk"
#endif

namespace gamelib::common {
namespace {

std::string rootOverride;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ExecutableDirectory() {
  std::string buffer(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  buffer.resize(static_cast<std::size_t>(length));
  const std::size_t slash = buffer.rfind('/');
  return slash == std::string::npos ? std::string() : buffer.substr(0, slash);
}

// The entry of `directory` named `part` regardless of case; the exact name
// wins when both spellings exist.
std::string FindEntry(const std::string& directory, std::string_view part) {
  std::string exact = directory + "/";
  exact += part;
  if (Exists(exact)) return exact;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return {};
  std::string found;
  const std::string wanted(part);
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, wanted.c_str()) == 0) {
      found = directory + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Splits the game's path into its parts; false for a path that would leave
// the asset folder (absolute, a drive letter, or a ".." part).
bool SplitGamePath(std::string_view path, std::vector<std::string_view>* parts) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts->push_back(part);
    start = end + 1;
  }
  return !parts->empty();
}

}  // namespace

void SetAssetRoot(const std::string& root) { rootOverride = root; }

std::vector<std::string> AssetFoldersBeside(const std::string& executableDirectory) {
  // An installed game is found through its own location before the folder it
  // was built for, so that a tree moved to another prefix, or staged by a
  // packager, still finds its pictures and sounds: in its own layout first,
  // then in either usual one.
  std::vector<std::string> folders = {executableDirectory + "/assets"};
  for (const char* relative : {LUMINOSK_DATADIR_FROM_BINDIR, "../share/luminosk", "../share/games/luminosk"}) {
    std::string folder = executableDirectory + "/" + relative;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  folders.emplace_back(LUMINOSK_DATA_DIR);
  return folders;
}

std::string AssetRootBeside(const std::string& executableDirectory) {
  std::vector<std::string> folders = AssetFoldersBeside(executableDirectory);
  for (std::string& folder : folders) {
    if (IsDirectory(folder)) return std::move(folder);
  }
  return std::move(folders.back());
}

std::vector<std::string> AssetFolders() {
  if (!rootOverride.empty()) return {rootOverride};
  return AssetFoldersBeside(ExecutableDirectory());
}

std::string AssetRoot() {
  if (!rootOverride.empty()) return rootOverride;
  return AssetRootBeside(ExecutableDirectory());
}

std::string ResolveAssetPath(const char* gamePath) {
  if (gamePath == nullptr) return {};
  std::vector<std::string_view> parts;
  if (!SplitGamePath(gamePath, &parts)) return {};
  const std::string root = AssetRoot();
  // Most paths are spelled as the files are, which one look settles: part by
  // part, the exact names would be found all the same.
  std::string path = root;
  for (const std::string_view part : parts) {
    path += '/';
    path += part;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  path = root;
  for (const std::string_view part : parts) {
    path = FindEntry(path, part);
    if (path.empty()) return {};
  }
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

void AssetCache::KeepToRoot() {
  // Most callers set the root, which saves finding the default each time.
  if (rootOverride.empty() ? AssetRoot() == root_ : rootOverride == root_) return;
  paths.clear();
  images.clear();
  root_ = AssetRoot();
}

std::string ResolveAssetPath(const char* gamePath, AssetCache* cache) {
  if (cache == nullptr || gamePath == nullptr) return ResolveAssetPath(gamePath);
  cache->KeepToRoot();
  const auto known = cache->paths.find(std::string_view(gamePath));
  if (known != cache->paths.end()) return known->second;
  std::string path = ResolveAssetPath(gamePath);
  if (!path.empty()) cache->paths.emplace(gamePath, path);
  return path;
}

}  // namespace gamelib::common
