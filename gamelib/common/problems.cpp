// Problems a player must hear of even when the game was started from a menu,
// where nobody reads standard error.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gamelib/common/common.h"

namespace gamelib::common {
namespace {

void (*problemHandler)(const char*) = nullptr;
int picturesAsked = 0;
int picturesFound = 0;

}  // namespace

void SetProblemHandler(void (*handler)(const char* line)) { problemHandler = handler; }

void ReportProblem(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  if (problemHandler != nullptr) problemHandler(line);
}

void NotePictureLookup(bool found) {
  ++picturesAsked;
  if (found) ++picturesFound;
}

void ReportIfNoPictureFound() {
  const bool noneFound = picturesAsked > 0 && picturesFound == 0;
  picturesAsked = 0;
  picturesFound = 0;
  if (!noneFound) return;
  // Names every folder, so that whoever moved the game sees where its data
  // should have been.
  std::string line = "luminosk: no pictures found; looked in";
  const std::vector<std::string> folders = AssetFolders();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    line += i == 0 ? " " : (i + 1 == folders.size() ? " and " : ", ");
    line += folders[i];
  }
  ReportProblem(line.c_str());
}

}  // namespace gamelib::common

namespace gamelib {

// One for both backends: the window's handler shows the box, the headless
// backend's records the line.
int ShowErrorMessage(const char* format, ...) {
  if (format == nullptr) return kError;
  char line[common::kFormattedTextSize];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  common::ReportProblem(line);
  return 0;
}

}  // namespace gamelib
