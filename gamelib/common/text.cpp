// Text: printf-style expansion and 16-pixel glyphs from a system font,
// rendered once by SDL2_ttf into coverage masks and composed like images.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"

namespace gamelib::common {
namespace {

constexpr int kPixelSize = 16;
constexpr int kLineHeight = 16;

// The characters the game draws besides ASCII: the multiplication sign of
// the stock counts and the circled route numbers. A font must have them all.
constexpr char32_t kRequiredExtras[] = {U'\u00D7', U'\u2460', U'\u2461', U'\u2462', U'\u2463'};

// Unifont is drawn for 16 pixels and has no anti-aliasing; DejaVu Sans is
// the fallback where it is not installed.
constexpr const char* kFontFamilies[] = {"Unifont", "DejaVu Sans"};

struct Glyph {
  int offsetX = 0;  // of the mask, from the pen position and the line's top
  int offsetY = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
  std::size_t mask = 0;  // offset of width * height coverage bytes in maskPool
};

enum class FontState { kUnopened, kOpen, kFailed };

FontState fontState = FontState::kUnopened;
bool ttfStarted = false;
TTF_Font* font = nullptr;
std::unordered_map<char32_t, Glyph> glyphs;
std::vector<std::uint8_t> maskPool;

bool ProvidesAll(TTF_Font* candidate) {
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    if (!TTF_GlyphIsProvided32(candidate, c)) return false;
  }
  for (char32_t c : kRequiredExtras) {
    if (!TTF_GlyphIsProvided32(candidate, c)) return false;
  }
  return true;
}

// fontconfig always answers with some font; only the family asked for counts.
TTF_Font* OpenFamily(const char* family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (pattern == nullptr) return nullptr;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  TTF_Font* opened = nullptr;
  FcChar8* file = nullptr;
  FcChar8* matchedFamily = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
      strcasecmp(reinterpret_cast<const char*>(matchedFamily), family) == 0) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    opened = TTF_OpenFontIndex(reinterpret_cast<const char*>(file), kPixelSize, index);
    if (opened != nullptr && !ProvidesAll(opened)) {
      TTF_CloseFont(opened);
      opened = nullptr;
    }
  }
  FcPatternDestroy(match);
  return opened;
}

const Glyph& RenderGlyph(char32_t c) {
  Glyph glyph;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, c, &minX, &maxX, &minY, &maxY, &advance) == 0) {
    glyph.advance = advance;
  }
  SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, c, SDL_Color{255, 255, 255, 255});
  if (surface != nullptr && SDL_LockSurface(surface) == 0) {
    // Keep only the box of pixels with any coverage, so a blank costs nothing
    // to draw and a letter only its own pixels.
    const auto alphaAt = [surface](int x, int y) {
      const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
      Uint8 r, g, b, a;
      SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], surface->format, &r, &g, &b, &a);
      return a;
    };
    int left = surface->w, right = -1, top = surface->h, bottom = -1;
    for (int y = 0; y < surface->h; ++y) {
      for (int x = 0; x < surface->w; ++x) {
        if (alphaAt(x, y) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right >= left) {
      glyph.offsetX = left;
      glyph.offsetY = top;
      glyph.width = right - left + 1;
      glyph.height = bottom - top + 1;
      glyph.mask = maskPool.size();
      for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) maskPool.push_back(alphaAt(x, y));
      }
    }
    SDL_UnlockSurface(surface);
  }
  SDL_FreeSurface(surface);
  return glyphs.emplace(c, glyph).first->second;
}

const Glyph& FindGlyph(char32_t c) {
  const auto it = glyphs.find(c);
  return it != glyphs.end() ? it->second : RenderGlyph(c);
}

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
    return U'\uFFFD';
  }
  const unsigned char* p = text;
  for (int i = 0; i < extra; ++i, ++p) {
    if ((*p & 0xC0) != 0x80) return U'\uFFFD';
    c = (c << 6) | (*p & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'\uFFFD';
  text = p;
  return c;
}

void DrawGlyph(int penX, int top, const Glyph& glyph, std::uint32_t color, std::uint32_t level) {
  ClipRect clip;
  if (glyph.width == 0 ||
      !ClipToScreen(penX + glyph.offsetX, top + glyph.offsetY, glyph.width, glyph.height, &clip)) {
    return;
  }
  const std::uint8_t* mask = maskPool.data() + glyph.mask;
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

int OpenFont() {
  if (fontState != FontState::kUnopened) return fontState == FontState::kOpen ? 0 : kError;
  fontState = FontState::kFailed;
  if (TTF_Init() == 0) {
    ttfStarted = true;
    if (FcInit()) {
      for (const char* family : kFontFamilies) {
        font = OpenFamily(family);
        if (font != nullptr) break;
      }
    }
  }
  if (font == nullptr) {
    ReportProblem("luminosk: no font with the game's characters (install fonts-unifont)");
    return kError;
  }
  fontState = FontState::kOpen;
  // Sized so that drawing never grows them; the characters the game draws
  // are rendered now, anything else on first use.
  glyphs.reserve(1024);
  maskPool.reserve(1 << 18);
  for (char32_t c = 0x20; c < 0x7F; ++c) RenderGlyph(c);
  for (char32_t c : kRequiredExtras) RenderGlyph(c);
  return 0;
}

void CloseFont() {
  glyphs.clear();
  maskPool.clear();
  if (font != nullptr) TTF_CloseFont(font);
  font = nullptr;
  if (ttfStarted) TTF_Quit();
  ttfStarted = false;
  fontState = FontState::kUnopened;
}

bool FontProvides(char32_t c) { return OpenFont() == 0 && TTF_GlyphIsProvided32(font, c) != 0; }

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
