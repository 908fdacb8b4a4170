// The compositor's arithmetic, shared by images and text. Everything is
// integer and exact: the results equal the blend formula rounded to nearest.
#pragma once

#include <cstdint>

namespace gamelib::common {

// round(x / 255) for 0 <= x <= 255 * 255. The quotient of an integer by 255
// never ends in exactly .5 (255 is odd), so rounding has no ties to break.
constexpr std::uint32_t Div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// The alpha a pixel of coverage `alpha` takes at blend level `level`.
constexpr std::uint32_t EffectiveAlpha(std::uint32_t alpha, std::uint32_t level) {
  return Div255(alpha * level);
}

// One channel mixed at effective alpha a.
constexpr std::uint32_t BlendChannel(std::uint32_t src, std::uint32_t dst, std::uint32_t a) {
  return Div255(src * a + dst * (255 - a));
}

// A byte copied into the three colour bytes of a pixel, 0 in the top one:
// the alpha of every channel, leaving the back buffer's top byte as it is.
constexpr std::uint32_t SpreadByte(std::uint32_t a) { return a | (a << 8) | (a << 16); }

// Every pixel the compositor writes carries 0xFF in its unused top byte, as
// opaque image rows copied whole do; so the back buffer compares equal
// whichever path drew it.
inline constexpr std::uint32_t kOpaqueBits = 0xFF000000u;

// Blends n straight-alpha source pixels (0xAARRGGBB) over dst at `level`.
// useAlpha == false treats every source pixel as opaque.
void BlendImageRow(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t level, bool useAlpha);
// The same with the alpha given spread over the colour bytes (SpreadByte of
// each source pixel's alpha), as images keep it from decoding.
void BlendSpreadRow(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* spread, int n,
                    std::uint32_t level);
// Blends one colour (0x00RRGGBB) over dst through n coverage values.
void BlendMaskRow(std::uint32_t* dst, const std::uint8_t* coverage, int n, std::uint32_t color,
                  std::uint32_t level);

}  // namespace gamelib::common
