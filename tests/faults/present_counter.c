/* Counts the frames the real game shows. Loaded into it with LD_PRELOAD, it
 * stands in front of SDL_RenderPresent and keeps the running count in the
 * file named by LUMINOSK_PRESENTS_FILE, so a test can tell a game that
 * stands still from one that only draws the same picture again. The game
 * itself is left as built; no file is made until the first present. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef void (*PresentFunction)(void* renderer);

void SDL_RenderPresent(void* renderer) {
  static PresentFunction real;
  static int fd = -2;
  static unsigned long count;
  /* The form POSIX gives for a function pointer from dlsym. */
  if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, "SDL_RenderPresent");
  if (real != NULL) real(renderer);
  if (fd == -2) {
    const char* path = getenv("LUMINOSK_PRESENTS_FILE");
    fd = path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  }
  if (fd < 0) return;
  /* Always the same width, written over the last count: a reader never sees
   * a shorter number with digits of the old one behind it. */
  char text[24];
  const int length = snprintf(text, sizeof text, "%20lu\n", ++count);
  if (pwrite(fd, text, (size_t)length, 0) != length) {
    close(fd);
    fd = -1;
  }
}
