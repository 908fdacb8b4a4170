// The window backend: gamelib.h on SDL2. Pictures and text are composed by
// gamelib::common into the back buffer; this file shows it in a window, paces
// the presents, turns SDL's events into the game's close and wait, and reads
// the mouse and keys. Sound is in audio.cpp.
#include <SDL2/SDL.h>
#include <signal.h>

#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"
#include "gamelib/window/audio.h"
#include "gamelib/window/frame_clock.h"
#include "gamelib/window/instance_lock.h"
#include "gamelib/window/pointer.h"
#include "gamelib/window/resources.h"
#include "gamelib/window/scale.h"
#include "gamelib/window/scan_codes.h"

extern char* program_invocation_short_name;  // glibc

namespace gamelib {
namespace {

// Set from a signal handler; read by HandleMessages.
volatile sig_atomic_t closeSignal = 0;

struct Window {
  // Set before the start.
  std::string title = "LUMINOSK";
  bool windowed = true;
  SDL_Surface* icon = nullptr;

  bool started = false;
  bool closed = false;  // the window is gone; the flow runs on to its end
  bool focused = true;  // active from the start until a focus-lost event
  bool minimized = false;
  bool closeRequested = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int scale = 1;  // window pixels per drawing-area pixel, each way
  window::FrameClock clock{1};
  std::uint64_t ticksPerSecond = 1;
  int lastMouseX = 0;
  int lastMouseY = 0;

  // The frame last put on screen, and whether the window needs it drawn
  // again (exposed, resized, targets lost ...) even though it did not change.
  std::vector<std::uint32_t> shown;
  bool redrawOwed = true;

  // Keys and buttons that went down since the last message handling, and
  // where the first button went down: a press is read by the next frame even
  // when it came and went between two of them.
  std::bitset<SDL_NUM_SCANCODES> pressedKeys;
  int pressedButtons = 0;
  int pressX = 0;
  int pressY = 0;
};

Window state;
window::InstanceLock instanceLock;
struct sigaction oldInt {};
struct sigaction oldTerm {};

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s%s%s\n", program_invocation_short_name, what,
               detail.empty() ? "" : ": ", detail.c_str());
}

// Started from a menu, nobody reads standard error: the line is shown in a
// box too, broken at blanks into lines of some 60 characters (SDL's box does
// not wrap, and a line that names folders can be wider than the screen). Its
// title is not the game window's, so that nothing mistakes one for the
// other. The box waits for the player; the game window may have been drawn
// over meanwhile, and the time spent is no time of the game's.
void ShowProblemBox(const char* line) {
  if (state.window == nullptr) return;
  constexpr std::size_t kWidth = 60;
  std::string text = line;
  std::size_t lineStart = 0;
  for (std::size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', blank + 1)) {
    const std::size_t next = text.find(' ', blank + 1);
    if ((next == std::string::npos ? text.size() : next) - lineStart > kWidth) {
      text[blank] = '\n';
      lineStart = blank + 1;
    }
  }
  const std::string title = state.title + " error";
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), state.window);
  state.redrawOwed = true;
  state.clock.Reset();
}

void OnCloseSignal(int) { closeSignal = 1; }

// SDL's own handlers turn the signal into SDL_QUIT on the next pump, but
// while the window is inactive we sit in SDL_WaitEvent, whose poll on the X
// connection resumes after the signal and would sleep on until an X event
// comes. Our flag is looked at by a wait that wakes every 50 ms.
void InstallSignalHandlers() {
  closeSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
}

void RestoreSignalHandlers() {
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

void UpdateRefreshRate() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(state.window);
  const int hz = (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) ? mode.refresh_rate : 0;
  state.clock.SetRefreshRate(hz);
}

bool CreateTexture() {
  if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
  state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
  return state.texture != nullptr;
}

void ApplyWindowMode() {
  SDL_SetWindowFullscreen(state.window, state.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// On a large screen the window grows by a whole number, chosen from the
// player's setting or the desktop's, as large as the usable area of the
// first display takes, where SDL centres a new window.
int ChooseWindowScale(const std::string& driver) {
  window::ScaleSources sources;
  sources.luminoskScale = std::getenv("LUMINOSK_SCALE");
  sources.gdkScale = std::getenv("GDK_SCALE");
  const std::string resources = driver == "x11" ? window::XResources() : std::string();
  sources.xResources = resources.c_str();
  sources.wayland = driver == "wayland";
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    sources.usableWidth = usable.w;
    sources.usableHeight = usable.h;
  }
  return window::ChooseScale(sources);
}

bool OpenWindow(std::string* detail) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *detail = SDL_GetError();
    return false;
  }
  // With no display SDL falls back to drawing off screen, and the game would
  // run where nobody sees it. Those drivers count only when asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    *detail = window::DescribeMissingDisplay();
    return false;
  }
  state.scale = ChooseWindowScale(driver);
  // Hidden until the icon is on it, so a window manager never shows it bare.
  state.window = SDL_CreateWindow(state.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  kScreenWidth * state.scale, kScreenHeight * state.scale, SDL_WINDOW_HIDDEN);
  if (state.window == nullptr) {
    *detail = SDL_GetError();
    return false;
  }
  if (state.icon != nullptr) SDL_SetWindowIcon(state.window, state.icon);
  // Crisp blocks: each drawing-area pixel becomes scale x scale equal ones.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (state.renderer == nullptr) state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE);
  if (state.renderer == nullptr || !CreateTexture()) {
    *detail = SDL_GetError();
    return false;
  }
  // The upload stays 640 x 480 at any scale; the renderer enlarges it by a
  // whole number. Full screen keeps the picture whole and letterboxed.
  SDL_RenderSetLogicalSize(state.renderer, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(state.renderer, SDL_TRUE);
  if (!state.windowed) ApplyWindowMode();
  SDL_ShowWindow(state.window);
  state.shown.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
  state.redrawOwed = true;
  state.ticksPerSecond = SDL_GetPerformanceFrequency();
  state.clock = window::FrameClock(state.ticksPerSecond);
  UpdateRefreshRate();
  return true;
}

void DestroyWindow() {
  if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
  if (state.renderer != nullptr) SDL_DestroyRenderer(state.renderer);
  if (state.window != nullptr) SDL_DestroyWindow(state.window);
  state.texture = nullptr;
  state.renderer = nullptr;
  state.window = nullptr;
}

int ButtonBit(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return kMouseLeft;
    case SDL_BUTTON_RIGHT:
      return kMouseRight;
    case SDL_BUTTON_MIDDLE:
      return kMouseMiddle;
    default:
      return 0;
  }
}

int ButtonsHeld() {
  const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
  int buttons = 0;
  for (const int button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
    if (held & SDL_BUTTON(button)) buttons |= ButtonBit(button);
  }
  return buttons;
}

// Buttons that read as held only because they went down since the last
// message handling: a click that has already been let go.
int LatchedClick() {
  if (state.window == nullptr) return 0;
  return state.pressedButtons & ~ButtonsHeld();
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      state.closeRequested = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The driver lost the textures; ours is refilled by the next present.
      CreateTexture();
      state.redrawOwed = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      state.redrawOwed = true;
      break;
    case SDL_KEYDOWN:
      if (event.key.repeat == 0) state.pressedKeys.set(event.key.keysym.scancode);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (state.pressedButtons == 0) {
        state.pressX = event.button.x;
        state.pressY = event.button.y;
      }
      state.pressedButtons |= ButtonBit(event.button.button);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          state.closeRequested = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          state.focused = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          state.focused = true;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          state.minimized = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          state.minimized = false;
          state.redrawOwed = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          state.redrawOwed = true;
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          UpdateRefreshRate();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

bool Closing() { return state.closeRequested || closeSignal != 0; }

// Takes the events already queued, without asking the X server for more.
void DrainEvents() {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event);
}

// One pump per message handling, and only here: a frame sees the input that
// stood at its message handling, and whoever watches the game from outside
// can count its frames at this call.
void PumpEvents() {
  SDL_PumpEvents();
  DrainEvents();
}

// Shows the back buffer only when it differs from the frame last shown or the
// window owes a redraw: a still screen then costs a comparison, not an upload
// and a present. The comparison stops at the first row that differs and
// keeps the rest of the frame from there.
bool FrameToShow() {
  const std::uint32_t* frame = common::BackBuffer();
  std::uint32_t* kept = state.shown.data();
  constexpr std::size_t kRow = kScreenWidth;
  constexpr std::size_t kPixels = kRow * kScreenHeight;
  std::size_t from = state.redrawOwed ? 0 : kPixels;
  for (std::size_t at = 0; at < kPixels && from == kPixels; at += kRow) {
    if (std::memcmp(frame + at, kept + at, kRow * sizeof *frame) != 0) from = at;
  }
  if (from == kPixels) return false;
  std::memcpy(kept + from, frame + from, (kPixels - from) * sizeof *frame);
  return true;
}

// Puts the frame last shown (the kept copy) on screen: uploaded at 640 x
// 480, enlarged by the renderer. Until it is there the window owes it.
bool ShowKeptFrame() {
  state.redrawOwed = true;
  if (state.renderer == nullptr) return false;
  if (SDL_UpdateTexture(state.texture, nullptr, state.shown.data(), kScreenWidth * 4) != 0) return false;
  if (!state.windowed) SDL_RenderClear(state.renderer);  // the letterbox bars
  if (SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr) != 0) return false;
  SDL_RenderPresent(state.renderer);
  state.redrawOwed = false;
  return true;
}

}  // namespace

int SetLogOutput(bool) { return 0; }

int SetWindowTitle(const char* title) {
  if (title == nullptr) return kError;
  state.title = title;
  if (state.window != nullptr) SDL_SetWindowTitle(state.window, title);
  return 0;
}

int SetWindowIcon(int resourceId) {
  const window::Resource* resource = window::FindResource(resourceId);
  if (resource == nullptr) return kError;
  common::ImageView image;
  if (!common::GetImage(common::DecodePngImage(resource->data, resource->size), &image)) return kError;
  // Straight-alpha 0xAARRGGBB is SDL's ARGB8888; the surface keeps its own
  // copy, since the decoded image goes when the library ends.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return kError;
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(static_cast<unsigned char*>(icon->pixels) + y * icon->pitch, image.pixels + y * image.width,
                static_cast<std::size_t>(image.width) * 4);
  }
  if (state.icon != nullptr) SDL_FreeSurface(state.icon);
  state.icon = icon;
  if (state.window != nullptr) SDL_SetWindowIcon(state.window, icon);
  return 0;
}

int ChangeWindowMode(bool windowed) {
  state.windowed = windowed;
  state.redrawOwed = true;
  if (state.window != nullptr) ApplyWindowMode();
  return 0;
}

int StartLibrary() {
  if (state.started) return state.closed ? kError : 0;
  // The guard comes before anything visible: a second copy must not even
  // flash a window.
  std::string detail;
  switch (instanceLock.Acquire(window::RuntimeFolder(std::getenv("XDG_RUNTIME_DIR")), &detail)) {
    case window::InstanceLock::Result::kHeld:
      Fail("another copy is already running", detail);
      return kError;
    case window::InstanceLock::Result::kUnavailable:
      // No lock could be set up (no runtime folder we may write, sockets
      // refused). Keeping the player out for that would be worse than what
      // a second copy can do, which is to write the same 4-byte save file.
    case window::InstanceLock::Result::kAcquired:
      break;
  }
  InstallSignalHandlers();
  if (!OpenWindow(&detail)) {
    Fail("cannot open a window", detail);
    DestroyWindow();
    SDL_Quit();
    RestoreSignalHandlers();
    instanceLock.Release();
    return kError;
  }
  window::OpenAudio();
  common::SetProblemHandler(ShowProblemBox);
  common::OpenFont();  // without a font, text draws nothing and the game goes on
  common::ClearBackBuffer();
  state.started = true;
  state.closed = false;
  state.focused = true;
  state.minimized = false;
  state.closeRequested = false;
  return 0;
}

int EndLibrary() {
  if (!state.started) return kError;
  common::SetProblemHandler(nullptr);
  window::CloseAudio();
  common::CloseFont();
  common::FreeAllImages();
  DestroyWindow();
  if (state.icon != nullptr) SDL_FreeSurface(state.icon);
  SDL_Quit();
  RestoreSignalHandlers();
  instanceLock.Release();
  state = Window{};
  return 0;
}

int SetDrawTarget(DrawTarget target) { return target == DrawTarget::kBackBuffer ? 0 : kError; }

int ClearDrawTarget() {
  // Once the window is closed nothing is drawn, so the flow reaches its end
  // without spending time on frames nobody sees.
  if (!state.closed) common::ClearBackBuffer();
  return 0;
}

int PresentFrame() {
  if (state.closed) return 0;
  if (state.renderer == nullptr) return kError;
  // A failed upload leaves the frame owed, so the next present tries again
  // even if its frame is the same.
  if (FrameToShow() && !ShowKeptFrame()) return kError;
  // The game loads its pictures before its first frame; that frame is on
  // screen behind the box.
  common::ReportIfNoPictureFound();
  // A frame not shown still takes its time: every duration in the game is a
  // count of frames.
  const std::uint64_t wait = state.clock.WaitAfterPresent(SDL_GetPerformanceCounter());
  if (wait > 0) window::SleepTicks(wait, state.ticksPerSecond);
  return 0;
}

int HandleMessages() {
  if (state.closed) return kError;
  if (!state.started) return kError;
  state.pressedKeys.reset();
  state.pressedButtons = 0;
  PumpEvents();
  if (!Closing() && (!state.focused || state.minimized)) {
    // Inactive: the game stands still. The timeout is only for our signal
    // flag; any event wakes the wait at once.
    while (!Closing() && (!state.focused || state.minimized)) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, 50)) {
        HandleEvent(event);
        DrainEvents();
        // Uncovered by another window (without a compositor what lay over
        // it stays until it is drawn again): the last picture again, and
        // no frame of the game runs for it.
        if (state.redrawOwed && !state.minimized) ShowKeptFrame();
      }
    }
    // Time stood still too: no catch-up frames for the wait. What the window
    // showed meanwhile may have been drawn over.
    state.clock.Reset();
    state.redrawOwed = true;
  }
  if (Closing()) {
    DestroyWindow();
    state.closed = true;
    return kError;
  }
  return 0;
}

int LoadImage(const char* path) { return common::LoadImageFile(path != nullptr ? path : ""); }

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
  // Fixed, so a steady frame allocates nothing; cut where the headless
  // backend cuts it.
  char text[common::kFormattedTextSize];
  std::va_list args;
  va_start(args, format);
  common::FormatText(text, sizeof text, format, args);
  va_end(args);
  common::ComposeText(x, y, color, text);
  return 0;
}

int ReadMousePosition(int* x, int* y) {
  if (LatchedClick() != 0) {
    // The click is read where it was made, not where the pointer went since.
    if (x != nullptr) *x = state.pressX;
    if (y != nullptr) *y = state.pressY;
    return 0;
  }
  if (state.window != nullptr) {
    // SDL's mouse state stops at the window's edges; the game's pointer keeps
    // counting outside it, as the place on the screen less the window's.
    if (!window::QueryPointer(state.window, &state.lastMouseX, &state.lastMouseY)) {
      int globalX = 0;
      int globalY = 0;
      int windowX = 0;
      int windowY = 0;
      SDL_GetGlobalMouseState(&globalX, &globalY);
      SDL_GetWindowPosition(state.window, &windowX, &windowY);
      state.lastMouseX = globalX - windowX;
      state.lastMouseY = globalY - windowY;
    }
    if (state.windowed) {
      // Floor, not truncation: the pixels just left of or above the window
      // read -1, as at 1x.
      state.lastMouseX = window::FloorDivide(state.lastMouseX, state.scale);
      state.lastMouseY = window::FloorDivide(state.lastMouseY, state.scale);
    } else {
      float logicalX = 0;
      float logicalY = 0;
      SDL_RenderWindowToLogical(state.renderer, state.lastMouseX, state.lastMouseY, &logicalX, &logicalY);
      state.lastMouseX = static_cast<int>(logicalX);
      state.lastMouseY = static_cast<int>(logicalY);
    }
  }
  if (x != nullptr) *x = state.lastMouseX;
  if (y != nullptr) *y = state.lastMouseY;
  return 0;
}

int ReadMouseButtons() {
  if (state.window == nullptr) return 0;
  return ButtonsHeld() | state.pressedButtons;
}

int ReadKey(int scanCode) {
  if (state.window == nullptr) return 0;
  const SDL_Scancode key = window::SdlScancodeFromSet1(scanCode);
  if (key == SDL_SCANCODE_UNKNOWN) return 0;
  return (SDL_GetKeyboardState(nullptr)[key] || state.pressedKeys.test(key)) ? 1 : 0;
}

namespace window {

const Resource* FindResource(int id) {
  for (const Resource& resource : EmbeddedResources()) {
    if (resource.id == id) return &resource;
  }
  return nullptr;
}

}  // namespace window

}  // namespace gamelib
