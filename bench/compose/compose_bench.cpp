// One frame of the placement screen, composed as the game draws it: the
// background across the whole screen, 250 cells, one half-transparent cell
// under the pointer and 30 short texts. Goal: under 0.3 ms on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gamelib/common/blend.h"
#include "gamelib/common/common.h"
#include "png_writer.h"

namespace gamelib::common {
namespace {

constexpr int kCell = 28;

std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

int Decode(int width, int height, const std::vector<std::uint32_t>& pixels) {
  const std::vector<std::uint8_t> png = testing::EncodeArgb(width, height, pixels);
  return DecodePngImage(png.data(), png.size());
}

// Pictures with the alpha the real ones have: an opaque textured
// background, opaque tiles and walls, and mirrors, arrows and a ball with
// transparent parts and soft edges.
struct Pictures {
  int background = kError;
  std::vector<int> cells;
};

Pictures MakePictures() {
  Pictures pictures;
  std::vector<std::uint32_t> background(660 * 500);
  for (int y = 0; y < 500; ++y) {
    for (int x = 0; x < 660; ++x) {
      background[y * 660 + x] = Argb(255, 10 + (x * 7 + y * 3) % 9, 14 + (x ^ y) % 7, 40 + y / 25);
    }
  }
  pictures.background = Decode(660, 500, background);

  std::vector<std::uint32_t> tile(kCell * kCell), wall(kCell * kCell), mirror(kCell * kCell),
      arrow(kCell * kCell), ball(kCell * kCell);
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      const int i = y * kCell + x;
      const bool edge = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
      tile[i] = edge ? Argb(255, 90, 100, 115) : Argb(255, 60, 70, 85);
      wall[i] = Argb(255, 120 + (x * y) % 20, 120, 128);
      const int band = std::abs(x - y);
      mirror[i] = band < 3 ? Argb(band == 2 ? 128 : 255, 150, 230, 255) : 0;
      arrow[i] = (x >= 6 && x < 22 && std::abs(y - 14) <= (x - 6) / 2) ? Argb(255, 255, 170, 40) : 0;
      const double r = std::hypot(x - 13.5, y - 13.5);
      ball[i] = r < 7   ? Argb(255, 255, 240, 200)
                : r < 9 ? Argb(static_cast<std::uint32_t>(255 * (9 - r) / 2), 255, 200, 120)
                        : 0;
    }
  }
  for (const auto* picture : {&tile, &wall, &mirror, &arrow, &ball}) {
    pictures.cells.push_back(Decode(kCell, kCell, *picture));
  }
  return pictures;
}

void DrawCells(const Pictures& pictures) {
  for (int i = 0; i < 250; ++i) {
    const int column = i % 20;
    const int row = i / 20;
    ComposeImage(26 + kCell * column, 52 + kCell * row, pictures.cells[i % pictures.cells.size()], true);
  }
  SetBlend(BlendMode::kAlpha, 128);
  ComposeImage(26 + kCell * 7, 52 + kCell * 5, pictures.cells[2], true);
  SetBlend(BlendMode::kNone, 0);
}

void DrawTexts() {
  static const char* const kTexts[] = {"STAGE12", "\u00D7 3 ", "\u00D7 0 ", "\u2460",  "\u2461",
                                       "\u2462",  "\u2463",    "NEXT",      "RETRY\n", "1 2 3"};
  for (int i = 0; i < 30; ++i) ComposeText(20 + (i % 6) * 100, 20 + (i / 6) * 90, 0xFFFFFF, kTexts[i % 10]);
}

void BM_ComposeFrame(benchmark::State& state) {
  const Pictures pictures = MakePictures();
  OpenFont();
  for (auto _ : state) {
    ComposeImage(-20, -20, pictures.background, true);
    DrawCells(pictures);
    DrawTexts();
    benchmark::DoNotOptimize(BackBuffer()[0]);
  }
  FreeAllImages();
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the game's own pictures from the assets folder beside
// the program, cells mostly tiles as on a real board.
void BM_ComposeFrameGameAssets(benchmark::State& state) {
  const int background = LoadImageFile("Images\\black0083.png");
  std::vector<int> cells;
  for (const char* name :
       {"tile", "tile", "tile", "tile", "tile", "tile", "wall", "slash1", "arrow", "slash1_b"}) {
    cells.push_back(LoadImageFile((std::string("Images\\") + name + ".png").c_str()));
  }
  if (background == kError || std::count(cells.begin(), cells.end(), kError) > 0) {
    state.SkipWithError("the game's images are not beside the program");
    return;
  }
  OpenFont();
  for (auto _ : state) {
    ComposeImage(-20, -20, background, true);
    for (int i = 0; i < 250; ++i)
      ComposeImage(26 + kCell * (i % 20), 52 + kCell * (i / 20), cells[i % cells.size()], true);
    SetBlend(BlendMode::kAlpha, 128);
    ComposeImage(26 + kCell * 7, 52 + kCell * 5, cells[7], true);
    SetBlend(BlendMode::kNone, 0);
    DrawTexts();
    benchmark::DoNotOptimize(BackBuffer()[0]);
  }
  FreeAllImages();
}
BENCHMARK(BM_ComposeFrameGameAssets)->Unit(benchmark::kMicrosecond);

// The parts of the frame, to see where its time goes; the game also clears
// the back buffer before each frame.
void BM_Clear(benchmark::State& state) {
  for (auto _ : state) {
    ClearBackBuffer();
    benchmark::DoNotOptimize(BackBuffer()[0]);
  }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

void BM_Background(benchmark::State& state) {
  const Pictures pictures = MakePictures();
  for (auto _ : state) {
    ComposeImage(-20, -20, pictures.background, true);
    benchmark::DoNotOptimize(BackBuffer()[0]);
  }
  FreeAllImages();
}
BENCHMARK(BM_Background)->Unit(benchmark::kMicrosecond);

void BM_Cells(benchmark::State& state) {
  const Pictures pictures = MakePictures();
  for (auto _ : state) {
    DrawCells(pictures);
    benchmark::DoNotOptimize(BackBuffer()[0]);
  }
  FreeAllImages();
}
BENCHMARK(BM_Cells)->Unit(benchmark::kMicrosecond);

void BM_Texts(benchmark::State& state) {
  OpenFont();
  for (auto _ : state) {
    DrawTexts();
    benchmark::DoNotOptimize(BackBuffer()[0]);
  }
}
BENCHMARK(BM_Texts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gamelib::common

BENCHMARK_MAIN();

namespace gamelib::common {
namespace {
// The blend loop alone over whole screen rows, per pixel.
void BM_BlendRow(benchmark::State& state) {
  std::vector<std::uint32_t> src(kScreenWidth);
  for (int i = 0; i < kScreenWidth; ++i) src[i] = Argb(i & 255, i & 127, 200, 17);
  for (auto _ : state) {
    for (int y = 0; y < kScreenHeight; ++y)
      BlendImageRow(BackBuffer() + y * kScreenWidth, src.data(), kScreenWidth, 128, true);
    benchmark::DoNotOptimize(BackBuffer()[0]);
  }
  state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_BlendRow)->Unit(benchmark::kMicrosecond);
}  // namespace
}  // namespace gamelib::common
