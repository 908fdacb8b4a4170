// The web backend: gamelib.h in a browser page. Pictures and text are
// composed by gamelib::common into the back buffer, as on the desktop; the
// page's script (luminosk.js) puts frames on the canvas, paces them, reads
// the input, plays the sounds and keeps the save. PresentFrame and
// HandleMessages suspend the game while the page waits (Asyncify), so the
// game's screen loops stay as they are.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"
#include "gamelib/web/page.h"
#include "gamelib/web/web.h"

namespace gamelib {
namespace {

constexpr int kIconResource = 102;  // the favicon, on the web

struct Page {
  bool started = false;
  web::FrameInput input;
  bool shownValid = false;  // the canvas holds the back buffer
};

Page page;

// A frame's drawing is kept until its present, and composed only when it
// differs from the frame composed last. A still screen draws the same every
// frame, starting with a clear; the back buffer already holds what that
// gives, and composing it again and comparing it with the canvas would be
// most of the page's work at rest. What is composed is the same
// operations in the same order, so the pixels are the desktop's.
struct DrawOp {
  enum class Kind : std::uint8_t { kClear, kImage, kText };
  Kind kind = Kind::kClear;
  bool transparent = false;
  int x = 0;
  int y = 0;
  int handleOrColor = 0;
  int level = 255;  // the blend level in force when it was drawn
  std::uint32_t textAt = 0;  // in Frame::text, zero-terminated
  int width = 0;  // an image's size
  int height = 0;
  bool operator==(const DrawOp&) const = default;
};

struct Frame {
  std::vector<DrawOp> ops;
  std::vector<char> text;
  bool operator==(const Frame&) const = default;
  void Clear() {
    ops.clear();
    text.clear();
  }
  // Room for far more than any screen draws, so a steady frame allocates nothing.
  void Reserve() {
    ops.reserve(1024);
    text.reserve(16384);
  }
};

Frame drawing;  // since the last present
Frame drawn;    // the frame the back buffer holds
BlendMode blendMode = BlendMode::kNone;  // as the game set them
int blendLevel = 255;

// A part of the screen: [x0, x1) x [y0, y1).
struct Area {
  int x0 = 0, y0 = 0, x1 = kScreenWidth, y1 = kScreenHeight;
  bool Meets(const Area& other) const {
    return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
  }
  void Join(const Area& other) {
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
  }
  long long Size() const { return static_cast<long long>(x1 - x0) * (y1 - y0); }
};

Area ImageArea(const DrawOp& op) {
  // 64-bit sums, as the compositor's clip: a far-off image stays off the screen.
  const auto clamp = [](long long v, int most) { return static_cast<int>(std::clamp<long long>(v, 0, most)); };
  return {clamp(op.x, kScreenWidth), clamp(op.y, kScreenHeight), clamp(static_cast<long long>(op.x) + op.width, kScreenWidth),
          clamp(static_cast<long long>(op.y) + op.height, kScreenHeight)};
}

void Compose(const Frame& frame, const Area& area) {
  const bool whole = area.Size() == static_cast<long long>(kScreenWidth) * kScreenHeight;
  common::SetDrawArea(area.x0, area.y0, area.x1, area.y1);
  for (const DrawOp& op : frame.ops) {
    if (!whole && op.kind == DrawOp::Kind::kImage && !ImageArea(op).Meets(area)) continue;
    common::SetBlend(BlendMode::kAlpha, op.level);
    switch (op.kind) {
      case DrawOp::Kind::kClear:
        common::ClearBackBuffer();
        break;
      case DrawOp::Kind::kImage:
        common::ComposeImage(op.x, op.y, op.handleOrColor, op.transparent);
        break;
      case DrawOp::Kind::kText:
        common::ComposeText(op.x, op.y,
                            static_cast<int>(web::CanvasOrder(static_cast<std::uint32_t>(op.handleOrColor))),
                            frame.text.data() + op.textAt);
        break;
    }
  }
  common::SetBlend(blendMode, blendLevel);
  common::SetDrawArea(0, 0, kScreenWidth, kScreenHeight);
}

// A ball moving over a still board changes a few small parts of the screen.
// When the frame differs from the last only in where images are drawn, the
// parts they covered and cover now are found here, and only they are
// composed again (every draw, clipped to them): each pixel there is made by
// the same operations in the same order as composing the frame whole, and
// every other pixel is the last frame's. False when the frame must be
// composed whole: it differs otherwise, or does not begin with a clear
// (its pixels would depend on the last frame's), or changes much of it.
constexpr std::size_t kMostAreas = 16;

bool ChangedAreas(const Frame& now, const Frame& last, std::vector<Area>& areas) {
  areas.clear();
  if (now.ops.size() != last.ops.size() || now.ops.empty() || now.ops.front().kind != DrawOp::Kind::kClear ||
      last.ops.front().kind != DrawOp::Kind::kClear) {
    return false;
  }
  for (std::size_t i = 0; i < now.ops.size(); ++i) {
    const DrawOp& a = now.ops[i];
    const DrawOp& b = last.ops[i];
    if (a.kind == DrawOp::Kind::kText) {
      if (a == b && std::strcmp(now.text.data() + a.textAt, last.text.data() + b.textAt) == 0) continue;
      return false;
    }
    if (a == b) continue;
    if (a.kind != DrawOp::Kind::kImage || b.kind != DrawOp::Kind::kImage) return false;
    for (Area part : {ImageArea(a), ImageArea(b)}) {
      if (part.Size() == 0) continue;
      // Joined with every part it meets, until it meets none.
      for (std::size_t j = 0; j < areas.size();) {
        if (areas[j].Meets(part)) {
          part.Join(areas[j]);
          areas[j] = areas.back();
          areas.pop_back();
          j = 0;
        } else {
          ++j;
        }
      }
      areas.push_back(part);
      if (areas.size() > kMostAreas) return false;
    }
  }
  long long size = 0;
  for (const Area& part : areas) size += part.Size();
  return size <= static_cast<long long>(kScreenWidth) * kScreenHeight / 4;
}

std::vector<Area> changedAreas;

// Whether the frame drawn since the last present changes the canvas. Kept
// out of PresentFrame, whose code Asyncify instruments to suspend. A frame
// drawn differently from the last is put on the canvas whole; the still
// screens draw the same every frame and put nothing.
__attribute__((noinline)) bool PrepareFrame() {
  bool changed = false;
  if (drawing.ops.empty()) {
    changed = !page.shownValid;  // nothing drawn: the back buffer is as it was
  } else if (drawing.ops.front().kind == DrawOp::Kind::kClear && page.shownValid && drawing == drawn) {
    changed = false;
  } else {
    if (page.shownValid && ChangedAreas(drawing, drawn, changedAreas)) {
      for (const Area& part : changedAreas) Compose(drawing, part);
    } else {
      Compose(drawing, Area{});
    }
    changed = true;
    std::swap(drawing, drawn);
  }
  drawing.Clear();
  if (changed) common::BackBuffer();  // a clear still pending is made
  page.shownValid = true;
  return changed;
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
  drawing.Clear();
  drawn.Clear();
  drawing.Reserve();
  drawn.Reserve();
  changedAreas.reserve(kMostAreas + 1);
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

int SetDrawTarget(DrawTarget target) { return target == DrawTarget::kBackBuffer ? 0 : kError; }

int ClearDrawTarget() {
  drawing.ops.push_back({});
  return 0;
}

int PresentFrame() {
  if (!page.started) return kError;
  const bool changed = PrepareFrame();
  return luminosk_page_present(common::BackBuffer(), changed ? 1 : 0) == 0 ? 0 : kError;
}

int HandleMessages() {
  if (!page.started) return kError;
  return luminosk_page_messages(&page.input) == 0 ? 0 : kError;
}

int LoadImage(const char* path) { return web::LoadCookedImage(path); }

int DrawImage(int x, int y, int handle, bool transparent) {
  common::ImageView image;
  if (!common::GetImage(handle, &image)) return kError;
  drawing.ops.push_back({DrawOp::Kind::kImage, transparent, x, y, handle, common::EffectiveBlendLevel(), 0,
                         image.width, image.height});
  return 0;
}

int SetBlendMode(BlendMode mode, int level) {
  blendMode = mode;
  blendLevel = level;
  common::SetBlend(mode, level);
  return 0;
}

int MakeColor(int red, int green, int blue) { return common::PackColor(red, green, blue); }

int DrawFormattedText(int x, int y, int color, const char* format, ...) {
  if (format == nullptr) return kError;
  char text[common::kFormattedTextSize];
  std::va_list args;
  va_start(args, format);
  const int length = common::FormatText(text, sizeof text, format, args);
  va_end(args);
  const auto at = static_cast<std::uint32_t>(drawing.text.size());
  drawing.text.insert(drawing.text.end(), text, text + length + 1);
  drawing.ops.push_back({DrawOp::Kind::kText, false, x, y, color, common::EffectiveBlendLevel(), at});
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
