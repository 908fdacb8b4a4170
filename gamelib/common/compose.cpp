// The back buffer and the compositor that draws images into it.
#include <algorithm>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"

namespace gamelib::common {
namespace {

alignas(64) std::uint32_t backBuffer[kScreenWidth * kScreenHeight];
BlendMode blendMode = BlendMode::kNone;
int blendLevel = 255;
bool clearPending = false;  // a clear noted but not yet made
struct {
  int x0 = 0, y0 = 0, x1 = kScreenWidth, y1 = kScreenHeight;
} area;  // SetDrawArea's

// The blend runs in three byte-wise loops, which the compiler vectorises
// with 16-bit lanes (every intermediate of the formula fits in 16 bits):
// no branch per pixel, no aliasing, and the formula itself gives a = 255 an
// exact copy and a = 0 the old pixel. Rows are blended in chunks, so the
// scratch stays small and on the stack.
// The helpers are inlined into each of the clones below, so each is
// vectorised for the clone's instruction set.
constexpr int kChunk = 256;

// dst = round((src * a + dst * (255 - a)) / 255), byte by byte.
[[gnu::always_inline]] inline void MixBytes(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                                            const std::uint8_t* __restrict alpha, int count) {
  for (int j = 0; j < count; ++j) {
    const std::uint16_t a = alpha[j];
    const std::uint16_t t = static_cast<std::uint16_t>(src[j] * a + dst[j] * (255 - a) + 128);
    dst[j] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
  }
}

// out = round(alpha * level / 255), byte by byte.
[[gnu::always_inline]] inline void ScaleBytes(std::uint8_t* __restrict out,
                                              const std::uint8_t* __restrict alpha, int count,
                                              std::uint16_t level) {
  for (int j = 0; j < count; ++j) {
    const std::uint16_t t = static_cast<std::uint16_t>(alpha[j] * level + 128);
    out[j] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
  }
}

[[gnu::always_inline]] inline void SpreadCoverage(std::uint32_t* __restrict out,
                                                  const std::uint8_t* __restrict coverage, int n) {
  for (int i = 0; i < n; ++i) out[i] = SpreadByte(coverage[i]);
}

[[gnu::always_inline]] inline void SpreadAlphaBytes(std::uint32_t* __restrict out,
                                                    const std::uint32_t* __restrict src, int n) {
  for (int i = 0; i < n; ++i) out[i] = SpreadByte(src[i] >> 24);
}

// Mixes n pixels through their spread alpha at `level`; `scratch` holds
// kChunk pixels for the scaled alpha.
[[gnu::always_inline]] inline void MixPixels(std::uint32_t* dst, const std::uint32_t* src,
                                             const std::uint32_t* spread, int n, std::uint32_t level,
                                             std::uint32_t* scratch) {
  auto* dstBytes = reinterpret_cast<std::uint8_t*>(dst);
  const auto* srcBytes = reinterpret_cast<const std::uint8_t*>(src);
  const auto* alphaBytes = reinterpret_cast<const std::uint8_t*>(spread);
  if (level == 255) {
    MixBytes(dstBytes, srcBytes, alphaBytes, n * 4);
    return;
  }
  auto* scaled = reinterpret_cast<std::uint8_t*>(scratch);
  for (int done = 0; done < n * 4; done += kChunk * 4) {
    const int count = std::min(kChunk * 4, n * 4 - done);
    ScaleBytes(scaled, alphaBytes + done, count, static_cast<std::uint16_t>(level));
    MixBytes(dstBytes + done, srcBytes + done, scaled, count);
  }
}

// Short runs cost more in the vector loops' set-up than in their pixels:
// pixel by pixel they skip what a = 0 leaves and copy what a = 255 covers.
// An image's blended spans come in whole vector steps (images.cpp), so only
// a cut at the screen's edge is short; a glyph's row usually is.
constexpr int kShortImageRun = 4;
constexpr int kShortMaskRun = 16;

[[gnu::always_inline]] inline void BlendPixel(std::uint32_t& dst, std::uint32_t src, std::uint32_t a) {
  if (a == 0) return;
  if (a == 255) {
    dst = kOpaqueBits | src;
    return;
  }
  // Red and blue side by side in one word: each 16-bit half holds its own
  // src * a + dst * (255 - a) + 128 (at most 65153), so neither carries into
  // the other, and Div255 runs on both halves at once.
  constexpr std::uint32_t kHalves = 0x00FF00FF;
  const std::uint32_t d = dst;
  std::uint32_t redBlue = (src & kHalves) * a + (d & kHalves) * (255 - a) + 0x00800080;
  redBlue = ((redBlue + ((redBlue >> 8) & kHalves)) >> 8) & kHalves;
  std::uint32_t green = ((src >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * (255 - a) + 128;
  green = (green + (green >> 8)) >> 8;
  dst = kOpaqueBits | redBlue | (green << 8);
}

// Copies n pixels of an image row into the back buffer, with `bits` set in
// each (0, or kOpaqueBits for a row drawn without its alpha).
[[gnu::always_inline]] inline void CopyPixels(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src,
                                              int n, std::uint32_t bits) {
#if defined(__wasm_simd128__)
  // In WebAssembly a bulk copy leaves the module for the engine's own
  // routine, which costs more than a short row: a board redraws hundreds of
  // 28-pixel tiles a frame. Rows go through vector registers instead, with
  // the bits set on the way.
  const v128_t set = wasm_i32x4_splat(static_cast<std::int32_t>(bits));
  int i = 0;
  for (; i + 4 <= n; i += 4) wasm_v128_store(dst + i, wasm_v128_or(wasm_v128_load(src + i), set));
  switch (n - i) {  // not a loop, which the compiler would make a bulk copy again
    case 3: dst[i + 2] = src[i + 2] | bits; [[fallthrough]];
    case 2: dst[i + 1] = src[i + 1] | bits; [[fallthrough]];
    case 1: dst[i] = src[i] | bits; break;
    default: break;
  }
#else
  std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof *dst);
  if (bits != 0) {
    for (int i = 0; i < n; ++i) dst[i] |= bits;
  }
#endif
}

}  // namespace

// Built twice, and picked at load time: AVX2 doubles the lanes where the
// processor has it; SSE2 is every x86-64's baseline.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define LUMINOSK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef LUMINOSK_VECTOR_CLONES
#define LUMINOSK_VECTOR_CLONES
#endif

LUMINOSK_VECTOR_CLONES
void BlendSpreadRow(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src,
                    const std::uint32_t* __restrict spread, int n, std::uint32_t level) {
  if (n < kShortImageRun) {
    for (int i = 0; i < n; ++i) BlendPixel(dst[i], src[i], EffectiveAlpha(spread[i] & 0xFF, level));
    return;
  }
  alignas(16) std::uint32_t scratch[kChunk];
  MixPixels(dst, src, spread, n, level, scratch);
}

LUMINOSK_VECTOR_CLONES
void BlendImageRow(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src, int n,
                   std::uint32_t level, bool useAlpha) {
  if (n < kShortImageRun) {
    for (int i = 0; i < n; ++i)
      BlendPixel(dst[i], src[i], EffectiveAlpha(useAlpha ? src[i] >> 24 : 255, level));
    return;
  }
  alignas(16) std::uint32_t spread[kChunk];
  alignas(16) std::uint32_t scratch[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int count = std::min(kChunk, n - done);
    if (useAlpha) {
      SpreadAlphaBytes(spread, src + done, count);
    } else {
      std::fill_n(spread, count, SpreadByte(255));
    }
    MixPixels(dst + done, src + done, spread, count, level, scratch);
  }
}

LUMINOSK_VECTOR_CLONES
void BlendMaskRow(std::uint32_t* __restrict dst, const std::uint8_t* __restrict coverage, int n,
                  std::uint32_t color, std::uint32_t level) {
  if (n < kShortMaskRun) {
    for (int i = 0; i < n; ++i) BlendPixel(dst[i], color, EffectiveAlpha(coverage[i], level));
    return;
  }
  alignas(16) std::uint32_t spread[kChunk];
  alignas(16) std::uint32_t source[kChunk];
  alignas(16) std::uint32_t scratch[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int count = std::min(kChunk, n - done);
    SpreadCoverage(spread, coverage + done, count);
    std::fill_n(source, count, color);
    MixPixels(dst + done, source, spread, count, level, scratch);
  }
}

// A clear is only noted here and made when something looks at the back
// buffer: every frame of the game clears and then draws its opaque
// background over the whole screen, and filling first would be wasted.
void ClearBackBuffer() {
  if (area.x0 == 0 && area.y0 == 0 && area.x1 == kScreenWidth && area.y1 == kScreenHeight) {
    clearPending = true;
    return;
  }
  std::uint32_t* const screen = BackBuffer();
  for (int y = area.y0; y < area.y1; ++y) {
    std::fill(screen + y * kScreenWidth + area.x0, screen + y * kScreenWidth + area.x1, kOpaqueBits);
  }
}

void SetDrawArea(int x0, int y0, int x1, int y1) {
  area.x0 = std::clamp(x0, 0, kScreenWidth);
  area.y0 = std::clamp(y0, 0, kScreenHeight);
  area.x1 = std::clamp(x1, area.x0, kScreenWidth);
  area.y1 = std::clamp(y1, area.y0, kScreenHeight);
}

std::uint32_t* BackBuffer() {
  if (clearPending) {
    std::fill(std::begin(backBuffer), std::end(backBuffer), kOpaqueBits);
    clearPending = false;
  }
  return backBuffer;
}

void SetBlend(BlendMode mode, int level) {
  blendMode = mode;
  blendLevel = std::clamp(level, 0, 255);
}

int EffectiveBlendLevel() { return blendMode == BlendMode::kNone ? 255 : blendLevel; }

bool ClipToScreen(int x, int y, int width, int height, ClipRect* clip) {
  const int x0 = std::max(x, area.x0);
  const int y0 = std::max(y, area.y0);
  // 64-bit sums: a far-off position must not wrap back onto the screen.
  const long long x1 = std::min<long long>(static_cast<long long>(x) + width, area.x1);
  const long long y1 = std::min<long long>(static_cast<long long>(y) + height, area.y1);
  if (x0 >= x1 || y0 >= y1) return false;
  clip->dstX = x0;
  clip->dstY = y0;
  clip->srcX = x0 - x;
  clip->srcY = y0 - y;
  clip->width = static_cast<int>(x1 - x0);
  clip->height = static_cast<int>(y1 - y0);
  return true;
}

namespace {

// True when drawing the clipped image replaces every pixel of the screen:
// it spans the whole screen, at full level, opaque on every row.
bool CoversScreen(const ImageView& image, const ClipRect& clip, std::uint32_t level, bool transparent) {
  if (clip.width != kScreenWidth || clip.height != kScreenHeight || level != 255) return false;
  if (!transparent) return true;
  for (int row = 0; row < clip.height; ++row) {
    const int srcRow = clip.srcY + row;
    const ImageSpan* const first = image.spans + image.rowSpans[srcRow];
    const ImageSpan* const last = image.spans + image.rowSpans[srcRow + 1];
    const bool covered = std::any_of(first, last, [&clip](const ImageSpan& span) {
      return span.opaque && span.start <= clip.srcX && span.start + span.length >= clip.srcX + clip.width;
    });
    if (!covered) return false;
  }
  return true;
}

}  // namespace

void ComposeImage(int x, int y, int handle, bool transparent) {
  ImageView image;
  if (!GetImage(handle, &image)) return;  // the error handle draws nothing
  ClipRect clip;
  if (!ClipToScreen(x, y, image.width, image.height, &clip)) return;
  const std::uint32_t level = static_cast<std::uint32_t>(EffectiveBlendLevel());
  if (level == 0) return;
  if (clearPending && CoversScreen(image, clip, level, transparent)) clearPending = false;
  std::uint32_t* const screen = BackBuffer();
  for (int row = 0; row < clip.height; ++row) {
    const int srcRow = clip.srcY + row;
    const std::uint32_t* src = image.pixels + static_cast<std::size_t>(srcRow) * image.width + clip.srcX;
    std::uint32_t* dst = screen + static_cast<std::size_t>(clip.dstY + row) * kScreenWidth + clip.dstX;
    if (!transparent) {
      // Drawn without its alpha channel: the alpha bytes that a copy takes
      // along are set back to the back buffer's 0xFF.
      if (level == 255) {
        CopyPixels(dst, src, clip.width, kOpaqueBits);
      } else {
        BlendImageRow(dst, src, clip.width, level, false);
      }
      continue;
    }
    // Only the spans of the row that hold any alpha are drawn, cut to the
    // clipped part (from..to in the picture's own x).
    const ImageSpan* span = image.spans + image.rowSpans[srcRow];
    const ImageSpan* const rowEnd = image.spans + image.rowSpans[srcRow + 1];
    // Only images with spans to blend keep their alpha spread out.
    const std::uint32_t* spread =
        image.spread != nullptr ? image.spread + static_cast<std::size_t>(srcRow) * image.width + clip.srcX
                                : nullptr;
    for (; span != rowEnd; ++span) {
      const int from = std::max<int>(span->start, clip.srcX);
      const int to = std::min<int>(span->start + span->length, clip.srcX + clip.width);
      if (from >= to) continue;
      const int offset = from - clip.srcX;
      if (span->opaque && level == 255) {
        CopyPixels(dst + offset, src + offset, to - from, 0);
      } else if (span->opaque) {
        BlendImageRow(dst + offset, src + offset, to - from, level, false);
      } else {
        BlendSpreadRow(dst + offset, src + offset, spread + offset, to - from, level);
      }
    }
  }
}

int PackColor(int red, int green, int blue) {
  const auto channel = [](int v) { return static_cast<int>(std::clamp(v, 0, 255)); };
  return (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

}  // namespace gamelib::common
