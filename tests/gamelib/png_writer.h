// Writes PNG files in memory, of any colour type and bit depth, for the
// tests and the benchmark; the pictures are made up where they are used.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gamelib::testing {

struct PngPicture {
  int width = 1;
  int height = 1;
  int colorType = PNG_COLOR_TYPE_RGBA;
  int bitDepth = 8;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<std::uint8_t> rows;          // packed as the file holds them, row after row
  std::vector<png_color> palette;          // palette pictures only
  std::vector<std::uint8_t> paletteAlpha;  // tRNS of a palette picture
  bool greyTransparent = false;            // tRNS of a grey or RGB picture
  png_color_16 transparentColor{};
};

inline std::vector<std::uint8_t> EncodePng(const PngPicture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write failed");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
               picture.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty()) {
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  }
  if (!picture.paletteAlpha.empty()) {
    png_set_tRNS(png, info, picture.paletteAlpha.data(), static_cast<int>(picture.paletteAlpha.size()),
                 nullptr);
  } else if (picture.greyTransparent) {
    png_set_tRNS(png, info, nullptr, 0, &picture.transparentColor);
  }
  png_write_info(png, info);
  const std::size_t rowBytes = picture.rows.size() / static_cast<std::size_t>(picture.height);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(picture.rows.data() + y * rowBytes);
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An 8-bit RGBA picture from 0xAARRGGBB pixels, row-major.
inline std::vector<std::uint8_t> EncodeArgb(int width, int height, const std::vector<std::uint32_t>& pixels) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rows.reserve(pixels.size() * 4);
  for (std::uint32_t p : pixels) {
    picture.rows.push_back(static_cast<std::uint8_t>(p >> 16));
    picture.rows.push_back(static_cast<std::uint8_t>(p >> 8));
    picture.rows.push_back(static_cast<std::uint8_t>(p));
    picture.rows.push_back(static_cast<std::uint8_t>(p >> 24));
  }
  return EncodePng(picture);
}

// A chunk with its length and CRC, for files made by hand.
inline std::vector<std::uint8_t> PngChunk(const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  const auto put32 = [&out](std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
  return out;
}

// A well-formed RGBA file whose header claims width x height; its image data
// is a single small IDAT, so only the header's size can refuse it (a loader
// that trusted the header would try to allocate it all).
inline std::vector<std::uint8_t> PngClaimingSize(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {width, height}) {
    for (int shift : {24, 16, 8, 0}) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGBA, 0, 0, 0});
  for (const std::vector<std::uint8_t>& chunk : {PngChunk("IHDR", ihdr),
                                                 PngChunk("IDAT", {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF}),
                                                 PngChunk("IEND", {})}) {
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

}  // namespace gamelib::testing
