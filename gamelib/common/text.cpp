// Text: printf-style expansion, and 16-pixel glyphs kept as coverage masks
// (rendered once by the font source, see glyphs.h) and composed like images.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"
#include "gamelib/common/glyphs.h"

namespace gamelib::common {
namespace {

std::unordered_map<char32_t, Glyph> glyphs;
std::vector<std::uint8_t> coveragePool;

// Decodes one UTF-8 character and advances `text`; a malformed sequence
// gives U+FFFD and skips one byte.
char32_t NextCodePoint(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return kReplacementCharacter;
  }
  const unsigned char* p = text;
  for (int i = 0; i < extra; ++i, ++p) {
    if ((*p & 0xC0) != 0x80) return kReplacementCharacter;
    c = (c << 6) | (*p & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacementCharacter;
  text = p;
  return c;
}

void DrawGlyph(int penX, int top, const Glyph& glyph, std::uint32_t color, std::uint32_t level) {
  ClipRect clip;
  if (glyph.width == 0 ||
      !ClipToScreen(penX + glyph.offsetX, top + glyph.offsetY, glyph.width, glyph.height, &clip)) {
    return;
  }
  const std::uint8_t* mask = GlyphCoverage(glyph);
  std::uint32_t* screen = BackBuffer();
  for (int row = 0; row < clip.height; ++row) {
    BlendMaskRow(screen + static_cast<std::size_t>(clip.dstY + row) * kScreenWidth + clip.dstX,
                 mask + static_cast<std::size_t>(clip.srcY + row) * glyph.width + clip.srcX, clip.width,
                 color, level);
  }
}

// The game formats its texts with %d and %s alone, every frame; vsnprintf
// (behind the sanitisers' checks of every format, in the fuzzer) costs many
// times what copying them does. Anything else goes to vsnprintf.
//
// Expands `format` just as vsnprintf would, cut at the same byte, when it
// holds no conversion but %d, %s and %%; the length written, or -1 for any
// other (a flag or a width included), a null %s, which vsnprintf words its
// own way, or a text longer than int holds. Byte by byte, with no call into
// the C library: the sanitisers check each of those calls on its own.
int FormatPlain(char* buffer, std::size_t size, const char* format, std::va_list args) {
  char* out = buffer;
  char* const last = buffer + (size - 1);  // the closing zero's place when the text is cut
  std::size_t cut = 0;                     // bytes that did not fit
  const auto put = [&](const char* from, const char* to) {
    for (; from != to && out != last; ++from) *out++ = *from;
    cut += static_cast<std::size_t>(to - from);
  };
  for (const char* p = format; *p != '\0';) {
    const char* plain = p;
    while (*p != '\0' && *p != '%') ++p;
    put(plain, p);
    if (*p == '\0') break;
    const char conversion = p[1];
    p += 2;
    if (conversion == 'd') {
      const int value = va_arg(args, int);
      // From the last digit back; the magnitude of INT_MIN fits unsigned.
      char digits[12];
      char* first = std::end(digits);
      unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
      do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      if (value < 0) *--first = '-';
      put(first, std::end(digits));
    } else if (conversion == 's') {
      const char* text = va_arg(args, const char*);
      if (text == nullptr) return -1;
      const char* end = text;
      while (*end != '\0') ++end;
      put(text, end);
    } else if (conversion == '%') {
      put(p - 1, p);
    } else {
      return -1;
    }
  }
  *out = '\0';
  const std::size_t length = static_cast<std::size_t>(out - buffer);
  if (cut > static_cast<std::size_t>(std::numeric_limits<int>::max()) - length) return -1;
  return static_cast<int>(length);
}

}  // namespace

const Glyph& AddGlyph(char32_t c, const Glyph& metrics, const std::uint8_t* coverage) {
  Glyph glyph = metrics;
  glyph.mask = coveragePool.size();
  coveragePool.insert(coveragePool.end(), coverage,
                      coverage + static_cast<std::size_t>(glyph.width) * glyph.height);
  return glyphs.insert_or_assign(c, glyph).first->second;
}

const Glyph& FindGlyph(char32_t c) {
  const auto it = glyphs.find(c);
  return it != glyphs.end() ? it->second : RenderGlyph(c);
}

const std::uint8_t* GlyphCoverage(const Glyph& glyph) { return coveragePool.data() + glyph.mask; }

void ReserveGlyphs(std::size_t count, std::size_t coverageBytes) {
  glyphs.reserve(count);
  coveragePool.reserve(coverageBytes);
}

void ClearGlyphs() {
  glyphs.clear();
  coveragePool.clear();
}

int FormatText(char* buffer, std::size_t size, const char* format, std::va_list args) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  if (format == nullptr) return 0;
  // The quick expansion reads a copy, so that vsnprintf still has the
  // arguments from the first when it gives up.
  std::va_list copy;
  va_copy(copy, args);
  const int length = FormatPlain(buffer, size, format, copy);
  va_end(copy);
  if (length >= 0) return length;
  const int wanted = std::vsnprintf(buffer, size, format, args);
  if (wanted < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<int>(std::min(static_cast<std::size_t>(wanted), size - 1));
}

void ComposeText(int x, int y, int color, const char* utf8) {
  if (utf8 == nullptr || OpenFont() != 0) return;
  const std::uint32_t level = static_cast<std::uint32_t>(EffectiveBlendLevel());
  const std::uint32_t rgb = static_cast<std::uint32_t>(color) & 0xFFFFFF;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8);
  int penX = x;
  int top = y;
  while (*text != '\0') {
    const char32_t c = NextCodePoint(text);
    if (c == U'\n') {
      penX = x;
      top += kLineHeight;
      continue;
    }
    if (c < 0x20 || c == 0x7F) continue;  // control characters have no picture
    const Glyph& glyph = FindGlyph(c);
    if (level != 0) DrawGlyph(penX, top, glyph, rgb, level);
    penX += glyph.advance;
  }
}

}  // namespace gamelib::common
