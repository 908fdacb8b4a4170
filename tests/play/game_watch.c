/* Watches the real game from inside, as it was built: loaded into it with
 * LD_PRELOAD, it stands in front of five library calls.
 *  - SDL_PumpEvents, which the window backend calls once at every message
 *    handling, so once a frame, whether or not the frame is presented:
 *     - the frames so far and the input the game has seen, one line
 *       "FRAMES GATED KEYS BUTTONS" rewritten in the file named by
 *       LUMINOSK_FRAMES_FILE: how many message handlings have pumped, 1
 *       while the game waits at the gate, how many keys are down and the
 *       mouse buttons (bit 0 the left) as they stand after the last pump;
 *     - the gate, when LUMINOSK_GATE_FIFO names a FIFO: the test writes
 *       "g" to hold the game at its next message handling, "n" to let one
 *       frame through, "o" to let it run free. A test's hands then press
 *       and let go between frames they choose, and the game cannot outrun
 *       them however long a helper process takes to start.
 *  - SDL_RenderPresent: the frames really shown, in the file named by
 *    LUMINOSK_PRESENTS_FILE (a still screen shows none).
 *  - SDL_GetPerformanceCounter: the game's frames, shown or only waited out,
 *    in the file named by LUMINOSK_FRAME_CALLS_FILE, for bench/game/run.sh.
 *    The window backend reads the counter once in every PresentFrame, to
 *    pace it, and nowhere else, nor does the game (SDL's own reads do not
 *    come through here); so this counts PresentFrame calls, also where the
 *    game handles messages only once in several frames, as in a ball run.
 *  - SDL_InitSubSystem (audio) and Mix_OpenAudio: one line per attempt in
 *    the file named by LUMINOSK_AUDIO_FILE, "init|mixer RESULT DRIVER", so a
 *    test can see an audio device fail and the game go on without one.
 *  - SDL_ShowSimpleMessageBox: "shown TITLE|MESSAGE" (its line breaks as
 *    blanks) in the file named by
 *    LUMINOSK_MESSAGE_BOX_FILE as the box opens, and "closed RESULT" once
 *    the player has dismissed it: the real box shows all the while. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

static void NoteMessageBox(const char* text) {
  const char* path = getenv("LUMINOSK_MESSAGE_BOX_FILE");
  if (path == NULL) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t length = (ssize_t)strlen(text);
  if (write(fd, text, (size_t)length) != length) { /* the test sees a short log */ }
  close(fd);
}

int SDL_ShowSimpleMessageBox(uint32_t flags, const char* title, const char* message, void* window) {
  static int (*real)(uint32_t, const char*, const char*, void*);
  NEXT(real, "SDL_ShowSimpleMessageBox");
  char line[1024];
  /* The box breaks a long line at blanks: logged as one line again. */
  const int length = snprintf(line, sizeof line, "shown %s|%s", title, message);
  if (length > (int)sizeof line - 2) line[sizeof line - 2] = '\0';
  for (char* c = line; *c != '\0'; ++c) {
    if (*c == '\n') *c = ' ';
  }
  strcat(line, "\n");
  NoteMessageBox(line);
  const int result = real(flags, title, message, window);
  snprintf(line, sizeof line, "closed %d\n", result);
  NoteMessageBox(line);
  return result;
}

/* A file holding one line, rewritten in place. Always the same width, so a
 * reader never sees a shorter line with characters of the old one behind it. */
static int OpenLineFile(const char* variable) {
  const char* path = getenv(variable);
  return path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
}

static void WriteLine(int* fd, const char* text, int length) {
  if (*fd < 0) return;
  if (pwrite(*fd, text, (size_t)length, 0) != length) {
    close(*fd);
    *fd = -1;
  }
}

/* One more in a file that holds one count, opened at the first. */
static void CountInFile(int* fd, unsigned long* count, const char* variable) {
  if (*fd == -2) *fd = OpenLineFile(variable);
  char text[24];
  WriteLine(fd, text, snprintf(text, sizeof text, "%20lu\n", ++*count));
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*);
  static int fd = -2;
  static unsigned long count;
  NEXT(real, "SDL_RenderPresent");
  real(renderer);
  CountInFile(&fd, &count, "LUMINOSK_PRESENTS_FILE");
}

uint64_t SDL_GetPerformanceCounter(void) {
  static uint64_t (*real)(void);
  static int fd = -2;
  static unsigned long count;
  NEXT(real, "SDL_GetPerformanceCounter");
  CountInFile(&fd, &count, "LUMINOSK_FRAME_CALLS_FILE");
  return real();
}

static struct {
  int statusFd;            /* LUMINOSK_FRAMES_FILE, -1 without one */
  int gateFd;              /* LUMINOSK_GATE_FIFO, -1 without one */
  unsigned long frames;    /* message handlings that have pumped */
  int gated;               /* the test holds the game at each frame */
  int passes;              /* frames the test has let through and the game not yet taken */
  int keys;                /* keys down after the last pump */
  int buttons;
} watch = {-2, -2, 0, 0, 0, 0, 0};

static void WriteStatus(int waiting) {
  char text[48];
  WriteLine(&watch.statusFd, text,
            snprintf(text, sizeof text, "%20lu %d %4d %4d\n", watch.frames, waiting, watch.keys, watch.buttons));
}

/* What the game will read this frame: SDL's own view after the pump. */
static void NoteInput(void) {
  static const uint8_t* (*keyboardState)(int*);
  static uint32_t (*mouseState)(int*, int*);
  NEXT(keyboardState, "SDL_GetKeyboardState");
  NEXT(mouseState, "SDL_GetMouseState");
  int count = 0;
  const uint8_t* keys = keyboardState != NULL ? keyboardState(&count) : NULL;
  watch.keys = 0;
  for (int i = 0; keys != NULL && i < count; ++i) watch.keys += keys[i] != 0;
  watch.buttons = mouseState != NULL ? (int)(mouseState(NULL, NULL) & 7) : 0;
}

static void TakeOrders(void) {
  char orders[64];
  ssize_t length;
  while ((length = read(watch.gateFd, orders, sizeof orders)) > 0) {
    for (ssize_t i = 0; i < length; ++i) {
      if (orders[i] == 'g') {
        watch.gated = 1;
        watch.passes = 0;
      } else if (orders[i] == 'n') {
        ++watch.passes;
      } else if (orders[i] == 'o') {
        watch.gated = 0;
      }
    }
  }
}

/* Holds the game while the gate is shut. A signal lets the frame through:
 * SIGTERM must still reach the game's close request. */
static void PassGate(void) {
  if (watch.gateFd == -2) {
    const char* path = getenv("LUMINOSK_GATE_FIFO");
    /* Read and write: the FIFO then always has a writer, and a wait on it
     * sleeps until the test writes instead of seeing an end of file. */
    watch.gateFd = path != NULL ? open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
  }
  if (watch.gateFd < 0) return;
  for (;;) {
    TakeOrders();
    if (!watch.gated) return;
    if (watch.passes > 0) {
      --watch.passes;
      return;
    }
    WriteStatus(1);
    struct pollfd wait = {watch.gateFd, POLLIN, 0};
    if (poll(&wait, 1, -1) < 0 && errno == EINTR) return;
  }
}

void SDL_PumpEvents(void) {
  static void (*real)(void);
  NEXT(real, "SDL_PumpEvents");
  if (watch.statusFd == -2) watch.statusFd = OpenLineFile("LUMINOSK_FRAMES_FILE");
  PassGate();
  real();
  ++watch.frames;
  NoteInput();
  WriteStatus(0);
}
