// The table of glyphs that text.cpp draws from, and the font source that
// fills it: on the desktop SDL2_ttf over a system font (font.cpp); on the web
// an atlas that the desktop's source rendered at build time, so the two
// draw the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gamelib::common {

inline constexpr int kPixelSize = 16;
inline constexpr int kLineHeight = 16;

// The characters the game draws besides ASCII: the multiplication sign of
// the stock counts and the circled route numbers. A font must have them all.
inline constexpr char32_t kRequiredExtras[] = {U'\u00D7', U'\u2460', U'\u2461', U'\u2462', U'\u2463'};

// What a malformed UTF-8 sequence draws.
inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct Glyph {
  int offsetX = 0;  // of the mask, from the pen position and the line's top
  int offsetY = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
  std::size_t mask = 0;  // where its width * height coverage bytes lie in the table's pool
};

// Adds c's glyph: its metrics (mask ignored) and width * height coverage bytes.
const Glyph& AddGlyph(char32_t c, const Glyph& metrics, const std::uint8_t* coverage);
// c's glyph; one the table lacks is rendered by the font source and kept.
const Glyph& FindGlyph(char32_t c);
const std::uint8_t* GlyphCoverage(const Glyph& glyph);
// Sized so that drawing never grows the table.
void ReserveGlyphs(std::size_t glyphs, std::size_t coverageBytes);
void ClearGlyphs();

// The font source's: renders c with the open font and adds it to the table.
const Glyph& RenderGlyph(char32_t c);

}  // namespace gamelib::common
