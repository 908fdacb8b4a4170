// PNG decoding: every colour type to straight-alpha RGBA, and bad bytes of
// every kind to the error handle without a crash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "gamelib/common/common.h"
#include "png_writer.h"

namespace gamelib::common {
namespace {

using gamelib::testing::EncodeArgb;
using gamelib::testing::EncodePng;
using gamelib::testing::PngPicture;
using gamelib::testing::PngClaimingSize;
using Bytes = std::vector<std::uint8_t>;

// Passes the vector's bytes and size straight through, so the empty "zero bytes" case reaches the
// decoder with a size of zero.
int Decode(const Bytes& bytes) { return DecodePngImage(bytes.data(), bytes.size()); }

// Copies width*height pixels out of the view for comparison; a handle GetImage refuses yields an
// empty vector, which differs from any non-empty expectation.
std::vector<std::uint32_t> PixelsOf(int handle) {
  ImageView view;
  if (!GetImage(handle, &view)) return {};
  return {view.pixels, view.pixels + view.width * view.height};
}

class PngTest : public ::testing::Test {
 protected:
  // Freeing every image after each test empties the handle table, which
  // HandlesCountUpAndIndexTheTable needs in order to see handles 0 and 1.
  void TearDown() override { FreeAllImages(); }
};

// One colour-type case: a picture to encode, and the straight-alpha pixels the decoder must
// return, named in failure messages.
struct ColorCase {
  const char* name;
  PngPicture picture;
  std::vector<std::uint32_t> want;  // 0xAARRGGBB
};

// Builds a one-row picture; `rows` must hold exactly that packed row, because EncodePng divides
// rows.size() by height to find the row stride.
PngPicture Picture(int width, int colorType, int bitDepth, Bytes rows) {
  PngPicture p;
  p.width = width;
  p.height = 1;
  p.colorType = colorType;
  p.bitDepth = bitDepth;
  p.rows = std::move(rows);
  return p;
}

std::vector<ColorCase> ColorCases() {
  std::vector<ColorCase> cases;
  cases.push_back({"grey8",
                   Picture(3, PNG_COLOR_TYPE_GRAY, 8, {0x00, 0x40, 0xFF}),
                   {0xFF000000, 0xFF404040, 0xFFFFFFFF}});
  // 1-bit grey stretches to the full range: 1 is white.
  cases.push_back(
      {"grey1", Picture(3, PNG_COLOR_TYPE_GRAY, 1, {0b10100000}), {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}});
  // 16 bits scale to 8 with rounding: 0x12FF is 18.92 of 255, so 0x13.
  cases.push_back(
      {"grey16", Picture(2, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0xFF, 0xAB, 0xAB}), {0xFF131313, 0xFFABABAB}});
  // Alpha is not premultiplied: grey 0x80 with alpha 0 must still come back as 0x00808080.
  cases.push_back({"greyAlpha",
                   Picture(2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x80, 0x00, 0x20, 0xC0}),
                   {0x00808080, 0xC0202020}});
  // The file holds R, G, B in that order, which lands as 0xFFRRGGBB.
  cases.push_back({"rgb8",
                   Picture(2, PNG_COLOR_TYPE_RGB, 8, {0x12, 0x34, 0x56, 0xFE, 0xDC, 0xBA}),
                   {0xFF123456, 0xFFFEDCBA}});
  // Each 16-bit channel here is a byte repeated, so scaling is exact: 0xFFFF/257 is 0xFF and
  // 0x8080/257 is 0x80.
  cases.push_back(
      {"rgb16", Picture(1, PNG_COLOR_TYPE_RGB, 16, {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80}), {0xFFFF0080}});
  // File order is R, G, B, A, so bytes 1, 2, 3, 4 become 0x04010203.
  cases.push_back({"rgba8",
                   Picture(2, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 250, 251, 252, 253}),
                   {0x04010203, 0xFDFAFBFC}});
  cases.push_back({"rgba16",
                   Picture(1, PNG_COLOR_TYPE_RGBA, 16, {0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0x7F, 0x7F}),
                   {0x7F102030}});
  PngPicture palette = Picture(4, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 1});
  palette.palette = {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x10, 0x20, 0x30}};
  palette.paletteAlpha = {0x00, 0x80};  // the third entry has none: opaque
  // Index 0 takes alpha 0, index 1 alpha 0x80, and index 2 lies past the two tRNS entries.
  cases.push_back({"paletteTrns", palette, {0x00FF0000, 0x8000FF00, 0xFF102030, 0x8000FF00}});
  // Two 4-bit indices per byte, high nibble first: 0x10 gives indices 1 and 0, and 0x20's high
  // nibble gives 2; its low nibble is padding past width 3.
  PngPicture palette4 = Picture(3, PNG_COLOR_TYPE_PALETTE, 4, {0x10, 0x20});
  palette4.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  cases.push_back({"palette4", palette4, {0xFF040506, 0xFF010203, 0xFF070809}});
  PngPicture greyKey = Picture(2, PNG_COLOR_TYPE_GRAY, 8, {0x33, 0x34});
  greyKey.greyTransparent = true;
  greyKey.transparentColor.gray = 0x33;
  // Only a sample exactly equal to the key 0x33 loses its alpha; 0x34 stays opaque.
  cases.push_back({"greyTrns", greyKey, {0x00333333, 0xFF343434}});
  PngPicture rgbKey = Picture(2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 1, 2, 4});
  rgbKey.greyTransparent = true;
  rgbKey.transparentColor.red = 1;
  rgbKey.transparentColor.green = 2;
  rgbKey.transparentColor.blue = 3;
  // All three channels must match the key: (1, 2, 4) differs only in blue and stays opaque.
  cases.push_back({"rgbTrns", rgbKey, {0x00010203, 0xFF010204}});
  return cases;
}

TEST_F(PngTest, EveryColourTypeDecodesToStraightRgba) {
  for (const ColorCase& c : ColorCases()) {
    const int handle = Decode(EncodePng(c.picture));
    // ASSERT inside the loop stops the whole test at the first case that fails to decode.
    ASSERT_NE(handle, kError) << c.name;
    ImageView view;
    ASSERT_TRUE(GetImage(handle, &view));
    EXPECT_EQ(view.width, c.picture.width) << c.name;
    EXPECT_EQ(view.height, 1) << c.name;
    EXPECT_EQ(PixelsOf(handle), c.want) << c.name;
  }
}

TEST_F(PngTest, InterlacedDecodesLikePlain) {
  std::vector<std::uint32_t> pixels(9 * 7);
  // For i up to 62 the product stays below 2^24, so every pixel's alpha byte is exactly 0x80 and
  // its colour differs from its neighbours'.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0x80000000u | static_cast<std::uint32_t>(i * 0x030507);
  PngPicture picture;
  picture.width = 9;
  picture.height = 7;
  for (std::uint32_t p : pixels) {
    // Shifts 16, 8, 0, 24 write R, G, B, A in file order, as EncodeArgb does.
    for (int shift : {16, 8, 0, 24}) picture.rows.push_back(static_cast<std::uint8_t>(p >> shift));
  }
  picture.interlace = PNG_INTERLACE_ADAM7;
  const int handle = Decode(EncodePng(picture));
  ASSERT_NE(handle, kError);
  EXPECT_EQ(PixelsOf(handle), pixels);
}

TEST_F(PngTest, HandlesCountUpAndIndexTheTable) {
  const int first = Decode(EncodeArgb(1, 1, {0xFF010101}));
  const int second = Decode(EncodeArgb(1, 1, {0xFF020202}));
  // Handles are expected to count from 0 in decode order.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(PixelsOf(first), std::vector<std::uint32_t>{0xFF010101});
  EXPECT_EQ(PixelsOf(second), std::vector<std::uint32_t>{0xFF020202});
  FreeAllImages();
  ImageView view;
  // After FreeAllImages an old handle must be refused.
  EXPECT_FALSE(GetImage(first, &view));
}

TEST_F(PngTest, BadBytesGiveTheErrorHandle) {
  const Bytes good = EncodeArgb(5, 4, std::vector<std::uint32_t>(20, 0xFF336699));
  ASSERT_NE(Decode(good), kError);
  Bytes flipped = good;
  flipped[good.size() - 20] ^= 0x5A;  // inside the image data: its CRC no longer matches
  Bytes badSignature = good;
  // A wrong second signature byte must be refused even though every chunk after it is intact.
  badSignature[1] = 'Q';
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"zero bytes", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"bad signature", badSignature},
      {"corrupt data", flipped},
      {"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
      {"oversized", PngClaimingSize(100000, 100000)},
      {"too many pixels", PngClaimingSize(4097, 4097)},
      {"too wide", PngClaimingSize(1u << 20, 1)},
      {"zero width", PngClaimingSize(0, 10)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), kError) << c.name;
  // A null pointer with a nonzero length must also give kError.
  EXPECT_EQ(DecodePngImage(nullptr, 100), kError);
}

TEST_F(PngTest, EveryTruncationGivesTheErrorHandle) {
  const Bytes good = EncodeArgb(6, 6, std::vector<std::uint32_t>(36, 0x80FF8000));
  // IEND carries no data; a file cut inside it may still hold the whole picture.
  const std::size_t iendStart = good.size() - 12;
  for (std::size_t length = 0; length < iendStart; ++length) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    // Every cut from zero bytes up to the start of IEND must fail; ASSERT stops at the first
    // length that decodes.
    ASSERT_EQ(Decode(cut), kError) << "cut at " << length << " of " << good.size();
  }
}

// PngClaimingSize stores only a tiny zlib stream, so the 4096 pixels the header promises are
// missing.
TEST_F(PngTest, ValidHeaderWithTruncatedPixelsGivesTheErrorHandle) {
  // The header is honest and small, the data stops short of it.
  EXPECT_EQ(Decode(PngClaimingSize(64, 64)), kError);
}

}  // namespace
}  // namespace gamelib::common
