// Asset paths as the game writes them, found on a case-sensitive file system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "gamelib/common/common.h"

namespace gamelib::common {
namespace {

class AssetPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (folder_.Path() / "assets").string();
    folder_.Write("assets/Sounds/piano03.mp3", {1});
    folder_.Write("assets/Images/tile.png", {1});
    folder_.Write("assets/Images/Deep/Er/ball.png", {1});
    folder_.Write("outside.png", {1});  // beside the root: never reachable
    SetAssetRoot(root_);
  }
  void TearDown() override { SetAssetRoot(""); }

  TempFolder folder_;
  std::string root_;
};

TEST_F(AssetPathTest, ResolvesTheGamesPaths) {
  const struct {
    const char* gamePath;
    const char* want;  // under the root; "" for not found
  } cases[] = {
      {"sounds\\piano03.mp3", "/Sounds/piano03.mp3"},
      {"Sounds\\piano03.mp3", "/Sounds/piano03.mp3"},
      {"IMAGES\\TILE.PNG", "/Images/tile.png"},
      {"Images/tile.png", "/Images/tile.png"},
      {"images\\deep\\ER\\Ball.PNG", "/Images/Deep/Er/ball.png"},
      {".\\Images\\tile.png", "/Images/tile.png"},
      {"Images\\\\tile.png", "/Images/tile.png"},
      {"Images\\missing.png", ""},
      {"Missing\\tile.png", ""},
      {"Images", ""},  // a folder is not a file
      {"", ""},
      {"..\\outside.png", ""},
      {"../outside.png", ""},
      {"Images\\..\\..\\outside.png", ""},
      {"Images\\..\\Images\\tile.png", ""},
  };
  for (const auto& c : cases) {
    const std::string want = *c.want != '\0' ? root_ + c.want : "";
    EXPECT_EQ(ResolveAssetPath(c.gamePath), want) << c.gamePath;
  }
  EXPECT_EQ(ResolveAssetPath(nullptr), "");
}

TEST_F(AssetPathTest, RejectsAbsolutePaths) {
  const std::string absolute = root_ + "/Images/tile.png";
  ASSERT_TRUE(std::filesystem::exists(absolute));
  EXPECT_EQ(ResolveAssetPath(absolute.c_str()), "");
  EXPECT_EQ(ResolveAssetPath("\\etc\\passwd"), "");
  EXPECT_EQ(ResolveAssetPath("C:\\Images\\tile.png"), "");
}

TEST_F(AssetPathTest, ExactSpellingWinsOverAnotherCase) {
  folder_.Write("assets/images/tile.png", {2});
  EXPECT_EQ(ResolveAssetPath("images\\tile.png"), root_ + "/images/tile.png");
  EXPECT_EQ(ResolveAssetPath("Images\\tile.png"), root_ + "/Images/tile.png");
}

TEST_F(AssetPathTest, DefaultRootIsBesideTheExecutableElseTheDataFolder) {
  SetAssetRoot("");
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string beside = executable.substr(0, executable.rfind('/')) + "/assets";
  if (std::filesystem::is_directory(beside)) {
    EXPECT_EQ(AssetRoot(), beside);
  } else {
    EXPECT_EQ(AssetRoot(), LUMINOSK_TEST_DATA_DIR);
  }
  SetAssetRoot(root_);
  EXPECT_EQ(AssetRoot(), root_);
}

}  // namespace
}  // namespace gamelib::common
