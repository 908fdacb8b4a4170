// The cooked assets: what the web build has in place of PNG files and a font,
// written at build time by tools/cook from the desktop's own loaders.
//
// The file is compressed with gzip; what it holds is little-endian 32-bit
// words throughout; a text is its length in bytes, then
// its bytes padded with zeros to a whole word.
//   magic
//   image count, then per image: its path from the asset root ("Images/tile.png"),
//     width, height (both 0: the desktop could not load it), and unless missing:
//     width * height pixels (0xAARRGGBB, straight alpha), height + 1 row starts
//     into the spans, per span (start | length << 16) and opaque (0 or 1),
//     then 1 when any span blends, so the alpha is kept spread (see
//     common::ImageView), else 0
//   glyph count, then per glyph: character, offset x, offset y, width, height,
//     advance, width * height coverage bytes padded to a whole word
//   sound count, then per sound file its path from the asset root
#pragma once

#include <cstdint>

namespace gamelib::web::cooked {

inline constexpr std::uint32_t kMagic = 0x324B4D4C;  // "LMK2"

}  // namespace gamelib::web::cooked
