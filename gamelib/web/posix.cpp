#include "gamelib/web/posix.h"

#include <sys/stat.h>

// The page's folder keeps no permission bits, so there is nothing to change;
// the descriptor must still be one.
extern "C" int fchmod(int fd, mode_t) {
  struct stat info;
  return fstat(fd, &info);
}
