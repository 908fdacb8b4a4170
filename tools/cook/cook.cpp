// Cooks the game's pictures and text for the web build, which has neither
// libpng nor a font engine: every picture under the asset folder decoded by
// the desktop's own loader, and every character the game can draw rendered
// by the desktop's own text path, written raw into one file
// (gamelib/web/cooked.h describes it). The web build's pixels are then the
// desktop's by construction.
//
//   luminosk_cook ASSET_FOLDER OUTPUT_FILE
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "gamelib/common/common.h"
#include "gamelib/common/glyphs.h"
#include "gamelib/web/cooked.h"

namespace {

namespace common = gamelib::common;
namespace cooked = gamelib::web::cooked;
namespace fs = std::filesystem;

class Writer {
 public:
  void Word(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  void Words(const std::uint32_t* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Word(values[i]);
  }
  // Bytes, then zeros up to the next word, so every word stays aligned.
  void Bytes(const void* data, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  void Text(const std::string& text) {
    Word(static_cast<std::uint32_t>(text.size()));
    Bytes(text.data(), text.size());
  }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// The files under `folder` by their path from the asset root, in a fixed order.
std::vector<std::string> FilesUnder(const fs::path& root, const char* folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root / folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteImage(Writer& out, const std::string& name) {
  out.Text(name);
  common::ImageView image;
  // A picture the desktop cannot load is kept as missing, with no pixels, so
  // that loading it on the web gives the error handle too.
  if (!common::GetImage(common::LoadImageFile(name.c_str()), &image)) {
    std::fprintf(stderr, "luminosk_cook: %s cannot be loaded; the web build has it missing\n", name.c_str());
    out.Word(0);
    out.Word(0);
    return;
  }
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  const std::uint32_t spanCount = image.rowSpans[image.height];
  out.Word(static_cast<std::uint32_t>(image.width));
  out.Word(static_cast<std::uint32_t>(image.height));
  out.Words(image.pixels, pixels);
  out.Words(image.rowSpans, static_cast<std::size_t>(image.height) + 1);
  for (std::uint32_t i = 0; i < spanCount; ++i) {
    const common::ImageSpan& span = image.spans[i];
    out.Word(span.start | (static_cast<std::uint32_t>(span.length) << 16));
    out.Word(span.opaque ? 1 : 0);
  }
  // Whether the picture has parts to blend; the reader spreads their alpha itself.
  out.Word(image.spread != nullptr ? 1 : 0);
}

void WriteGlyph(Writer& out, char32_t c) {
  const common::Glyph& glyph = common::FindGlyph(c);
  out.Word(static_cast<std::uint32_t>(c));
  for (const int value : {glyph.offsetX, glyph.offsetY, glyph.width, glyph.height, glyph.advance}) {
    out.Word(static_cast<std::uint32_t>(value));
  }
  out.Bytes(common::GlyphCoverage(glyph), static_cast<std::size_t>(glyph.width) * glyph.height);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: luminosk_cook ASSET_FOLDER OUTPUT_FILE\n");
    return 2;
  }
  const fs::path root = argv[1];
  common::SetAssetRoot(root.string());
  if (common::OpenFont() != 0) return 1;  // it has said why

  Writer out;
  out.Word(cooked::kMagic);
  const std::vector<std::string> images = FilesUnder(root, "Images");
  out.Word(static_cast<std::uint32_t>(images.size()));
  for (const std::string& name : images) WriteImage(out, name);

  std::vector<char32_t> characters;
  for (char32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
  for (const char32_t c : common::kRequiredExtras) characters.push_back(c);
  characters.push_back(common::kReplacementCharacter);
  out.Word(static_cast<std::uint32_t>(characters.size()));
  for (const char32_t c : characters) WriteGlyph(out, c);

  const std::vector<std::string> sounds = FilesUnder(root, "Sounds");
  out.Word(static_cast<std::uint32_t>(sounds.size()));
  for (const std::string& name : sounds) out.Text(name);

  // Written with gzip, which the page undoes as the file arrives: a fifth
  // of the bytes to fetch before the first picture. Any static server sends
  // it as it is.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  gzFile file = gzopen(temporary.c_str(), "wb9");
  const auto size = static_cast<unsigned>(out.bytes().size());
  const bool written = file != nullptr && gzwrite(file, out.bytes().data(), size) == static_cast<int>(size);
  if ((file != nullptr && gzclose(file) != Z_OK) || !written || std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "luminosk_cook: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
