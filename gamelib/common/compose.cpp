// The back buffer and the compositor that draws images into it.
#include <algorithm>
#include <cstring>

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"

namespace gamelib::common {
namespace {

alignas(64) std::uint32_t backBuffer[kScreenWidth * kScreenHeight];
BlendMode blendMode = BlendMode::kNone;
int blendLevel = 255;

// The two loops below are what a frame spends its time in; they are written
// so the compiler vectorises them (no branch per pixel, no aliasing): the
// formula itself gives a = 255 an exact copy and a = 0 the old pixel.
template <bool kUseAlpha>
void BlendImageRowT(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src, int n,
                    std::uint32_t level) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t s = src[i];
    const std::uint32_t d = dst[i];
    const std::uint32_t a = EffectiveAlpha(kUseAlpha ? s >> 24 : 255u, level);
    const std::uint32_t r = BlendChannel((s >> 16) & 0xFF, (d >> 16) & 0xFF, a);
    const std::uint32_t g = BlendChannel((s >> 8) & 0xFF, (d >> 8) & 0xFF, a);
    const std::uint32_t b = BlendChannel(s & 0xFF, d & 0xFF, a);
    dst[i] = kOpaqueBits | (r << 16) | (g << 8) | b;
  }
}

}  // namespace

void BlendImageRow(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t level,
                   bool useAlpha) {
  if (useAlpha) {
    BlendImageRowT<true>(dst, src, n, level);
  } else {
    BlendImageRowT<false>(dst, src, n, level);
  }
}

void BlendMaskRow(std::uint32_t* __restrict dst, const std::uint8_t* __restrict coverage, int n,
                  std::uint32_t color, std::uint32_t level) {
  const std::uint32_t sr = (color >> 16) & 0xFF;
  const std::uint32_t sg = (color >> 8) & 0xFF;
  const std::uint32_t sb = color & 0xFF;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t d = dst[i];
    const std::uint32_t a = EffectiveAlpha(coverage[i], level);
    const std::uint32_t r = BlendChannel(sr, (d >> 16) & 0xFF, a);
    const std::uint32_t g = BlendChannel(sg, (d >> 8) & 0xFF, a);
    const std::uint32_t b = BlendChannel(sb, d & 0xFF, a);
    dst[i] = kOpaqueBits | (r << 16) | (g << 8) | b;
  }
}

std::uint32_t* BackBuffer() { return backBuffer; }

void ClearBackBuffer() { std::fill(std::begin(backBuffer), std::end(backBuffer), kOpaqueBits); }

void SetBlend(BlendMode mode, int level) {
  blendMode = mode;
  blendLevel = std::clamp(level, 0, 255);
}

int EffectiveBlendLevel() { return blendMode == BlendMode::kNone ? 255 : blendLevel; }

bool ClipToScreen(int x, int y, int width, int height, ClipRect* clip) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  // 64-bit sums: a far-off position must not wrap back onto the screen.
  const long long x1 = std::min<long long>(static_cast<long long>(x) + width, kScreenWidth);
  const long long y1 = std::min<long long>(static_cast<long long>(y) + height, kScreenHeight);
  if (x0 >= x1 || y0 >= y1) return false;
  clip->dstX = x0;
  clip->dstY = y0;
  clip->srcX = x0 - x;
  clip->srcY = y0 - y;
  clip->width = static_cast<int>(x1 - x0);
  clip->height = static_cast<int>(y1 - y0);
  return true;
}

void ComposeImage(int x, int y, int handle, bool transparent) {
  ImageView image;
  if (!GetImage(handle, &image)) return;  // the error handle draws nothing
  ClipRect clip;
  if (!ClipToScreen(x, y, image.width, image.height, &clip)) return;
  const std::uint32_t level = static_cast<std::uint32_t>(EffectiveBlendLevel());
  if (level == 0) return;
  for (int row = 0; row < clip.height; ++row) {
    const int srcRow = clip.srcY + row;
    const std::uint32_t* src = image.pixels + static_cast<std::size_t>(srcRow) * image.width + clip.srcX;
    std::uint32_t* dst = backBuffer + static_cast<std::size_t>(clip.dstY + row) * kScreenWidth + clip.dstX;
    const RowKind kind = transparent ? image.rows[srcRow] : RowKind::kOpaque;
    if (kind == RowKind::kClear) continue;
    if (kind == RowKind::kOpaque && level == 255) {
      std::memcpy(dst, src, static_cast<std::size_t>(clip.width) * sizeof *dst);
      if (image.rows[srcRow] != RowKind::kOpaque) {
        // Drawn without its alpha channel: the alpha bytes copied along are
        // not the back buffer's 0xFF.
        for (int i = 0; i < clip.width; ++i) dst[i] |= kOpaqueBits;
      }
    } else {
      BlendImageRow(dst, src, clip.width, level, transparent);
    }
  }
}

int PackColor(int red, int green, int blue) {
  const auto channel = [](int v) { return static_cast<int>(std::clamp(v, 0, 255)); };
  return (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

}  // namespace gamelib::common
