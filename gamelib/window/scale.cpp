/*
 * Turns the player's and the desktop's scale settings into the window's whole-number scale.
 * ParseScale reads a setting and ScaleFromXftDpi reads the Xft.dpi line. ChooseScale takes the
 * first source that gives a value, then lowers it until the enlarged 640 x 480 area fits the
 * usable area.
 */
#include "gamelib/window/scale.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gamelib/gamelib.h"

namespace gamelib::window {

int ParseScale(const char* text) {
  if (text == nullptr) return 0;
  // Digits only: no sign, no blanks, no fraction ("1.5" is not a whole scale).
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return 0;
  if (std::strlen(text) > 3) return 0;  // far too large, and atoi would overflow on enough digits
  const int value = std::atoi(text);
  return (value >= 1 && value <= kMaxScale) ? value : 0;
}

int ScaleFromXftDpi(const char* resources) {
  if (resources == nullptr) return 0;
  // One "name:\tvalue" per line, as xrdb writes it.
  std::string_view rest(resources);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    constexpr std::string_view kName = "Xft.dpi:";
    if (line.substr(0, kName.size()) != kName) continue;
    const std::string value(line.substr(kName.size()));
    char* parsedEnd = nullptr;
    errno = 0;
    const double dpi = std::strtod(value.c_str(), &parsedEnd);
    // The first Xft.dpi line decides: a value that does not parse returns 0 without looking at
    // later lines.
    if (parsedEnd == value.c_str() || errno != 0 || !std::isfinite(dpi) || dpi < 96) return 0;
    // For example, 192 dpi gives 2 and 150 dpi gives 1.
    const double scale = std::floor(dpi / 96);
    return scale > kMaxScale ? 0 : static_cast<int>(scale);
  }
  return 0;
}

int ChooseScale(const ScaleSources& sources) {
  if (sources.wayland) return 1;
  int scale = ParseScale(sources.luminoskScale);
  if (scale == 0) scale = ParseScale(sources.gdkScale);
  if (scale == 0) scale = ScaleFromXftDpi(sources.xResources);
  if (scale == 0) scale = 1;
  if (sources.usableWidth > 0 && sources.usableHeight > 0) {
    // For example, on a usable area of 1920 x 1050, scale 3 needs 1440 rows and drops to 2, which
    // needs 1280 x 960 and fits.
    while (scale > 1 && (kScreenWidth * scale > sources.usableWidth || kScreenHeight * scale > sources.usableHeight)) {
      --scale;
    }
  }
  return scale;
}

}  // namespace gamelib::window
