// Asset paths as the game writes them, found on a case-sensitive file system,
// and what a cache of them keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "gamelib/common/common.h"
#include "png_writer.h"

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

// Where a program finds its data by the layout it lies in: the build tree,
// an install in either layout (moved to another prefix, so only its own
// place can lead to it), and a copy with no data beside it, which falls back
// to the folder the build was configured for.
TEST(AssetRootBesideTest, FindsTheDataOfEachLayout) {
  const struct {
    const char* layout;
    const char* program;  // the program's folder
    std::vector<const char*> folders;
    const char* want;  // "" for the configured data folder
  } cases[] = {
      {"build tree", "build/bin", {"build/bin/assets/Images"}, "build/bin/assets"},
      {"install", "usr/bin", {"usr/share/luminosk/Images"}, "usr/bin/../share/luminosk"},
      {"Debian's games layout", "usr/games", {"usr/share/games/luminosk/Images"}, "usr/games/../share/games/luminosk"},
      {"build tree beside an install", "usr/bin", {"usr/bin/assets", "usr/share/luminosk"}, "usr/bin/assets"},
      {"no data beside", "copy", {"copy/Images"}, ""},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    for (const char* made : c.folders) std::filesystem::create_directories(folder.Path() / made);
    const std::string program = (folder.Path() / c.program).string();
    std::filesystem::create_directories(program);  // ".." is taken from a folder that is there
    const std::string want = *c.want != '\0' ? (folder.Path() / c.want).string() : LUMINOSK_TEST_DATA_DIR;
    EXPECT_EQ(AssetRootBeside(program), want) << c.layout;
    const std::vector<std::string> folders = AssetFoldersBeside(program);
    EXPECT_EQ(folders.back(), LUMINOSK_TEST_DATA_DIR) << c.layout;
    EXPECT_EQ(folders.front(), program + "/assets") << c.layout;
  }
}

// The one pixel of the picture behind a handle, or 0 for none.
std::uint32_t PixelOf(int handle) {
  ImageView view;
  return GetImage(handle, &view) ? view.pixels[0] : 0;
}

class AssetCacheTest : public AssetPathTest {
 protected:
  void TearDown() override {
    FreeAllImages();
    AssetPathTest::TearDown();
  }
  void WritePicture(const std::string& relative, std::uint32_t pixel) {
    folder_.Write(relative, gamelib::testing::EncodeArgb(1, 1, {pixel}));
  }

  AssetCache cache_;
};

TEST_F(AssetCacheTest, KeepsWhereAPathLedUntilTheRootChanges) {
  EXPECT_EQ(ResolveAssetPath("sounds\\piano03.mp3", &cache_), root_ + "/Sounds/piano03.mp3");
  // Found once: the file's going shows only without the cache.
  std::filesystem::remove(root_ + "/Sounds/piano03.mp3");
  EXPECT_EQ(ResolveAssetPath("sounds\\piano03.mp3"), "");
  EXPECT_EQ(ResolveAssetPath("sounds\\piano03.mp3", &cache_), root_ + "/Sounds/piano03.mp3");
  // What was not found is looked for again.
  EXPECT_EQ(ResolveAssetPath("Images\\late.png", &cache_), "");
  folder_.Write("assets/Images/late.png", {1});
  EXPECT_EQ(ResolveAssetPath("Images\\late.png", &cache_), root_ + "/Images/late.png");

  const std::string other = (folder_.Path() / "other").string();
  folder_.Write("other/sounds/piano03.mp3", {1});
  SetAssetRoot(other);
  EXPECT_EQ(ResolveAssetPath("sounds\\piano03.mp3", &cache_), other + "/sounds/piano03.mp3");
  EXPECT_EQ(ResolveAssetPath("Images\\late.png", &cache_), "");
}

TEST_F(AssetCacheTest, KeepsDecodedPicturesPastTheFreeingOfAllImages) {
  WritePicture("assets/Images/tile.png", 0xFF010203);
  WritePicture("assets/Images/wall.png", 0xFF040506);
  ASSERT_EQ(LoadImageFile("Images\\tile.png", &cache_), 0);
  ASSERT_EQ(LoadImageFile("Images\\wall.png", &cache_), 1);
  FreeAllImages();
  // The file changes, which only a load without the cache sees.
  WritePicture("assets/Images/tile.png", 0xFF0A0B0C);
  const int wall = LoadImageFile("Images\\wall.png", &cache_);
  const int kept = LoadImageFile("Images\\tile.png", &cache_);
  const int read = LoadImageFile("Images\\tile.png");
  EXPECT_EQ(wall, 0);  // handles count up from the empty table as ever
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(PixelOf(wall), 0xFF040506u);
  EXPECT_EQ(PixelOf(kept), 0xFF010203u);
  EXPECT_EQ(PixelOf(read), 0xFF0A0B0Cu);

  // A file that does not decode is not kept.
  folder_.Write("assets/Images/bad.png", {1, 2, 3});
  EXPECT_EQ(LoadImageFile("Images\\bad.png", &cache_), kError);
  WritePicture("assets/Images/bad.png", 0xFF0D0E0F);
  EXPECT_EQ(PixelOf(LoadImageFile("Images\\bad.png", &cache_)), 0xFF0D0E0Fu);

  const std::string other = (folder_.Path() / "other").string();
  WritePicture("other/Images/tile.png", 0xFF102030);
  SetAssetRoot(other);
  EXPECT_EQ(PixelOf(LoadImageFile("Images\\tile.png", &cache_)), 0xFF102030u);
  EXPECT_EQ(LoadImageFile("Images\\wall.png", &cache_), kError);
}

std::vector<std::string> problemsSeen;
void NoteProblem(const char* line) { problemsSeen.emplace_back(line); }

// The line goes to the backend's handler (the window's message box) as well
// as to standard error, once pictures were asked for and none was found.
TEST_F(AssetPathTest, NoPictureFoundIsReportedWithTheFoldersLookedIn) {
  const struct {
    const char* name;
    std::vector<const char*> loads;
    bool reported;
  } cases[] = {
      {"every picture missing", {"Images\\wall.png", "Images\\ball.png"}, true},
      {"one found among the missing", {"Images\\wall.png", "Images\\tile.png"}, false},
      {"none asked for", {}, false},
  };
  SetProblemHandler(NoteProblem);
  for (const auto& c : cases) {
    problemsSeen.clear();
    for (const char* load : c.loads) LoadImageFile(load);
    ::testing::internal::CaptureStderr();
    ReportIfNoPictureFound();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string want = "luminosk: no pictures found; looked in " + root_;
    EXPECT_EQ(err, c.reported ? want + "\n" : "") << c.name;
    EXPECT_EQ(problemsSeen, c.reported ? std::vector<std::string>{want} : std::vector<std::string>{}) << c.name;
    // Said once: the next frame counts afresh.
    ::testing::internal::CaptureStderr();
    ReportIfNoPictureFound();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
  }
  SetProblemHandler(nullptr);
  FreeAllImages();
}

}  // namespace
}  // namespace gamelib::common
