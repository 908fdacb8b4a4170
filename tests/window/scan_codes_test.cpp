// Our set-1 table against the keyboard itself: reading the main block row by
// row must spell out the key caps, and no two codes may share a key.
#include "gamelib/window/scan_codes.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gamelib/gamelib.h"

namespace gamelib::window {
namespace {

// Set-1 codes run in order along each physical row, so code row.first + i must be the key whose
// SDL name is the i-th character: 0x1E is "A" and 0x29 is "`".
TEST(ScanCodes, MainBlockRowsSpellTheKeyCaps) {
  struct Row {
    int first;
    // Backslash is escaped, so the last row has 11 keys, 0x2B to 0x35.
    const char* caps;  // SDL's name of each key, one character each
  } const rows[] = {
      {0x02, "1234567890-="},
      {0x10, "QWERTYUIOP[]"},
      {0x1E, "ASDFGHJKL;'`"},
      {0x2B, "\\ZXCVBNM,./"},
  };
  for (const Row& row : rows) {
    // Copied into a std::string so substr can cut out one character to compare.
    const std::string caps = row.caps;
    for (std::size_t i = 0; i < caps.size(); ++i) {
      const int code = row.first + static_cast<int>(i);
      // Comparing the C string to a std::string compares contents, not pointers.
      EXPECT_EQ(SDL_GetScancodeName(SdlScancodeFromSet1(code)), caps.substr(i, 1)) << "code 0x" << std::hex << code;
    }
  }
}

// Keys away from the letter rows. Extended keys sit at their base code plus 0x80: Right Ctrl 0x9D
// is 0x1D + 0x80, and Up 0xC8 shares its base with Keypad 8 at 0x48.
TEST(ScanCodes, NamedKeys) {
  struct Case {
    int code;
    const char* name;
  } const cases[] = {
      {key::kEscape, "Escape"},     {key::kEnter, "Return"},       {0x0E, "Backspace"},
      {0x0F, "Tab"},                {0x1D, "Left Ctrl"},           {0x2A, "Left Shift"},
      {0x36, "Right Shift"},        {0x37, "Keypad *"},            {0x38, "Left Alt"},
      {0x39, "Space"},              {0x3A, "CapsLock"},            {0x3B, "F1"},
      {0x44, "F10"},                {0x45, "Numlock"},             {0x46, "ScrollLock"},
      {0x47, "Keypad 7"},           {0x4A, "Keypad -"},            {0x4C, "Keypad 5"},
      {0x4E, "Keypad +"},           {key::kKeypad1, "Keypad 1"},   {key::kKeypad2, "Keypad 2"},
      {key::kKeypad3, "Keypad 3"},  {0x52, "Keypad 0"},            {0x53, "Keypad ."},
      {0x57, "F11"},                {0x58, "F12"},                 {key::kKeypadEnter, "Keypad Enter"},
      {0x9D, "Right Ctrl"},         {0xB5, "Keypad /"},            {0xB8, "Right Alt"},
      {0xC7, "Home"},               {0xC8, "Up"},                  {0xC9, "PageUp"},
      {0xCB, "Left"},               {0xCD, "Right"},               {0xCF, "End"},
      {0xD0, "Down"},               {0xD1, "PageDown"},            {0xD2, "Insert"},
      {0xD3, "Delete"},
  };
  for (const Case& c : cases) {
    // EXPECT_STREQ compares the characters of the two C strings.
    EXPECT_STREQ(SDL_GetScancodeName(SdlScancodeFromSet1(c.code)), c.name) << "code 0x" << std::hex << c.code;
  }
}

TEST(ScanCodes, EveryKeyHasOneCode) {
  std::set<SDL_Scancode> seen;
  int mapped = 0;
  // Every byte-sized code is tried; codes that name no key are skipped.
  for (int code = 0; code < 256; ++code) {
    const SDL_Scancode key = SdlScancodeFromSet1(code);
    if (key == SDL_SCANCODE_UNKNOWN) continue;
    ++mapped;
    // insert returns false in second when the SDL key was already seen, which flags two codes for
    // one key.
    EXPECT_TRUE(seen.insert(key).second) << "code 0x" << std::hex << code << " repeats " << SDL_GetScancodeName(key);
  }
  EXPECT_GE(mapped, 100);  // the whole main block, the keypad and the arrows
}

// Negative codes, codes past 255 and gaps inside the range, such as 0 and 0x54, must all give
// SDL_SCANCODE_UNKNOWN.
TEST(ScanCodes, OutsideTheTableNamesNoKey) {
  for (const int code : {-1, 0, 0x54, 0x80, 0x9B, 0xFF, 0x100, 0x7FFFFFFF}) {
    EXPECT_EQ(SdlScancodeFromSet1(code), SDL_SCANCODE_UNKNOWN) << code;
  }
}

}  // namespace
}  // namespace gamelib::window
