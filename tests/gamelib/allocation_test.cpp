// A steady frame allocates nothing: every allocation of this program is
// counted while the frames run.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "common/alloc_counter.h"
#include "common/temp_folder.h"
#include "gamelib/gamelib.h"
#include "gamelib/headless.h"
#include "png_writer.h"

namespace gamelib {
namespace {

TEST(AllocationTest, SteadyFrameAllocatesNothing) {
  TempFolder assets;
  std::vector<std::uint32_t> cell(28 * 28, 0xFF405060);
  for (int i = 0; i < 28; ++i) cell[i * 28 + i] = 0x00000000;  // some transparency: the blend path
  assets.Write("Images/cell.png", testing::EncodeArgb(28, 28, cell));
  assets.Write("Images/black0083.png",
               testing::EncodeArgb(660, 500, std::vector<std::uint32_t>(660 * 500, 0xFF101830)));
  // The draws are not kept at all, or handed over frame by frame in a list
  // the backend reuses (the fuzzer's way of checking every frame).
  std::size_t handedOver = 0;
  const struct {
    const char* name;
    bool observed;
  } modes[] = {{"draws not kept", false}, {"each frame handed over", true}};
  for (const auto& mode : modes) {
    headless::Script script;
    script.assetRoot = assets.Path().string();
    script.recordDraws = false;
    if (mode.observed) {
      script.onFrame = [&handedOver](int, std::span<const headless::DrawCall> draws) { handedOver += draws.size(); };
    }
    script.steps = {{0, 100, 100, kMouseLeft, {{key::kEnter, 1}}}};
    headless::Begin(script);
    ASSERT_EQ(StartLibrary(), 0);
    const int background = LoadImage("Images\\black0083.png");
    const int image = LoadImage("Images\\cell.png");
    const int white = MakeColor(255, 255, 255);
    ASSERT_NE(image, kError);

    const auto frame = [&](int stage) {
      if (HandleMessages() != 0 || ClearDrawTarget() != 0) return false;
      DrawImage(-20, -20, background, true);
      for (int i = 0; i < 20; ++i) DrawImage(28 * i, 52, image, true);  // a row of cells
      SetBlendMode(BlendMode::kAlpha, 128);
      DrawImage(100, 100, image, true);
      SetBlendMode(BlendMode::kNone, 0);
      DrawFormattedText(10, 10, white, "STAGE%d", stage);
      DrawFormattedText(80, 438, white, "\u00D7 %d ", stage % 4);
      DrawFormattedText(40, 60, white, "\u2460\u2461\u2462\u2463\n");
      int x = 0, y = 0;
      ReadMousePosition(&x, &y);
      if (ReadMouseButtons() == 0 || ReadKey(key::kEnter) != 1) return false;
      return PresentFrame() == 0;
    };
    ASSERT_TRUE(frame(1)) << mode.name;  // the first frame may fill caches
    alloc_counter::Enable(true);
    bool framesRan = true;
    for (int stage = 1; stage <= 20; ++stage) framesRan = framesRan && frame(stage);
    alloc_counter::Enable(false);
    ASSERT_TRUE(framesRan) << mode.name;
    EXPECT_EQ(alloc_counter::TakeCount(), 0) << mode.name;
    EndLibrary();
  }
  EXPECT_EQ(handedOver, 21u * 25u);  // every draw of the observed run reached the observer
}

}  // namespace
}  // namespace gamelib
