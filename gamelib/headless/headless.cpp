// The headless backend: gamelib.h with no window and no audio device, driven
// by a Script and writing a Record, or handing each frame's draws to the
// script (see gamelib/headless.h).
#include "gamelib/headless.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"

namespace gamelib {
namespace {

namespace common = gamelib::common;
using headless::DrawCall;
using headless::InputStep;
using headless::Record;
using headless::Script;

struct State {
  Script script;
  Record record;
  bool windowOpen = false;              // from a successful start until a close or the end
  std::vector<std::string> imageNames;  // by handle: the path the game passed
  std::vector<std::string> soundNames;
  int blendLevel = 255;                 // as recorded with each draw: Begin sets no blending
  // The input is found once per present count, not once per read.
  int cachedInputAt = -1;
  InputStep cachedInput;  // what Script::input gave
  const InputStep* currentInput = nullptr;
};

// The draws of the frame being made, for Script::onFrame. Entries are
// written over in place from frame to frame, so their names keep their
// storage; the list outlives Begin, so a fuzzer's inputs share it too.
// Most frames draw just what the one before drew, which writing in place
// finds out as it goes: an entry that matches is left as it is.
struct FrameDraws {
  std::vector<DrawCall> draws;
  std::size_t count = 0;
  bool changed = false;                 // a draw of this frame differed from the entry it went to
  std::size_t lastCount = kNoFrameYet;  // the draws of the frame before
  bool repeats = false;                 // of the frame last handed over
  static constexpr std::size_t kNoFrameYet = static_cast<std::size_t>(-1);
};

// More than any frame of the game draws, so the list is reserved once.
constexpr std::size_t kFrameDrawsReserved = 1024;

State state;
FrameDraws frameDraws;
char textBuffer[common::kFormattedTextSize];

const InputStep& CurrentInput() {
  static const InputStep kNothing;
  const int presents = state.record.presents;
  if (state.cachedInputAt != presents) {
    state.cachedInputAt = presents;
    if (state.script.input) {
      state.cachedInput = state.script.input(presents);
      state.currentInput = &state.cachedInput;
    } else {
      // Steps are sorted, and a long replay holds thousands of them.
      const auto& steps = state.script.steps;
      const auto next =
          std::upper_bound(steps.begin(), steps.end(), presents,
                           [](int count, const InputStep& step) { return count < step.fromPresent; });
      state.currentInput = next == steps.begin() ? &kNothing : &*std::prev(next);
    }
  }
  return *state.currentInput;
}

void Call(std::string text) { state.record.calls.push_back(std::move(text)); }

// All but the name, which the two lists fill each their own way.
void FillDraw(DrawCall& draw, DrawCall::Kind kind, int x, int y, int color, int handle) {
  draw.kind = kind;
  draw.present = state.record.presents;
  draw.x = x;
  draw.y = y;
  draw.level = state.blendLevel;
  draw.color = color;
  draw.handle = handle;
}

// A draw's name: an image's path by its handle, or a text's words. An
// image's is only looked up when an entry needs it.
const char* NameOf(const char* text, int handle) {
  return text != nullptr ? text : state.imageNames[static_cast<std::size_t>(handle)].c_str();
}

void RecordFrameDraw(DrawCall::Kind kind, const char* text, int x, int y, int color, int handle) {
  if (frameDraws.count == frameDraws.draws.size()) frameDraws.draws.emplace_back();
  DrawCall& draw = frameDraws.draws[frameDraws.count++];
  // An entry that held the same image has its name already: no entry keeps
  // a handle past the freeing of the images. Otherwise the name is copied
  // within the entry's capacity, which stops growing soon.
  const bool sameImage =
      kind == DrawCall::Kind::kImage && draw.kind == DrawCall::Kind::kImage && draw.handle == handle;
  const bool sameText = kind == DrawCall::Kind::kText && draw.kind == DrawCall::Kind::kText && draw.name == text;
  if ((sameImage || sameText) && draw.x == x && draw.y == y && draw.level == state.blendLevel &&
      draw.color == color) {
    draw.present = state.record.presents;
    return;
  }
  frameDraws.changed = true;
  FillDraw(draw, kind, x, y, color, handle);
  if (!sameImage) draw.name.assign(NameOf(text, handle));
}

// `text` is null for an image.
void RecordDraw(DrawCall::Kind kind, const char* text, int x, int y, int color, int handle) {
  if (state.script.recordDraws) {
    DrawCall& draw = state.record.draws.emplace_back();
    FillDraw(draw, kind, x, y, color, handle);
    draw.name = NameOf(text, handle);
  }
  if (state.script.onFrame) RecordFrameDraw(kind, text, x, y, color, handle);
}

// Handles are given out again once the images are freed, so no entry of the
// frame list may keep a name by its handle across that.
void FreeImages() {
  common::FreeAllImages();
  state.imageNames.clear();
  for (DrawCall& draw : frameDraws.draws) draw.handle = kError;
}

void CloseWindow() {
  state.windowOpen = false;
  state.record.closed = true;
}

// True when the file exists and starts as an MP3 does: an ID3 tag or an
// MPEG audio frame sync. Plain POSIX reads: a stream would allocate a
// buffer for three bytes.
bool LooksLikeMp3(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[3] = {};
  const ssize_t got = read(fd, head, sizeof head);
  close(fd);
  if (got == 3 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
  return got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

// `into`, empty, takes over the storage of `from`.
template <typename T>
void KeepStorage(std::vector<T>& into, std::vector<T>& from) {
  from.clear();
  into = std::move(from);
}

}  // namespace

namespace headless {

void Begin(Script script) {
  FreeImages();
  common::SetBlend(BlendMode::kNone, 255);
  common::ClearBackBuffer();
  common::SetAssetRoot(script.assetRoot);
  // The short lists of the last run are emptied, not freed: run after run
  // (a fuzzer's inputs) they keep their storage. The draws, which a long
  // replay makes by the million, go.
  State fresh;
  KeepStorage(fresh.record.calls, state.record.calls);
  KeepStorage(fresh.record.sounds, state.record.sounds);
  KeepStorage(fresh.imageNames, state.imageNames);
  KeepStorage(fresh.soundNames, state.soundNames);
  state = std::move(fresh);
  state.script = std::move(script);
  frameDraws.count = 0;
  frameDraws.changed = false;
  frameDraws.lastCount = FrameDraws::kNoFrameYet;
  if (state.script.onFrame) frameDraws.draws.reserve(kFrameDrawsReserved);
}

const Record& GetRecord() { return state.record; }

std::span<const DrawCall> PendingDraws() { return {frameDraws.draws.data(), frameDraws.count}; }

bool FrameRepeats() { return frameDraws.repeats; }

const std::uint32_t* BackBuffer() { return common::BackBuffer(); }

}  // namespace headless

int SetLogOutput(bool enabled) {
  Call(enabled ? "SetLogOutput on" : "SetLogOutput off");
  return 0;
}

int SetWindowTitle(const char* title) {
  Call(std::string("SetWindowTitle ") + (title != nullptr ? title : ""));
  return 0;
}

int SetWindowIcon(int resourceId) {
  Call("SetWindowIcon " + std::to_string(resourceId));
  return 0;
}

int ChangeWindowMode(bool windowed) {
  Call(windowed ? "ChangeWindowMode windowed" : "ChangeWindowMode fullscreen");
  return 0;
}

int StartLibrary() {
  Call("StartLibrary");
  if (state.script.failStart) return kError;
  state.windowOpen = true;
  state.record.started = true;
  // Where the window would show a message box, the line is recorded.
  common::SetProblemHandler([](const char* line) { Call(std::string("Problem ") + line); });
  common::ClearBackBuffer();
  return 0;
}

int EndLibrary() {
  Call("EndLibrary");
  // The window goes, but `closed` stays as it was: it tells a test whether a
  // close request (or the safety net) ended the run.
  state.windowOpen = false;
  state.record.ended = true;
  common::SetProblemHandler(nullptr);
  FreeImages();
  state.soundNames.clear();
  return 0;
}

int SetDrawTarget(DrawTarget target) {
  if (target != DrawTarget::kBackBuffer) return kError;
  Call("SetDrawTarget backbuffer");
  return 0;
}

int ClearDrawTarget() {
  const int number = ++state.record.clears;
  if (state.record.closed) return 0;  // shut-down runs through without frames
  if (!state.windowOpen || number == state.script.failClearAt) return kError;
  if (state.script.composePixels) common::ClearBackBuffer();
  return 0;
}

int PresentFrame() {
  const int number = ++state.record.presents;
  if (state.script.onFrame) {
    frameDraws.repeats = !frameDraws.changed && frameDraws.count == frameDraws.lastCount;
    state.script.onFrame(number, headless::PendingDraws());
    frameDraws.repeats = false;  // the pending frame is not known to repeat anything
    frameDraws.lastCount = frameDraws.count;
    frameDraws.count = 0;
    frameDraws.changed = false;
  }
  if (state.record.closed) return 0;
  if (!state.windowOpen || number == state.script.failPresentAt) return kError;
  if (state.script.composePixels && state.script.onPresent) {
    state.script.onPresent(number, common::BackBuffer());
  }
  if (number >= state.script.maxPresents) CloseWindow();
  return 0;
}

int HandleMessages() {
  const int number = ++state.record.messages;
  if (!state.windowOpen) return kError;
  if (number == state.script.closeAtMessage || (state.script.closeWhen && state.script.closeWhen(number))) {
    CloseWindow();
    return kError;
  }
  if (number >= state.script.inactiveFrom && number <= state.script.inactiveTo &&
      state.script.inactiveFrom > 0) {
    ++state.record.waits;  // the real window would block here until active again
  }
  if (number == state.script.failMessageAt) return kError;
  return 0;
}

int LoadImage(const char* path) {
  const std::string name = path != nullptr ? path : "";
  Call("LoadImage " + name);
  const int handle = common::LoadImageFile(path, state.script.assetCache);
  if (handle == kError) return kError;
  if (state.imageNames.size() <= static_cast<std::size_t>(handle)) {
    state.imageNames.resize(static_cast<std::size_t>(handle) + 1);
  }
  state.imageNames[static_cast<std::size_t>(handle)] = name;
  return handle;
}

int DrawImage(int x, int y, int handle, bool transparent) {
  // Only the handles LoadImage gave out draw: the error handle draws
  // nothing, so there is no draw to record either.
  if (handle < 0 || static_cast<std::size_t>(handle) >= state.imageNames.size()) return kError;
  RecordDraw(DrawCall::Kind::kImage, nullptr, x, y, 0, handle);
  if (state.script.composePixels) common::ComposeImage(x, y, handle, transparent);
  return 0;
}

int SetBlendMode(BlendMode mode, int level) {
  common::SetBlend(mode, level);
  state.blendLevel = common::EffectiveBlendLevel();
  return 0;
}

int MakeColor(int red, int green, int blue) {
  Call("MakeColor " + std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue));
  return common::PackColor(red, green, blue);
}

int DrawFormattedText(int x, int y, int color, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  common::FormatText(textBuffer, sizeof textBuffer, format, args);
  va_end(args);
  RecordDraw(DrawCall::Kind::kText, textBuffer, x, y, color, kError);
  if (state.script.composePixels) common::ComposeText(x, y, color, textBuffer);
  return 0;
}

int LoadSound(const char* path, int buffers) {
  const std::string name = path != nullptr ? path : "";
  Call("LoadSound " + name + " " + std::to_string(buffers));
  const std::string file = common::ResolveAssetPath(path, state.script.assetCache);
  if (file.empty() || buffers < 1 || !LooksLikeMp3(file)) return kError;
  state.soundNames.push_back(name);
  return static_cast<int>(state.soundNames.size() - 1);
}

int PlaySound(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= state.soundNames.size()) return kError;
  state.record.sounds.push_back({state.soundNames[static_cast<std::size_t>(handle)], state.record.presents});
  return 0;
}

int PlayMusic(const char* path, bool loop) {
  Call(std::string("PlayMusic ") + (path != nullptr ? path : "") + (loop ? " loop" : " once"));
  const std::string file = common::ResolveAssetPath(path, state.script.assetCache);
  return !file.empty() && LooksLikeMp3(file) ? 0 : kError;
}

int ReadMousePosition(int* x, int* y) {
  const InputStep& input = CurrentInput();
  if (x != nullptr) *x = input.mouseX;
  if (y != nullptr) *y = input.mouseY;
  return 0;
}

int ReadMouseButtons() { return CurrentInput().buttons; }

int ReadKey(int scanCode) {
  for (const auto& [code, value] : CurrentInput().keys) {
    if (code == scanCode) return value;
  }
  return 0;
}

}  // namespace gamelib
