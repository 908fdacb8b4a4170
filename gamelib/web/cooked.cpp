// The web backend's pictures and glyphs: read from the cooked assets
// (cooked.h) instead of being decoded from PNG files or rendered by a font
// engine. Images and glyphs go into the same tables the desktop fills, so the
// compositor and the text code are the desktop's.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"
#include "gamelib/common/glyphs.h"
#include "gamelib/web/cooked.h"
#include "gamelib/web/page.h"
#include "gamelib/web/web.h"

namespace gamelib {
namespace {

struct CookedImage {
  std::string key;  // PathKey of its path
  int width = 0;    // 0: the desktop could not load it
  int height = 0;
  const std::uint32_t* pixels = nullptr;
  const std::uint32_t* rowSpans = nullptr;
  std::vector<common::ImageSpan> spans;
  bool blends = false;  // some span needs blending: the image keeps its alpha spread
  // Made when the image is first drawn, not when the page starts: only a
  // few pictures are on the first screen.
  mutable std::vector<std::uint32_t> spread;
};

struct CookedGlyph {
  char32_t c = 0;
  common::Glyph metrics;
  const std::uint8_t* coverage = nullptr;
};

struct Cooked {
  bool read = false;
  bool valid = false;
  // The whole file; the tables point into it. Not a vector: it would fill
  // the two megabytes with zeros only for the page to write over them.
  std::unique_ptr<std::uint32_t[]> words;
  std::vector<CookedImage> images;
  std::vector<CookedGlyph> glyphs;
  std::vector<std::pair<std::string, std::string>> sounds;  // PathKey, path
};

Cooked table;
std::vector<const CookedImage*> handles;  // LoadImage's handles
bool fontOpen = false;

// Reads the file word by word; any read past its end marks it broken.
class Reader {
 public:
  explicit Reader(std::span<std::uint32_t> words) : words_(words) {}
  bool ok() const { return ok_; }
  std::uint32_t Word() {
    if (at_ >= words_.size()) {
      ok_ = false;
      return 0;
    }
    return words_[at_++];
  }
  std::uint32_t* Words(std::size_t count) {
    if (count > words_.size() - at_) {
      ok_ = false;
      return nullptr;
    }
    std::uint32_t* first = words_.data() + at_;
    at_ += count;
    return first;
  }
  const std::uint8_t* Bytes(std::size_t count) {
    return reinterpret_cast<const std::uint8_t*>(Words((count + 3) / 4));
  }
  std::string Text() {
    const std::uint32_t length = Word();
    const std::uint8_t* bytes = Bytes(length);
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), length);
  }

 private:
  std::span<std::uint32_t> words_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void ReadImage(Reader& in, CookedImage& image) {
  image.key = web::PathKey(in.Text());
  image.width = static_cast<int>(in.Word());
  image.height = static_cast<int>(in.Word());
  if (image.width <= 0 || image.height <= 0 || image.width > 8192 || image.height > 8192) {
    image.width = image.height = 0;
    return;
  }
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  std::uint32_t* const colours = in.Words(pixels);
  image.pixels = colours;
  image.rowSpans = in.Words(static_cast<std::size_t>(image.height) + 1);
  if (!in.ok()) return;
  // The page composes in the canvas's byte order (web::CanvasOrder).
  std::transform(colours, colours + pixels, colours, web::CanvasOrder);
  const std::uint32_t spanCount = image.rowSpans[image.height];
  image.spans.reserve(spanCount);
  for (std::uint32_t i = 0; i < spanCount && in.ok(); ++i) {
    const std::uint32_t place = in.Word();
    const bool opaque = in.Word() != 0;
    image.spans.push_back({static_cast<std::uint16_t>(place & 0xFFFF), static_cast<std::uint16_t>(place >> 16),
                           opaque});
  }
  image.blends = in.Word() != 0 && in.ok();
}

bool ReadCooked() {
  if (table.read) return table.valid;
  table.read = true;
  const int size = luminosk_page_cooked_size();
  if (size <= 0 || size % 4 != 0) return false;
  const std::size_t count = static_cast<std::size_t>(size) / 4;
  table.words.reset(new std::uint32_t[count]);
  luminosk_page_cooked_read(table.words.get());
  Reader in({table.words.get(), count});
  if (in.Word() != web::cooked::kMagic) return false;
  table.images.resize(std::min<std::uint32_t>(in.Word(), 4096));
  for (CookedImage& image : table.images) ReadImage(in, image);
  table.glyphs.resize(std::min<std::uint32_t>(in.Word(), 65536));
  for (CookedGlyph& glyph : table.glyphs) {
    glyph.c = in.Word();
    glyph.metrics.offsetX = static_cast<int>(in.Word());
    glyph.metrics.offsetY = static_cast<int>(in.Word());
    glyph.metrics.width = std::clamp(static_cast<int>(in.Word()), 0, 256);
    glyph.metrics.height = std::clamp(static_cast<int>(in.Word()), 0, 256);
    glyph.metrics.advance = static_cast<int>(in.Word());
    glyph.coverage = in.Bytes(static_cast<std::size_t>(glyph.metrics.width) * glyph.metrics.height);
  }
  table.sounds.resize(std::min<std::uint32_t>(in.Word(), 4096));
  for (auto& [key, path] : table.sounds) {
    path = in.Text();
    key = web::PathKey(path);
  }
  table.valid = in.ok();
  if (!table.valid) {
    table.images.clear();
    table.glyphs.clear();
    table.sounds.clear();
  }
  return table.valid;
}

}  // namespace

namespace web {

std::string PathKey(std::string_view path) {
  // As the desktop forgives them: backslashes for slashes, any case; a path
  // that would leave the asset folder finds nothing.
  if (path.empty() || path.front() == '/' || path.front() == '\\') return {};
  if (path.size() >= 2 && path[1] == ':') return {};
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") {
      if (!key.empty()) key += '/';
      for (const char c : part) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    start = end + 1;
  }
  return key;
}

bool OpenCooked() { return ReadCooked(); }

int LoadCookedImage(const char* gamePath) {
  if (gamePath == nullptr || !ReadCooked()) return kError;
  const std::string key = PathKey(gamePath);
  for (const CookedImage& image : table.images) {
    if (!key.empty() && image.key == key && image.width > 0) {
      handles.push_back(&image);
      return static_cast<int>(handles.size() - 1);
    }
  }
  return kError;
}

const std::string* FindSoundFile(const char* gamePath) {
  if (gamePath == nullptr || !ReadCooked()) return nullptr;
  const std::string key = PathKey(gamePath);
  for (const auto& [soundKey, path] : table.sounds) {
    if (!key.empty() && soundKey == key) return &path;
  }
  return nullptr;
}

}  // namespace web

namespace common {

bool GetImage(int handle, ImageView* view) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles.size()) return false;
  const CookedImage& image = *handles[static_cast<std::size_t>(handle)];
  view->width = image.width;
  view->height = image.height;
  view->pixels = image.pixels;
  view->spans = image.spans.data();
  view->rowSpans = image.rowSpans;
  if (image.blends && image.spread.empty()) {
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    image.spread.resize(pixels);
    std::transform(image.pixels, image.pixels + pixels, image.spread.begin(),
                   [](std::uint32_t pixel) { return common::SpreadByte(pixel >> 24); });
  }
  view->spread = image.blends ? image.spread.data() : nullptr;
  return true;
}

void FreeAllImages() { handles.clear(); }

// The atlas holds every character the game can draw, rendered by the
// desktop's font; one outside it draws nothing.
const Glyph& RenderGlyph(char32_t c) { return AddGlyph(c, Glyph{}, nullptr); }

int OpenFont() {
  if (fontOpen) return 0;
  if (!ReadCooked() || table.glyphs.empty()) return kError;
  std::size_t coverageBytes = 0;
  for (const CookedGlyph& glyph : table.glyphs) {
    coverageBytes += static_cast<std::size_t>(glyph.metrics.width) * glyph.metrics.height;
  }
  ReserveGlyphs(table.glyphs.size() + 64, coverageBytes + 4096);
  for (const CookedGlyph& glyph : table.glyphs) AddGlyph(glyph.c, glyph.metrics, glyph.coverage);
  fontOpen = true;
  return 0;
}

void CloseFont() {
  ClearGlyphs();
  fontOpen = false;
}

bool FontProvides(char32_t c) {
  if (OpenFont() != 0) return false;
  return std::any_of(table.glyphs.begin(), table.glyphs.end(),
                     [c](const CookedGlyph& glyph) { return glyph.c == c; });
}

}  // namespace common
}  // namespace gamelib
