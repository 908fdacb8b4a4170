/* Watches the real game from inside, as it was built: loaded into it with
 * LD_PRELOAD, it stands in front of three library calls.
 *  - SDL_RenderPresent: the running count of frames shown, kept in the file
 *    named by LUMINOSK_PRESENTS_FILE, so a test can tell a game that stands
 *    still from one that only shows the same picture again.
 *  - SDL_InitSubSystem (audio) and Mix_OpenAudio: one line per attempt in
 *    the file named by LUMINOSK_AUDIO_FILE, "init|mixer RESULT DRIVER", so a
 *    test can see an audio device fail and the game go on without one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kInitAudio = 0x10 }; /* SDL_INIT_AUDIO */

/* The form POSIX gives for a function pointer from dlsym. */
#define NEXT(pointer, name) \
  if (pointer == NULL) *(void**)(&pointer) = dlsym(RTLD_NEXT, name)

static void NoteAudio(const char* what, int result) {
  const char* path = getenv("LUMINOSK_AUDIO_FILE");
  if (path == NULL) return;
  const char* (*currentDriver)(void) = NULL;
  *(void**)(&currentDriver) = dlsym(RTLD_DEFAULT, "SDL_GetCurrentAudioDriver");
  const char* driver = currentDriver != NULL ? currentDriver() : NULL;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[160];
  const int length = snprintf(line, sizeof line, "%s %d %s\n", what, result, driver != NULL ? driver : "-");
  if (write(fd, line, (size_t)length) != length) { /* the test sees a short log */ }
  close(fd);
}

int SDL_InitSubSystem(uint32_t flags) {
  static int (*real)(uint32_t);
  NEXT(real, "SDL_InitSubSystem");
  const int result = real(flags);
  if (flags & kInitAudio) NoteAudio("init", result);
  return result;
}

int Mix_OpenAudio(int frequency, uint16_t format, int channels, int chunkSize) {
  static int (*real)(int, uint16_t, int, int);
  NEXT(real, "Mix_OpenAudio");
  const int result = real(frequency, format, channels, chunkSize);
  NoteAudio("mixer", result);
  return result;
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*);
  static int fd = -2;
  static unsigned long count;
  NEXT(real, "SDL_RenderPresent");
  real(renderer);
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
