#include "alloc_counter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ALLOC_COUNTER_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOC_COUNTER_SANITIZER_HOOK 1
#endif
#endif

#if defined(ALLOC_COUNTER_SANITIZER_HOOK)
// The sanitizer runtime's hook, declared here: GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#else
// glibc's own allocator under its exported second names: the replacements
// below count and then hand over to it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}
#endif

namespace alloc_counter {
namespace {

constexpr int kMaxStacks = 64;
constexpr int kMaxFrames = 40;
// The hook's own frames (KeepStack, Note, the replacement) open every stack.
constexpr int kSkipFrames = 3;

struct KeptStack {
  void* frames[kMaxFrames];
  int depth;
  long count;
};

// Plain static storage: the hook may not allocate.
bool counting = false;
bool keepStacks = false;
long counted = 0;
KeptStack kept[kMaxStacks];
int keptCount = 0;
thread_local bool inHook = false;

__attribute__((noinline)) void KeepStack() {
  void* frames[kMaxFrames + kSkipFrames];
  const int depth = backtrace(frames, kMaxFrames + kSkipFrames) - kSkipFrames;
  if (depth <= 0) return;
  for (int i = 0; i < keptCount; ++i) {
    if (kept[i].depth == depth && std::memcmp(kept[i].frames, frames + kSkipFrames, depth * sizeof(void*)) == 0) {
      ++kept[i].count;
      return;
    }
  }
  if (keptCount == kMaxStacks) return;
  KeptStack& stack = kept[keptCount++];
  std::memcpy(stack.frames, frames + kSkipFrames, depth * sizeof(void*));
  stack.depth = depth;
  stack.count = 1;
}

__attribute__((noinline)) void Note() {
  // Every thread counts while counting is on (the headless backend runs the
  // game on the caller's thread and starts none). The stack walk itself may
  // allocate on its first use, which the guard keeps out of the count.
  if (!counting || inHook) return;
  inHook = true;
  ++counted;
  if (keepStacks) KeepStack();
  inHook = false;
}

}  // namespace

void Enable(bool on) {
  static bool unwinderReady = false;
  if (on && !unwinderReady) {
    // The unwinder loads and sets itself up on its first walk: do that now,
    // outside any count.
    void* frames[4];
    backtrace(frames, 4);
    unwinderReady = true;
  }
  counting = on;
}

void KeepStacks(bool on) { keepStacks = on; }

long TakeCount() {
  const long count = counted;
  counted = 0;
  return count;
}

Pause::Pause() : was_(counting) { counting = false; }
Pause::~Pause() { counting = was_; }

std::vector<Stack> TakeStacks() {
  Pause pause;
  std::vector<Stack> stacks;
  for (int i = 0; i < keptCount; ++i) {
    stacks.push_back(Stack{std::vector<void*>(kept[i].frames, kept[i].frames + kept[i].depth), kept[i].count});
  }
  keptCount = 0;
  std::sort(stacks.begin(), stacks.end(), [](const Stack& a, const Stack& b) { return a.count > b.count; });
  return stacks;
}

std::vector<std::string> Describe(const Stack& stack) {
  Pause pause;
  std::vector<std::string> lines;
  for (void* frame : stack.frames) {
    Dl_info info{};
    if (dladdr(frame, &info) == 0 || info.dli_fname == nullptr) {
      lines.push_back("?");
      continue;
    }
    // A return address points after the call; one byte back is the call's line.
    const auto offset = reinterpret_cast<std::uintptr_t>(frame) - reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1;
    // The program itself is named as it was started, relative to a working
    // folder that may have changed since.
    std::string file = info.dli_fname;
    if (file.empty() || file[0] != '/') {
      char self[4096];
      const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
      if (length > 0) file.assign(self, static_cast<std::size_t>(length));
    }
    char command[4096 + 128];
    std::snprintf(command, sizeof command, "addr2line -C -f -i -p -e '%s' 0x%jx 2>/dev/null", file.c_str(),
                  static_cast<std::uintmax_t>(offset));
    std::string text;
    if (std::FILE* pipe = popen(command, "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
      pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty() || text.find("??") == 0) {
      text = std::string(info.dli_sname != nullptr ? info.dli_sname : "?") + " in " + info.dli_fname;
    }
    lines.push_back(text);
  }
  return lines;
}

}  // namespace alloc_counter

using alloc_counter::Note;

#if defined(ALLOC_COUNTER_SANITIZER_HOOK)

namespace {

// The sanitizer's malloc, calloc, realloc and operator new all call the
// first hook once per allocation; frees are not counted.
void CountAllocation(const volatile void*, std::size_t) { Note(); }
void IgnoreFree(const volatile void*) {}

// Installed while the program's static objects are made, before main.
[[maybe_unused]] const int hookInstalled = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);

}  // namespace

#else

extern "C" {

void* malloc(std::size_t size) {
  Note();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  Note();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
  Note();
  return __libc_realloc(pointer, size);
}

void* reallocarray(void* pointer, std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(pointer, count * size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *result = pointer;
  return 0;
}

void* valloc(std::size_t size) { return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size); }

}  // extern "C"

#endif
