// The compositor: the blend formula exactly, the fast paths, and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"
#include "png_writer.h"

namespace gamelib::common {
namespace {

using gamelib::testing::EncodeArgb;

// Goes through the library's own PNG decoder, so each test picture becomes a handle in the shared
// image table; the result is kError when decoding fails, which every caller asserts against.
int Decode(int width, int height, const std::vector<std::uint32_t>& pixels) {
  const std::vector<std::uint8_t> png = EncodeArgb(width, height, pixels);
  return DecodePngImage(png.data(), png.size());
}

// round(x / 255) the schoolbook way, checked against floating point below;
// no quotient by 255 ends in exactly .5, so there is no tie to break.
constexpr std::uint32_t RoundDiv255(std::uint32_t x) { return (2 * x + 255) / 510; }

// The blend formula step by step, each step rounded to nearest: the level
// scales the picture's alpha, and that alpha mixes source over destination.
std::uint32_t Reference(std::uint32_t src, std::uint32_t dst, std::uint32_t alpha, std::uint32_t level) {
  // The level first scales the picture's alpha. With alpha 128 and level 255: (2 * 32640 + 255) /
  // 510 = 65535 / 510, which truncates to 128.
  const std::uint32_t a = RoundDiv255(alpha * level);
  // The two weights always sum to 255, so the mix stays within 0..255; continuing the example,
  // source 255 over destination 0 gives round(32640 / 255) = 128, the 0x80 that a half-transparent
  // white shows over black.
  return RoundDiv255(src * a + dst * (255 - a));
}

// Each channel of `src` over the same channel of `dst` by the formula.
std::uint32_t ReferencePixel(std::uint32_t src, std::uint32_t dst, std::uint32_t alpha, std::uint32_t level) {
  // The result's alpha comes only from kOpaqueBits: the alpha bytes of src and dst never reach it,
  // and only the three colour channels are mixed.
  std::uint32_t out = kOpaqueBits;
  // Shifts 16, 8 and 0 take the three colour bytes under the alpha byte of an ARGB pixel, each
  // blended on its own.
  for (int shift : {16, 8, 0})
    out |= Reference((src >> shift) & 255, (dst >> shift) & 255, alpha, level) << shift;
  return out;
}

// Compares whole rows, naming the first pixel that differs: one assertion
// per row keeps the exhaustive tests fast.
::testing::AssertionResult SameRow(const std::uint32_t* got, const std::uint32_t* want, int n) {
  // Stops at the first differing pixel and prints both values in hex, so one failure message
  // covers a whole row.
  for (int i = 0; i < n; ++i) {
    if (got[i] != want[i]) {
      return ::testing::AssertionFailure()
             << "pixel " << i << ": got " << std::hex << got[i] << ", want " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// Each test starts from an empty image table, so the first decoded picture gets handle 0, with no
// blending at full level and a cleared back buffer; TearDown leaves the shared state the same way
// for whatever runs next.
class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeAllImages();
    SetBlend(BlendMode::kNone, 255);
    ClearBackBuffer();
  }
  void TearDown() override {
    FreeAllImages();
    SetBlend(BlendMode::kNone, 255);
  }
  // The back buffer is row-major with a stride of kScreenWidth pixels.
  static std::uint32_t Pixel(int x, int y) { return BackBuffer()[y * kScreenWidth + x]; }
};

TEST(Div255Test, RoundsEveryProductToNearest) {
  // Every x from 0 to 255 * 255 = 65025, the whole range of a product of two bytes; ASSERT stops
  // at the first wrong value instead of flooding the log.
  for (std::uint32_t x = 0; x <= 255u * 255u; ++x) {
    // The floating-point quotient is the yardstick; both the library's Div255 and the test's
    // RoundDiv255 must agree with it.
    const auto rounded = static_cast<std::uint32_t>(std::lround(x / 255.0));
    ASSERT_EQ(Div255(x), rounded) << x;
    ASSERT_EQ(RoundDiv255(x), rounded) << x;
  }
}

// Every (source, alpha, destination) triple of every channel at each level:
// the picture holds all (source, alpha) pairs, one destination per pass.
class BlendLevelTest : public ComposeTest, public ::testing::WithParamInterface<int> {};

TEST_P(BlendLevelTest, MatchesFormulaOverAllValues) {
  const std::uint32_t level = static_cast<std::uint32_t>(GetParam());
  // Each channel sees every value, shifted so the channels differ.
  const auto channels = [](std::uint32_t v) {
    // Red holds v, green v + 85 and blue v + 170, each modulo 256: for v = 200 that is 200, 29 and
    // 114, so a mix-up between channels shows.
    return (v << 16) | (((v + 85) & 255) << 8) | ((v + 170) & 255);
  };
  std::vector<std::uint32_t> pixels(256 * 256);
  // Row alpha, column src: pixel index alpha * 256 + src, so each screen row below holds one alpha
  // value at all 256 source values.
  for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
    for (std::uint32_t src = 0; src < 256; ++src) pixels[alpha * 256 + src] = (alpha << 24) | channels(src);
  }
  const int handle = Decode(256, 256, pixels);
  ASSERT_NE(handle, kError);
  // The level is set once; the 256 passes below vary only the destination.
  SetBlend(BlendMode::kAlpha, static_cast<int>(level));
  std::uint32_t* screen = BackBuffer();
  std::vector<std::uint32_t> want(256);
  for (std::uint32_t dst = 0; dst < 256; ++dst) {
    // Counting down from 255 gives each pass a destination unlike the source pattern; over all
    // passes every channel meets all 256 destination values.
    const std::uint32_t under = channels(255 - dst) | kOpaqueBits;
    // Only the 256 by 256 area the picture covers needs refilling, since ComposeImage blends in
    // place over what is there.
    for (int y = 0; y < 256; ++y) std::fill_n(screen + y * kScreenWidth, 256, under);
    ComposeImage(0, 0, handle, true);
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
      for (std::uint32_t src = 0; src < 256; ++src)
        want[src] = ReferencePixel(pixels[alpha * 256 + src], under, alpha, level);
      ASSERT_TRUE(SameRow(screen + alpha * kScreenWidth, want.data(), 256))
          << "level " << level << " alpha " << alpha << " dst " << dst;
    }
  }
}

// The row functions themselves, on runs short enough for the pixel-by-pixel
// path and long enough for the vector loops: every (source, alpha or
// coverage, destination) at the level.
TEST_P(BlendLevelTest, RowFunctionsMatchFormulaOnShortAndLongRuns) {
  const std::uint32_t level = static_cast<std::uint32_t>(GetParam());
  // Three run lengths, from short to long, so the row functions meet runs of several lengths,
  // including the one-pixel remainder chunks computed below.
  for (const int run : {3, 15, 255}) {
    std::vector<std::uint32_t> src(run), dst(run), masked(run), want(run), wantMasked(run);
    std::vector<std::uint8_t> coverage(run);
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
      for (std::uint32_t under = 0; under < 256; ++under) {
        // Background channels: red under, green under ^ 0xA5, blue 255 - under, so the three
        // destination bytes differ.
        const std::uint32_t background = kOpaqueBits | under << 16 | (under ^ 0xA5) << 8 | (255 - under);
        // The 256 source values are split into chunks of the run length; the last chunk can be
        // shorter, e.g. run 15 leaves first = 255 with n = min(15, 1) = 1.
        for (std::uint32_t first = 0; first < 256; first += run) {
          const int n = static_cast<int>(std::min<std::uint32_t>(run, 256 - first));
          for (int i = 0; i < n; ++i) {
            const std::uint32_t v = first + i;
            src[i] = alpha << 24 | v << 16 | (255 - v) << 8 | (v ^ 0x5A);
            // Coverage equals alpha, so the mask row's weight matches the image row's alpha at
            // this step.
            coverage[i] = static_cast<std::uint8_t>(alpha);
            want[i] = ReferencePixel(src[i], background, alpha, level);
            // BlendMaskRow draws one colour with per-pixel coverage, so every expected mask pixel
            // uses src[0]'s colour at this alpha.
            wantMasked[i] = ReferencePixel(src[0], background, alpha, level);
          }
          // Both rows are refilled each chunk because the row functions overwrite their
          // destination in place.
          std::fill(dst.begin(), dst.end(), background);
          std::fill(masked.begin(), masked.end(), background);
          BlendImageRow(dst.data(), src.data(), n, level, true);
          // The colour is passed without its alpha byte; the weight comes from the coverage array
          // and the level.
          BlendMaskRow(masked.data(), coverage.data(), n, src[0] & 0xFFFFFF, level);
          ASSERT_TRUE(SameRow(dst.data(), want.data(), n)) << "image row of " << run << ", alpha " << alpha;
          ASSERT_TRUE(SameRow(masked.data(), wantMasked.data(), n))
              << "mask row of " << run << ", coverage " << alpha;
        }
      }
    }
  }
}

// Level 0 (a = 0, destination left unchanged), 255 (a equals the alpha), their neighbours 1 and
// 254, and a middle value.
INSTANTIATE_TEST_SUITE_P(Levels, BlendLevelTest, ::testing::Values(0, 1, 128, 254, 255));

TEST_F(ComposeTest, NoBlendModeIsLevel255AndOpaqueCopiesExactly) {
  const int handle = Decode(2, 1, {0xFF123456, 0x80FFFFFF});
  ASSERT_NE(handle, kError);
  std::fill_n(BackBuffer(), 2, 0xFF000000u);
  // Setting kAlpha at 37 first shows that a later kNone discards that level, whatever level it is
  // given.
  SetBlend(BlendMode::kAlpha, 37);
  SetBlend(BlendMode::kNone, 37);
  EXPECT_EQ(EffectiveBlendLevel(), 255);
  ComposeImage(0, 0, handle, true);
  EXPECT_EQ(Pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(Pixel(1, 0), 0xFF808080u);  // round(255 * 128 / 255) over black
}

TEST_F(ComposeTest, BlendLevelIsClamped) {
  // 300 is clamped down to 255 and -4 up to 0, as EffectiveBlendLevel reports.
  SetBlend(BlendMode::kAlpha, 300);
  EXPECT_EQ(EffectiveBlendLevel(), 255);
  SetBlend(BlendMode::kAlpha, -4);
  EXPECT_EQ(EffectiveBlendLevel(), 0);
}

TEST_F(ComposeTest, WithoutTransparencyAlphaIsIgnored) {
  const int handle = Decode(3, 1, {0x00112233, 0x80445566, 0xFF778899});
  ASSERT_NE(handle, kError);
  // With transparency off, each pixel is written with its colour and an opaque alpha, even the one
  // whose alpha is 0.
  ComposeImage(0, 0, handle, false);
  EXPECT_EQ(Pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(Pixel(1, 0), 0xFF445566u);
  EXPECT_EQ(Pixel(2, 0), 0xFF778899u);
  SetBlend(BlendMode::kAlpha, 128);
  ClearBackBuffer();
  ComposeImage(0, 0, handle, false);
  // At level 128 with transparency off the weight is the level alone: a = round(255 * 128 / 255) =
  // 128, and over black the red channel becomes round(17 * 128 / 255) = 9.
  EXPECT_EQ(Pixel(0, 0),
            0xFF000000u | (Div255(0x11 * 128) << 16) | (Div255(0x22 * 128) << 8) | Div255(0x33 * 128));
}

TEST_F(ComposeTest, ClearAndOpaqueRowsAmongMixedOnes) {
  // Row 0 opaque (copied), row 1 clear (skipped), row 2 mixed (blended).
  const int handle = Decode(2, 3, {0xFF0000FF, 0xFF00FF00, 0x00FFFFFF, 0x00FFFFFF, 0xFFFF0000, 0x00FF0000});
  ASSERT_NE(handle, kError);
  // A grey background in the three rows the picture covers, so skipped pixels stay visibly grey.
  std::fill_n(BackBuffer(), kScreenWidth * 3, 0xFF404040u);
  ComposeImage(0, 0, handle, true);
  EXPECT_EQ(Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(Pixel(0, 1), 0xFF404040u);
  EXPECT_EQ(Pixel(1, 1), 0xFF404040u);
  EXPECT_EQ(Pixel(0, 2), 0xFFFF0000u);
  // The mixed row: its opaque pixel is copied and its clear pixel leaves the grey untouched.
  EXPECT_EQ(Pixel(1, 2), 0xFF404040u);
}

TEST_F(ComposeTest, ErrorHandleDrawsNothing) {
  const int handle = Decode(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFF));
  // The picture makes handle 0 exist, so 1 is the first handle never given out; kError, 1000 and
  // INT_MIN are also drawn, in both transparency modes.
  ASSERT_EQ(handle, 0);
  for (int bad : {kError, 1, 1000, INT_MIN}) {
    ComposeImage(0, 0, bad, true);
    ComposeImage(0, 0, bad, false);
    // The whole screen must still be the opaque black left by SetUp's clear.
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) ASSERT_EQ(BackBuffer()[i], 0xFF000000u) << bad;
  }
}

struct ClipCase {
  const char* name;
  int x;
  int y;
};
// gtest prints parameters through this overload, so a failure names the case by its name and
// position.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name << " (" << c.x << ", " << c.y << ")"; }

class ClipTest : public ComposeTest, public ::testing::WithParamInterface<ClipCase> {};

// Every pixel of the screen is checked: the picture's own pixels where it
// lies on the screen, untouched black elsewhere.
TEST_P(ClipTest, DrawsExactlyTheVisiblePart) {
  // A 13 by 9 picture: at x = 634 six columns (634..639) show, at y = 475 five rows; at x = -13 or
  // y = -9 it ends one pixel before the screen.
  constexpr int kWidth = 13;
  constexpr int kHeight = 9;
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i)
    pixels[i] = 0xFF000000u | (static_cast<std::uint32_t>(i + 1) * 0x010203u);
  // A half-transparent copy takes the blend loop; the opaque one the copy.
  std::vector<std::uint32_t> blended = pixels;
  for (std::uint32_t& p : blended) p = (p & 0xFFFFFF) | 0x80000000u;
  for (const auto& picture : {pixels, blended}) {
    // SetUp is rerun between the two pictures, freeing the first and clearing the screen, so each
    // pass draws over black.
    SetUp();
    const int handle = Decode(kWidth, kHeight, picture);
    ASSERT_NE(handle, kError);
    const ClipCase& c = GetParam();
    ComposeImage(c.x, c.y, handle, true);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // 64-bit arithmetic because c.x can be INT_MIN or INT_MAX - 5, where x - c.x overflows
        // int: 639 - INT_MIN exceeds INT_MAX.
        const long long ix = static_cast<long long>(x) - c.x;
        const long long iy = static_cast<long long>(y) - c.y;
        std::uint32_t want = 0xFF000000u;
        if (ix >= 0 && ix < kWidth && iy >= 0 && iy < kHeight) {
          const std::uint32_t p = picture[iy * kWidth + ix];
          // Over the cleared black, at the full level left by SetUp, with the pixel's own alpha.
          want = ReferencePixel(p, 0, p >> 24, 255);
        }
        ASSERT_EQ(Pixel(x, y), want) << c.name << " at " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ClipTest,
    ::testing::Values(ClipCase{"inside", 300, 200}, ClipCase{"left", -5, 100}, ClipCase{"right", 634, 100},
                      ClipCase{"top", 100, -4}, ClipCase{"bottom", 100, 475}, ClipCase{"topLeft", -5, -4},
                      ClipCase{"topRight", 634, -4}, ClipCase{"bottomLeft", -5, 475},
                      ClipCase{"bottomRight", 634, 475}, ClipCase{"outsideLeft", -13, 0},
                      ClipCase{"outsideRight", 640, 0}, ClipCase{"outsideTop", 0, -9},
                      ClipCase{"outsideBottom", 0, 480}, ClipCase{"farAway", INT_MAX - 5, INT_MAX - 5},
                      ClipCase{"farNegative", INT_MIN, INT_MIN}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST_F(ComposeTest, BackgroundLargerThanScreenCoversIt) {
  // 660 by 500 drawn at (-20, -20) reaches exactly to the right and bottom edges of the screen.
  constexpr int kWidth = 660;
  constexpr int kHeight = 500;
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    // x shifted by 12 fills the upper bits and y, below 500, fits in the low 12 bits, so every
    // pixel is distinct and names its own place.
    for (int x = 0; x < kWidth; ++x)
      pixels[y * kWidth + x] = 0xFF000000u | static_cast<std::uint32_t>(x << 12 | y);
  }
  const int handle = Decode(kWidth, kHeight, pixels);
  ASSERT_NE(handle, kError);
  ComposeImage(-20, -20, handle, true);
  for (int y = 0; y < kScreenHeight; ++y) {
    // Screen (x, y) must hold picture pixel (x + 20, y + 20).
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(Pixel(x, y), pixels[(y + 20) * kWidth + x + 20]);
  }
}

// A clear is made only when needed: a picture that replaces the whole
// screen makes it needless, and under anything less the screen must be black.
struct ClearCase {
  const char* name;
  int x;
  int y;
  std::uint32_t holeAlpha;  // alpha of the picture's pixel over screen (100, 100)
  int level;
};
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearTest : public ComposeTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, PictureAfterAClearLiesOverBlack) {
  const ClearCase& c = GetParam();
  constexpr int kWidth = 660;
  constexpr int kHeight = 500;
  constexpr std::uint32_t kColor = 0x204060u;
  std::vector<std::uint32_t> pixels(kWidth * kHeight, 0xFF000000u | kColor);
  // The hole is placed so it lands on screen (100, 100): at c.x = -20 it is picture column 120.
  const int holeX = 100 - c.x;
  const int holeY = 100 - c.y;
  pixels[holeY * kWidth + holeX] = (c.holeAlpha << 24) | kColor;
  const int handle = Decode(kWidth, kHeight, pixels);
  ASSERT_NE(handle, kError);
  // White everywhere first, so a clear that was skipped wrongly shows.
  std::fill_n(BackBuffer(), kScreenWidth * kScreenHeight, 0xFFFFFFFFu);
  // The clear comes before the draw; the white shows whether it reached the screen wherever the
  // picture does not fully replace it.
  ClearBackBuffer();
  SetBlend(BlendMode::kAlpha, c.level);
  ComposeImage(c.x, c.y, handle, true);

  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{2, 2}, std::pair{100, 100}, std::pair{639, 479}}) {
    // The picture reaches past the screen's right and bottom edges in every case, so a point lies
    // under it once it is right of and below the picture's corner; in the shifted case (0, 0) and
    // (2, 2) lie in the uncovered stripe, which must be black.
    const bool under = x >= c.x && y >= c.y;
    const std::uint32_t alpha = (x == 100 && y == 100) ? c.holeAlpha : 0xFF;
    const std::uint32_t want =
        under ? ReferencePixel(kColor, 0xFF000000u, alpha, static_cast<std::uint32_t>(c.level)) : 0xFF000000u;
    EXPECT_EQ(Pixel(x, y), want) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lazy, ClearTest,
    ::testing::Values(ClearCase{"OpaqueFullCover", -20, -20, 0xFF, 255},
                      ClearCase{"ClearPixelInTheCover", -20, -20, 0x00, 255},
                      ClearCase{"HalfTransparentPixel", -20, -20, 0x80, 255},
                      ClearCase{"CoverAtHalfLevel", -20, -20, 0xFF, 128},
                      ClearCase{"ShiftedRightLeavesAStripe", 5, -20, 0xFF, 255}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return info.param.name; });

// Pictures made of runs of clear, opaque and half-transparent pixels of
// every length, so every way a row splits into copied, blended and skipped
// stretches is met, drawn anywhere and at any level: each screen pixel must
// be what the formula gives for it alone.
TEST_F(ComposeTest, RunsOfEveryKindMatchThePixelFormula) {
  // A fixed seed, so a failing trial comes back the same on every run.
  std::mt19937 random(20261214);
  const auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 60; ++trial) {
    // Widths can exceed the screen's while heights stay small, keeping the full-screen check of
    // each trial cheap.
    const int width = uniform(1, 700);
    const int height = uniform(1, 12);
    std::vector<std::uint32_t> pixels;
    while (pixels.size() < static_cast<std::size_t>(width * height)) {
      // Kind 0 is clear, 1 opaque, 2 strictly between; runs of 1 to 40 alike pixels, trimmed below
      // to the picture's size.
      const int kind = uniform(0, 2);
      const int length = uniform(1, 40);
      for (int i = 0; i < length; ++i) {
        const std::uint32_t alpha = kind == 0   ? 0
                                    : kind == 1 ? 255
                                                : static_cast<std::uint32_t>(uniform(1, 254));
        pixels.push_back(alpha << 24 | static_cast<std::uint32_t>(uniform(0, 0xFFFFFF)));
      }
    }
    pixels.resize(static_cast<std::size_t>(width * height));
    // Each trial frees the previous picture, so handles do not pile up over the 60 trials.
    FreeAllImages();
    const int handle = Decode(width, height, pixels);
    ASSERT_NE(handle, kError);
    // From fully off the left (x = -width) to just past the right edge, inclusive, so some trials
    // draw nothing at all.
    const int x = uniform(-width, kScreenWidth);
    const int y = uniform(-height, kScreenHeight);
    // Every third trial runs at full level; every seventh ignores the alpha byte, which the check
    // below models as alpha 255.
    const int level = trial % 3 == 0 ? 255 : uniform(0, 255);
    const bool transparent = trial % 7 != 0;
    std::vector<std::uint32_t> before(BackBuffer(), BackBuffer() + kScreenWidth * kScreenHeight);
    // A random opaque screen, kept in before for the expected values, then copied into the back
    // buffer.
    for (std::uint32_t& p : before) p = kOpaqueBits | static_cast<std::uint32_t>(uniform(0, 0xFFFFFF));
    std::copy(before.begin(), before.end(), BackBuffer());
    SetBlend(BlendMode::kAlpha, level);
    ComposeImage(x, y, handle, transparent);
    for (int sy = 0; sy < kScreenHeight; ++sy) {
      for (int sx = 0; sx < kScreenWidth; ++sx) {
        const int ix = sx - x;
        const int iy = sy - y;
        // Pixels outside the picture must keep their random value.
        std::uint32_t want = before[sy * kScreenWidth + sx];
        if (ix >= 0 && ix < width && iy >= 0 && iy < height) {
          const std::uint32_t p = pixels[iy * width + ix];
          const std::uint32_t alpha = transparent ? p >> 24 : 255;
          want = ReferencePixel(p, want, alpha, static_cast<std::uint32_t>(level));
        }
        ASSERT_EQ(Pixel(sx, sy), want)
            << "trial " << trial << " at " << sx << "," << sy << " (" << width << "x" << height << " at " << x
            << "," << y << ", level " << level << ")";
      }
    }
  }
}

TEST(ColorTest, PacksAndClampsChannels) {
  EXPECT_EQ(PackColor(255, 255, 255), 0xFFFFFF);
  EXPECT_EQ(PackColor(0x12, 0x34, 0x56), 0x123456);
  // Each channel is clamped to 0..255: -1 becomes 0 and 300 becomes 255.
  EXPECT_EQ(PackColor(-1, 300, 128), 0x00FF80);
}

}  // namespace
}  // namespace gamelib::common
