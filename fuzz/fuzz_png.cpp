// Any bytes to the PNG decoder: a handle or -1, never a crash, a hang or a
// leak. A handle must describe a picture the compositor can walk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gamelib/common/common.h"

namespace common = gamelib::common;

namespace {

volatile std::uint32_t pixelSum;

[[noreturn]] void Fail(const char* what, int handle) {
  std::fprintf(stderr, "fuzz_png: %s (handle %d)\n", what, handle);
  std::abort();
}

// The spans are what the compositor trusts blindly, so a decoded image whose
// spans leave the row or overlap would be read out of bounds later.
void CheckImage(int handle) {
  common::ImageView view;
  if (!common::GetImage(handle, &view)) Fail("a returned handle is not in the table", handle);
  if (view.width <= 0 || view.height <= 0 || view.pixels == nullptr) Fail("empty image", handle);
  for (int y = 0; y < view.height; ++y) {
    const std::uint32_t first = view.rowSpans[y];
    const std::uint32_t last = view.rowSpans[y + 1];
    if (last < first) Fail("row spans run backwards", handle);
    int end = 0;
    for (std::uint32_t s = first; s < last; ++s) {
      const common::ImageSpan& span = view.spans[s];
      if (span.length == 0 || span.start < end || span.start + span.length > view.width) {
        Fail("span leaves its row or overlaps", handle);
      }
      end = span.start + span.length;
    }
  }
  // Every pixel is read once, so the sanitizers see an uninitialised or
  // short pixel buffer.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(view.width) * view.height; ++i) sum += view.pixels[i];
  pixelSum = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int handle = common::DecodePngImage(data, size);
  if (handle != gamelib::kError) {
    if (handle < 0) Fail("a negative handle other than -1", handle);
    CheckImage(handle);
    // Drawing it goes through the clipping and blending paths, at a corner
    // so that clipping on two sides is exercised.
    common::SetBlend(gamelib::BlendMode::kAlpha, data[size - 1]);
    common::ComposeImage(-3, 470, handle, true);
    common::ComposeImage(630, -5, handle, (size & 1) != 0);
  }
  common::FreeAllImages();
  return 0;
}
