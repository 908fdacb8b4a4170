// Included before every file of the game in the web build: the POSIX calls
// the save file makes that WASI's C library leaves undeclared. They are
// defined in posix.cpp.
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int fchmod(int fd, mode_t mode);

#ifdef __cplusplus
}
#endif
