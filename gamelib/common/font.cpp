// The desktop's font source: a system font found through fontconfig and
// rendered by SDL2_ttf into the glyph table (glyphs.h).
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gamelib/common/common.h"
#include "gamelib/common/glyphs.h"

namespace gamelib::common {
namespace {

// Unifont is drawn for 16 pixels and has no anti-aliasing; DejaVu Sans is
// the fallback where it is not installed.
constexpr const char* kFontFamilies[] = {"Unifont", "DejaVu Sans"};

enum class FontState { kUnopened, kOpen, kFailed };

FontState fontState = FontState::kUnopened;
bool ttfStarted = false;
TTF_Font* font = nullptr;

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

}  // namespace

const Glyph& RenderGlyph(char32_t c) {
  Glyph glyph;
  std::vector<std::uint8_t> coverage;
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
      for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) coverage.push_back(alphaAt(x, y));
      }
    }
    SDL_UnlockSurface(surface);
  }
  SDL_FreeSurface(surface);
  return AddGlyph(c, glyph, coverage.data());
}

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
  // The characters the game draws are rendered now, anything else on first use.
  ReserveGlyphs(1024, 1 << 18);
  for (char32_t c = 0x20; c < 0x7F; ++c) RenderGlyph(c);
  for (char32_t c : kRequiredExtras) RenderGlyph(c);
  return 0;
}

void CloseFont() {
  ClearGlyphs();
  if (font != nullptr) TTF_CloseFont(font);
  font = nullptr;
  if (ttfStarted) TTF_Quit();
  ttfStarted = false;
  fontState = FontState::kUnopened;
}

bool FontProvides(char32_t c) { return OpenFont() == 0 && TTF_GlyphIsProvided32(font, c) != 0; }

}  // namespace gamelib::common
