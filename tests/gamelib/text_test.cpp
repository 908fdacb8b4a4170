// Text: the font has the game's characters, trailing blanks and line feeds
// draw nothing, and the expansion is printf's.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gamelib/common/common.h"

namespace gamelib::common {
namespace {

using Pixels = std::vector<std::uint32_t>;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenFont must return 0 before any drawing; both SetUp and TearDown reset blending to kNone
    // at 255, so one test's SetBlend cannot leak into the next.
    ASSERT_EQ(OpenFont(), 0);
    SetBlend(BlendMode::kNone, 255);
  }
  void TearDown() override { SetBlend(BlendMode::kNone, 255); }

  // The screen after drawing `text` alone on black.
  static Pixels Draw(const char* text, int x = 8, int y = 8, int color = 0xFFFFFF) {
    // Clearing first leaves only this text in the copy, so two Draw results are equal exactly when
    // the drawn pixels match.
    ClearBackBuffer();
    ComposeText(x, y, color, text);
    return Pixels(BackBuffer(), BackBuffer() + kScreenWidth * kScreenHeight);
  }
  static int Lit(const Pixels& pixels) {
    int lit = 0;
    // A pixel counts as lit when any colour channel is nonzero; the top byte is ignored.
    for (std::uint32_t p : pixels) lit += (p & 0xFFFFFF) != 0;
    return lit;
  }
};

// A character no font of ours has: what the font draws for one it lacks.
const char* MissingCharacter() {
  // Tries private-use and unassigned code points in turn and returns the first one FontProvides
  // refuses, or nullptr when the font has them all.
  for (const char* candidate : {"\U0010FFFD", "\U000F0000", "\uE000", "\u0378"}) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(candidate);
    char32_t c = 0;
    if (s[0] >= 0xF0) {
      c = ((s[0] & 7u) << 18) | ((s[1] & 63u) << 12) | ((s[2] & 63u) << 6) | (s[3] & 63u);
    } else {
      c = ((s[0] & 15u) << 12) | ((s[1] & 63u) << 6) | (s[2] & 63u);
    }
    if (!FontProvides(c)) return candidate;
  }
  return nullptr;
}

TEST_F(TextTest, FontHasEveryCharacterTheGameDraws) {
  // The multiplication sign and circled digits one to four, beside ASCII samples.
  for (char32_t c : {U'\u00D7', U'\u2460', U'\u2461', U'\u2462', U'\u2463', U'A', U'9', U'%'}) {
    EXPECT_TRUE(FontProvides(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST_F(TextTest, SpecialCharactersDrawTheirOwnGlyphs) {
  const char* missing = MissingCharacter();
  ASSERT_NE(missing, nullptr);
  // The fallback box is the reference: each special glyph must light more than 8 pixels, differ
  // from the box and differ from every other glyph.
  const Pixels box = Draw(missing);
  const std::vector<const char*> characters = {"\u00D7", "\u2460", "\u2461", "\u2462", "\u2463"};
  std::vector<Pixels> drawn;
  for (const char* c : characters) {
    drawn.push_back(Draw(c));
    EXPECT_GT(Lit(drawn.back()), 8) << c;
    EXPECT_NE(drawn.back(), box) << c << " drawn as the missing-character box";
  }
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      EXPECT_NE(drawn[i], drawn[j]) << characters[i] << " and " << characters[j];
    }
  }
}

TEST_F(TextTest, TrailingBlanksAndLineFeedsDrawNothing) {
  // The plain text must light something, or the equality checks below would pass trivially.
  const Pixels plain = Draw("\u00D7 3");
  ASSERT_GT(Lit(plain), 0);
  for (const char* text : {"\u00D7 3 ", "\u00D7 3\n", "\u00D7 3 \n", "\u00D7 3  \n\n"}) {
    EXPECT_EQ(Draw(text), plain) << '"' << text << '"';
  }
  // Text made only of blanks and a line feed must leave the screen black.
  EXPECT_EQ(Lit(Draw(" \n ")), 0);
}

TEST_F(TextTest, TextSitsInsideSixteenPixelsBelowItsCorner) {
  const Pixels pixels = Draw("Ag\u2460", 100, 200);
  // The bounds start at opposite extremes, so the first lit pixel sets all three.
  int top = kScreenHeight, bottom = -1, left = kScreenWidth;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if ((pixels[y * kScreenWidth + x] & 0xFFFFFF) == 0) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
    }
  }
  // Every glyph, including the descender of g, must stay in rows 200 to 215 and begin within 4
  // columns of x=100.
  EXPECT_GE(top, 200);
  EXPECT_LT(bottom, 216);
  EXPECT_GE(left, 100);
  EXPECT_LT(left, 104);
}

TEST_F(TextTest, DrawsInTheColourAtTheBlendLevel) {
  const Pixels white = Draw("H");
  const Pixels red = Draw("H", 8, 8, 0xFF0000);
  SetBlend(BlendMode::kAlpha, 128);
  const Pixels half = Draw("H");
  SetBlend(BlendMode::kAlpha, 0);
  const Pixels none = Draw("H");
  // Blend level 0 must draw nothing at all.
  EXPECT_EQ(Lit(none), 0);
  int full = 0;
  for (std::size_t i = 0; i < white.size(); ++i) {
    // Only pixels exactly 0xFFFFFFFF in the white draw are compared; all other pixels are skipped.
    if (white[i] != 0xFFFFFFFFu) continue;  // a fully covered pixel
    ++full;
    EXPECT_EQ(red[i], 0xFFFF0000u);
    // White at level 128 over black is expected as 0x80 in each channel, with an opaque top byte.
    EXPECT_EQ(half[i], 0xFF808080u);
  }
  EXPECT_GT(full, 10);
}

TEST_F(TextTest, ClippedAtTheScreenEdges) {
  // Drawn across every edge: must not write outside the buffer (the
  // sanitiser build catches that) and shows the part that is on screen.
  for (const auto& [x, y] :
       {std::pair{-4, 100}, {636, 100}, {100, -8}, {100, 472}, {-1000, -1000}, {5000, 5000}}) {
    const Pixels pixels = Draw("W\u2461", x, y);
    // The far-off corners (-1000, -1000) and (5000, 5000) fail this test, so nothing may be lit
    // for them; the edge positions must still show part of the text.
    const bool visible = x > -100 && x < kScreenWidth && y > -16 && y < kScreenHeight;
    EXPECT_EQ(Lit(pixels) > 0, visible) << x << "," << y;
  }
}

TEST_F(TextTest, MalformedUtf8DrawsWithoutHarm) {
  // Truncated sequences, bytes never valid in UTF-8, an overlong form, an encoded surrogate and a
  // code point past U+10FFFF; this loop checks only that drawing returns.
  for (const char* text : {"\xC3", "\xE2\x91", "\xFF\xFE", "\xC0\xAF", "\xED\xA0\x80", "a\xF4\x90\x80\x80"}) {
    Draw(text);
  }
  // The literal is split so that "A" is not read as part of the \xFF escape; the invalid byte must
  // add lit pixels.
  EXPECT_GT(Lit(Draw("\xFF"
                     "A")),
            Lit(Draw("A")));  // the replacement mark shows
}

// Wraps FormatText in a variadic function with the same signature as Reference, so both fit the
// Formatter pointer.
int Format(char* buffer, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int length = FormatText(buffer, size, format, args);
  va_end(args);
  return length;
}

TEST(FormatTextTest, ExpandsPrintfStyleIntoTheBuffer) {
  char buffer[32];
  EXPECT_EQ(Format(buffer, sizeof buffer, "STAGE%d", 12), 7);
  EXPECT_STREQ(buffer, "STAGE12");
  // The multiplication sign is two UTF-8 bytes, so "× -3 " is 6 bytes.
  EXPECT_EQ(Format(buffer, sizeof buffer, "\u00D7 %d ", -3), 6);
  EXPECT_STREQ(buffer, "\u00D7 -3 ");
  // Size 6 keeps 5 bytes plus the zero, and the return is the 5 written, not the 9 wanted.
  EXPECT_EQ(Format(buffer, 6, "%s", "truncated"), 5);
  EXPECT_STREQ(buffer, "trunc");
  // A one-byte buffer holds only the terminator.
  EXPECT_EQ(Format(buffer, 1, "%d", 7), 0);
  EXPECT_STREQ(buffer, "");
}

// vsnprintf as FormatText reports it: the length written, and an empty
// text for an error.
int Reference(char* buffer, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int wanted = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  // A negative result means a format error, reported as an empty text of length 0.
  if (wanted < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // Clamps vsnprintf's wanted length to what fits: "truncated" into 6 bytes wants 9 and reports 5.
  return std::min(wanted, static_cast<int>(size) - 1);
}

using Formatter = int (*)(char*, std::size_t, const char*, ...);

// The game's own formats first, then the cases the quick expansion must
// either match or leave to vsnprintf.
using FormatCase = std::pair<const char*, std::function<int(Formatter, char*, std::size_t)>>;
// Each lambda takes the formatter, so the identical call runs once through Format and once through
// Reference.
const std::vector<FormatCase> kFormatCases = {
    {"stage label", [](Formatter f, char* b, std::size_t n) { return f(b, n, "STAGE%d", 20); }},
    {"stage text", [](Formatter f, char* b, std::size_t n) { return f(b, n, "STAGE %d \n", 7); }},
    {"stock count", [](Formatter f, char* b, std::size_t n) { return f(b, n, "\u00D7 %d \n", 0); }},
    {"route number", [](Formatter f, char* b, std::size_t n) { return f(b, n, "%s", "\u2462"); }},
    {"plain text", [](Formatter f, char* b, std::size_t n) { return f(b, n, "STAGE SELECT"); }},
    {"empty", [](Formatter f, char* b, std::size_t n) { return f(b, n, ""); }},
    {"smallest int", [](Formatter f, char* b, std::size_t n) { return f(b, n, "%d", INT_MIN); }},
    {"largest int", [](Formatter f, char* b, std::size_t n) { return f(b, n, "<%d>", INT_MAX); }},
    {"negative", [](Formatter f, char* b, std::size_t n) { return f(b, n, "%d%d", -1, -90); }},
    {"percent", [](Formatter f, char* b, std::size_t n) { return f(b, n, "100%% %s%%", "sure"); }},
    {"mixed", [](Formatter f, char* b, std::size_t n) { return f(b, n, "%s=%d, %s", "a", 42, ""); }},
    {"lone percent", [](Formatter f, char* b, std::size_t n) { return f(b, n, "50%"); }},
    {"width", [](Formatter f, char* b, std::size_t n) { return f(b, n, "%5d|%-4s|", 42, "ab"); }},
    {"others", [](Formatter f, char* b, std::size_t n) { return f(b, n, "%d %x %c", 1, 255, 'z'); }},
    {"null text", [](Formatter f, char* b, std::size_t n) { return f(b, n, "[%s]", nullptr); }},
};

TEST(FormatTextTest, GivesWhatVsnprintfGivesAtEveryBufferSize) {
  for (const auto& [name, format] : kFormatCases) {
    char full[64];
    const int length = format(Reference, full, sizeof full);
    // Every cut, down to a buffer with room for the closing zero alone.
    for (std::size_t size = 1; size <= static_cast<std::size_t>(length) + 2; ++size) {
      char expected[64];
      char got[64];
      // Both buffers are filled with '#', so any byte written past the terminator shows up in the
      // whole-buffer comparison.
      std::memset(expected, '#', sizeof expected);
      std::memset(got, '#', sizeof got);
      const std::string where = std::string(name) + ", size " + std::to_string(size);
      EXPECT_EQ(format(Format, got, size), format(Reference, expected, size)) << where;
      // The whole buffer: nothing written past the cut either.
      EXPECT_EQ(std::string(got, sizeof got), std::string(expected, sizeof expected)) << where;
    }
  }
}

TEST(FormatTextTest, CutsAtTheLimitWhereverThatFalls) {
  // A text as long as the game's buffer, ending in a two-byte character
  // that the cut splits.
  const std::string text = std::string(kFormattedTextSize - 2, 'a') + "\u00D7";
  std::vector<char> buffer(kFormattedTextSize, '#');
  const int length = Format(buffer.data(), buffer.size(), "%s", text.c_str());
  EXPECT_EQ(length, static_cast<int>(kFormattedTextSize) - 1);
  // The expected text is a plain byte prefix: the cut need not fall on a character boundary.
  EXPECT_EQ(std::string(buffer.data()), text.substr(0, kFormattedTextSize - 1));
}

}  // namespace
}  // namespace gamelib::common
