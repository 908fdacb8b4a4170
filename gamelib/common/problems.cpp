// Problems a player must hear of even when the game was started from a menu,
// where nobody reads standard error.
#include <cstdarg>
#include <cstdio>

#include "gamelib/common/common.h"

namespace gamelib::common {
namespace {

void (*problemHandler)(const char*) = nullptr;

}  // namespace

void SetProblemHandler(void (*handler)(const char* line)) { problemHandler = handler; }

void ReportProblem(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  if (problemHandler != nullptr) problemHandler(line);
}

}  // namespace gamelib::common

namespace gamelib {

// One for every backend: the window's handler shows the box, the headless
// backend's records the line, and the page shows standard error once the
// game has ended.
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
