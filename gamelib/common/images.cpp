// PNG decoding into the table of images that handles index.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"

namespace gamelib::common {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<ImageSpan> spans;
  std::vector<std::uint32_t> rowSpans;
  std::vector<std::uint32_t> spread;
};

namespace {

// Larger than any picture a 640 x 480 game needs, small enough that a
// hostile header cannot make us allocate much: checked before allocating.
constexpr std::uint32_t kMaxSide = 8192;
constexpr std::uint64_t kMaxPixels = 4096ull * 4096ull;

using Image = DecodedImage;

// Shared, so that an AssetCache can keep a picture past FreeAllImages.
std::vector<std::shared_ptr<const Image>> images;

int AddImage(std::shared_ptr<const Image> image) {
  images.push_back(std::move(image));
  return static_cast<int>(images.size() - 1);
}

struct PngSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->offset) png_error(png, "truncated");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

// libpng would print to standard error; a bad file is an ordinary outcome.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// Everything that owns memory lives in `image`, outside the frame that
// setjmp returns to, so a longjmp out of libpng skips no destructor.
bool DecodeInto(const unsigned char* data, std::size_t size, Image& image,
                std::vector<png_bytep>& rowPointers) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kMaxSide, kMaxSide);
  // libpng only warns about a chunk over this limit, as about every problem
  // it calls benign, and then allocates it all the same (2 GB for a 90-byte
  // file that claims a huge sCAL): they must be errors for the limit to hold.
  png_set_benign_errors(png, 0);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_set_read_fn(png, &source, ReadFromMemory);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || static_cast<std::uint64_t>(width) * height > kMaxPixels) {
    png_error(png, "too large");
  }
  // Whatever the file holds becomes 8-bit straight-alpha BGRA in memory,
  // which on a little-endian machine reads as 0xAARRGGBB.
  png_set_expand(png);  // palette, grey below 8 bits, tRNS -> alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4) png_error(png, "layout");

  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  rowPointers.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    rowPointers[y] = reinterpret_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * width);
  }
  png_read_image(png, rowPointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// What the compositor does with each pixel of a row. Any pixel may be
// blended rather than skipped or copied (the formula leaves it or copies it
// exactly), so the plan is free to trade: a short gap or a short opaque run
// is blended through, and a blended stretch is widened to whole vector steps
// so that the blend loops never end in a byte-by-byte tail.
enum class Action : std::uint8_t { kSkip, kCopy, kBlend };

constexpr int kShortestGap = 4;
constexpr int kShortestCopy = 8;
constexpr int kBlendStep = 4;  // pixels: 16 bytes

Action ActionFor(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  return alpha == 0 ? Action::kSkip : alpha == 255 ? Action::kCopy : Action::kBlend;
}

// One pass over the row's runs; true when it turned any pixel to kBlend.
// Pixels only ever turn to kBlend, so repeating until false ends.
bool WidenBlends(std::vector<Action>& actions) {
  const int width = static_cast<int>(actions.size());
  for (int start = 0; start < width;) {
    int end = start + 1;
    while (end < width && actions[end] == actions[start]) ++end;
    const int length = end - start;
    int from = start, to = end;
    if (actions[start] == Action::kSkip) {
      if (length >= kShortestGap || start == 0 || end == width) from = to;  // keep it skipped
    } else if (actions[start] == Action::kCopy) {
      if (length >= kShortestCopy) from = to;
    } else {
      const int rounded = (length + kBlendStep - 1) / kBlendStep * kBlendStep;
      if (rounded == length || rounded > width) {
        from = to;
      } else {
        to = std::min(width, start + rounded);
        from = to - rounded;
      }
    }
    if (from < to) {
      std::fill(actions.begin() + from, actions.begin() + to, Action::kBlend);
      return true;
    }
    start = end;
  }
  return false;
}

void AddRowSpans(const std::uint32_t* row, int width, std::vector<ImageSpan>& spans) {
  std::vector<Action> actions(static_cast<std::size_t>(width));
  std::transform(row, row + width, actions.begin(), ActionFor);
  while (WidenBlends(actions)) {
  }
  for (int start = 0; start < width;) {
    int end = start + 1;
    while (end < width && actions[end] == actions[start]) ++end;
    if (actions[start] != Action::kSkip) {
      spans.push_back({static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end - start),
                       actions[start] == Action::kCopy});
    }
    start = end;
  }
}

}  // namespace

int DecodePngImage(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return kError;
  Image image;
  std::vector<png_bytep> rowPointers;
  try {
    if (!DecodeInto(data, size, image, rowPointers)) return kError;
  } catch (const std::bad_alloc&) {
    return kError;
  }
  image.rowSpans.reserve(static_cast<std::size_t>(image.height) + 1);
  for (int y = 0; y < image.height; ++y) {
    image.rowSpans.push_back(static_cast<std::uint32_t>(image.spans.size()));
    AddRowSpans(image.pixels.data() + static_cast<std::size_t>(y) * image.width, image.width, image.spans);
  }
  image.rowSpans.push_back(static_cast<std::uint32_t>(image.spans.size()));
  const bool blends =
      std::any_of(image.spans.begin(), image.spans.end(), [](const ImageSpan& s) { return !s.opaque; });
  if (blends) {
    image.spread.resize(image.pixels.size());
    std::transform(image.pixels.begin(), image.pixels.end(), image.spread.begin(),
                   [](std::uint32_t pixel) { return SpreadByte(pixel >> 24); });
  }
  return AddImage(std::make_shared<const Image>(std::move(image)));
}

namespace {

// Reads and decodes the file; kError for "", a file that cannot be read, or one that is not a PNG.
int ReadImageFile(const std::string& path) {
  if (path.empty()) return kError;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return kError;
  // Reads go straight into `chunk`; a stream buffer would only copy them.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > (64u << 20)) return kError;  // no picture of ours comes near
  }
  return DecodePngImage(bytes.data(), bytes.size());
}

}  // namespace

int LoadImageFile(const char* gamePath, AssetCache* cache) {
  if (cache != nullptr && gamePath != nullptr) {
    cache->KeepToRoot();
    const auto kept = cache->images.find(std::string_view(gamePath));
    if (kept != cache->images.end()) {
      NotePictureLookup(true);
      return AddImage(kept->second);
    }
  }
  const std::string path = ResolveAssetPath(gamePath, cache);
  NotePictureLookup(!path.empty());
  const int handle = ReadImageFile(path);
  if (cache != nullptr && gamePath != nullptr && handle != kError) {
    cache->images.emplace(gamePath, images[static_cast<std::size_t>(handle)]);
  }
  return handle;
}

bool GetImage(int handle, ImageView* view) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= images.size()) return false;
  const Image& image = *images[static_cast<std::size_t>(handle)];
  view->width = image.width;
  view->height = image.height;
  view->pixels = image.pixels.data();
  view->spans = image.spans.data();
  view->rowSpans = image.rowSpans.data();
  view->spread = image.spread.empty() ? nullptr : image.spread.data();
  return true;
}

// The table keeps its few bytes of storage for the next run's pictures.
void FreeAllImages() { images.clear(); }

namespace {

// Whether any picture was found since the last check: a game copied without
// its data finds none, and the player must hear of it.
int picturesAsked = 0;
int picturesFound = 0;

}  // namespace

void NotePictureLookup(bool found) {
  ++picturesAsked;
  if (found) ++picturesFound;
}

void ReportIfNoPictureFound() {
  const bool noneFound = picturesAsked > 0 && picturesFound == 0;
  picturesAsked = 0;
  picturesFound = 0;
  if (!noneFound) return;
  // Names every folder, so that whoever moved the game sees where its data
  // should have been.
  std::string line = "luminosk: no pictures found; looked in";
  const std::vector<std::string> folders = AssetFolders();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    line += i == 0 ? " " : (i + 1 == folders.size() ? " and " : ", ");
    line += folders[i];
  }
  ReportProblem(line.c_str());
}

}  // namespace gamelib::common
