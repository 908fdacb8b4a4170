/* Loaded with LD_PRELOAD into a test program, it makes the save's temporary
 * file (the one the save writes and then renames over the save) misbehave in
 * the way the environment variable LUMINOSK_SAVE_FAULT names, read at each
 * call; every other file, and every call while the variable is unset, goes
 * straight to the C library:
 *   fsync    the file's fsync fails with EIO, as a disk that lost the data;
 *   nowrite  a write to it returns 0: no byte taken, and no error either;
 *   partial  each write takes one byte.
 * A save that goes on writing to one file past 64 calls fails with
 * ECANCELED: a save that would never finish ends all the same, under a
 * reason no real disk gives. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FDS 1024
#define WRITE_LIMIT 64

static const char kTemporary[] = "Savedata.dat.tmp";
static int writes[MAX_FDS]; /* -1: not the temporary file; else writes so far */
static int ready;

/* A test asks for this symbol to learn whether the fault can be made real. */
int luminosk_save_fault_preloaded = 1;

static void Init(void) {
  if (ready) return;
  for (int i = 0; i < MAX_FDS; ++i) writes[i] = -1;
  ready = 1;
}

static const char* Fault(void) {
  const char* fault = getenv("LUMINOSK_SAVE_FAULT");
  return fault == NULL ? "" : fault;
}

static int Watched(int fd) {
  Init();
  return fd >= 0 && fd < MAX_FDS && writes[fd] >= 0;
}

static void Opened(int fd, const char* path) {
  Init();
  if (fd < 0 || fd >= MAX_FDS) return;
  const char* slash = strrchr(path, '/');
  writes[fd] = strcmp(slash == NULL ? path : slash + 1, kTemporary) == 0 ? 0 : -1;
}

/* The C library's own function, in the form POSIX gives for a function
 * pointer from dlsym. */
#define REAL(name, real) *(void**)(&real) = dlsym(RTLD_NEXT, name)

/* The mode argument, passed only with O_CREAT or O_TMPFILE. */
#define READ_MODE(flags, mode)                                                     \
  mode_t mode = 0;                                                                 \
  do {                                                                             \
    va_list args;                                                                  \
    va_start(args, flags);                                                         \
    if (((flags) & (O_CREAT | O_TMPFILE)) != 0) mode = (mode_t)va_arg(args, int); \
    va_end(args);                                                                  \
  } while (0)

/* open and open64 are openat from the working folder. */
static int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  int (*real)(int, const char*, int, ...) = NULL;
  REAL("openat", real);
  const int fd = real(dir, path, flags, mode);
  Opened(fd, path);
  return fd;
}

int open(const char* path, int flags, ...) {
  READ_MODE(flags, mode);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  READ_MODE(flags, mode);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  READ_MODE(flags, mode);
  return OpenAt(dir, path, flags, mode);
}

int close(int fd) {
  if (fd >= 0 && fd < MAX_FDS) {
    Init();
    writes[fd] = -1;
  }
  int (*real)(int) = NULL;
  REAL("close", real);
  return real(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  const char* fault = Fault();
  if (Watched(fd) && count > 0 && (strcmp(fault, "nowrite") == 0 || strcmp(fault, "partial") == 0)) {
    if (++writes[fd] > WRITE_LIMIT) {
      errno = ECANCELED;
      return -1;
    }
    if (strcmp(fault, "nowrite") == 0) return 0;
    count = 1;
  }
  ssize_t (*real)(int, const void*, size_t) = NULL;
  REAL("write", real);
  return real(fd, bytes, count);
}

int fsync(int fd) {
  if (Watched(fd) && strcmp(Fault(), "fsync") == 0) {
    errno = EIO;
    return -1;
  }
  int (*real)(int) = NULL;
  REAL("fsync", real);
  return real(fd);
}
