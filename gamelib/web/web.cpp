// The web backend: gamelib.h in a browser page. Pictures and text are
// composed by gamelib::common into the back buffer, as on the desktop; the
// page's script (luminosk.js) puts frames on the canvas, paces them, reads
// the input, plays the sounds and keeps the save. PresentFrame and
// HandleMessages suspend the game while the page waits (Asyncify), so the
// game's screen loops stay as they are.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"
#include "gamelib/web/page.h"
#include "gamelib/web/web.h"

namespace gamelib {
namespace {

constexpr int kIconResource = 102;  // the favicon, on the web
constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

struct Page {
  bool started = false;
  web::FrameInput input;
  bool shownValid = false;                 // `shown` holds a frame put on the canvas
  alignas(16) std::uint32_t shown[kPixels];  // that frame, as the back buffer had it
  alignas(16) std::uint32_t rgba[kPixels];   // the same as the canvas takes it: R, G, B, A bytes
};

Page page;

// WASI's memcmp goes byte by byte; this loop the compiler makes wide.
bool RowDiffers(const std::uint32_t* __restrict a, const std::uint32_t* __restrict b) {
  std::uint32_t differ = 0;
  for (int i = 0; i < kScreenWidth; ++i) differ |= a[i] ^ b[i];
  return differ != 0;
}

// Copies the back buffer for the canvas when it differs from the frame last
// put there; false when it does not, and the canvas keeps what it shows.
// Kept out of PresentFrame, whose code Asyncify instruments to suspend.
[[clang::noinline]] bool FrameChanged() {
  const std::uint32_t* frame = common::BackBuffer();
  std::size_t from = page.shownValid ? kPixels : 0;
  for (std::size_t at = 0; at < kPixels && from == kPixels; at += kScreenWidth) {
    if (RowDiffers(frame + at, page.shown + at)) from = at;
  }
  if (from == kPixels) return false;
  for (std::size_t i = from; i < kPixels; ++i) {
    const std::uint32_t pixel = frame[i];
    page.shown[i] = pixel;
    // 0xFFRRGGBB in memory is B, G, R, 0xFF; the canvas wants R, G, B, 0xFF.
    page.rgba[i] = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
  }
  page.shownValid = true;
  return true;
}

int Length(const std::string& text) { return static_cast<int>(text.size()); }

}  // namespace

int SetLogOutput(bool) { return 0; }
int SetWindowTitle(const char* title) { return title != nullptr ? 0 : kError; }  // the page's own
int SetWindowIcon(int resourceId) { return resourceId == kIconResource ? 0 : kError; }
int ChangeWindowMode(bool) { return 0; }  // the page is the window, whatever its size

int StartLibrary() {
  if (page.started) return 0;
  if (luminosk_page_start() != 0) {
    std::fprintf(stderr, "luminosk: another copy is already running (in another tab)\n");
    return kError;
  }
  if (!web::OpenCooked()) std::fprintf(stderr, "luminosk: the cooked pictures are missing or damaged\n");
  common::OpenFont();  // without it, text draws nothing and the game goes on
  common::ClearBackBuffer();
  page.shownValid = false;
  page.input = web::FrameInput{};
  page.started = true;
  return 0;
}

int EndLibrary() {
  if (!page.started) return kError;
  luminosk_page_end();
  common::CloseFont();
  common::FreeAllImages();
  page.started = false;
  return 0;
}

// The page shows what the game writes to standard error once it has ended,
// and a problem the player must know of ends the game; the line is enough.
int ShowErrorMessage(const char* format, ...) {
  if (format == nullptr) return kError;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return 0;
}

int SetDrawTarget(DrawTarget target) { return target == DrawTarget::kBackBuffer ? 0 : kError; }

int ClearDrawTarget() {
  common::ClearBackBuffer();
  return 0;
}

int PresentFrame() {
  if (!page.started) return kError;
  return luminosk_page_present(page.rgba, FrameChanged() ? 1 : 0) == 0 ? 0 : kError;
}

int HandleMessages() {
  if (!page.started) return kError;
  return luminosk_page_messages(&page.input) == 0 ? 0 : kError;
}

int LoadImage(const char* path) { return web::LoadCookedImage(path); }

int DrawImage(int x, int y, int handle, bool transparent) {
  common::ImageView image;
  if (!common::GetImage(handle, &image)) return kError;
  common::ComposeImage(x, y, handle, transparent);
  return 0;
}

int SetBlendMode(BlendMode mode, int level) {
  common::SetBlend(mode, level);
  return 0;
}

int MakeColor(int red, int green, int blue) { return common::PackColor(red, green, blue); }

int DrawFormattedText(int x, int y, int color, const char* format, ...) {
  if (format == nullptr) return kError;
  char text[common::kFormattedTextSize];
  std::va_list args;
  va_start(args, format);
  common::FormatText(text, sizeof text, format, args);
  va_end(args);
  common::ComposeText(x, y, color, text);
  return 0;
}

int LoadSound(const char* path, int buffers) {
  const std::string* file = web::FindSoundFile(path);
  if (file == nullptr || buffers < 1) return kError;
  const std::string name = path;
  return luminosk_page_load_sound(name.data(), Length(name), file->data(), Length(*file), buffers);
}

int PlaySound(int handle) { return handle < 0 ? kError : luminosk_page_play_sound(handle); }

int PlayMusic(const char* path, bool loop) {
  const std::string* file = web::FindSoundFile(path);
  if (file == nullptr) return kError;
  const std::string name = path;
  return luminosk_page_play_music(name.data(), Length(name), file->data(), Length(*file), loop ? 1 : 0);
}

int ReadMousePosition(int* x, int* y) {
  if (x != nullptr) *x = page.input.mouseX;
  if (y != nullptr) *y = page.input.mouseY;
  return 0;
}

int ReadMouseButtons() { return page.started ? page.input.buttons : 0; }

int ReadKey(int scanCode) {
  if (!page.started || scanCode < 0 || scanCode >= 256) return 0;
  return page.input.keys[scanCode] != 0 ? 1 : 0;
}

}  // namespace gamelib
