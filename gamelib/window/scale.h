// The whole-number scale of the window on a large screen: the drawing area
// stays 640 x 480, shown as blocks of n x n screen pixels.
#pragma once

#include <string>

namespace gamelib::window {

// The largest scale asked for that is taken at all; the display's size
// lowers it further.
inline constexpr int kMaxScale = 16;

// What the scale is chosen from. Null or empty strings are not set.
struct ScaleSources {
  const char* luminoskScale = nullptr;  // LUMINOSK_SCALE
  const char* gdkScale = nullptr;       // GDK_SCALE
  const char* xResources = nullptr;     // the X resource manager string (Xft.dpi)
  bool wayland = false;                 // the compositor scales the window itself
  int usableWidth = 0;                  // the display's usable area; 0 when unknown
  int usableHeight = 0;
};

// LUMINOSK_SCALE, else GDK_SCALE, else Xft.dpi / 96 rounded down, else 1; a
// value that is not a whole number from 1 to kMaxScale is passed over for
// the next. Then lowered until 640n x 480n fits the usable area. 1 on Wayland.
int ChooseScale(const ScaleSources& sources);

// A whole number from 1 to kMaxScale, all of the text ("2"); 0 for anything else.
int ParseScale(const char* text);

// The scale the Xft.dpi resource asks for: its value / 96 rounded down; 0
// when there is no such resource, or it is no number, or below 96.
int ScaleFromXftDpi(const char* resources);

// Window pixels to drawing-area pixels: rounded toward minus infinity, so
// that the pixels left of the window read negative from the first one.
inline int FloorDivide(int value, int divisor) {
  const int quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace gamelib::window
