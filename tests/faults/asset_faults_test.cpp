// The game played with one asset file missing or damaged: it starts, plays
// and saves as ever, and only that picture or sound is gone. Each case
// replays the input of one reference game, played once with every file in
// place, so the two records can be compared call for call.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/game_test_support.h"
#include "gamelib/png_writer.h"
#include "win_main.h"

namespace game_test {
namespace {

namespace fs = std::filesystem;
using gamelib::headless::GetRecord;

constexpr int kStagesPlayed = 4;
constexpr int kResultFramesBeforeClose = 5;

int CountSounds(const Record& record, const std::string& name) {
  return static_cast<int>(SoundPresents(record, name).size());
}

// The reference player goes by what it hears. It fails stage 1 once, with
// the pointer resting on the field so that the pointer tool is drawn, then
// retries and clears it, and clears stages 2 to 4. Between them these draw
// all seventeen pictures: the left and up arrows first appear in stages 2
// and 3, the fixed mirrors in stage 4.
InputStep ReferenceInput(int presents) {
  const Record& record = GetRecord();
  const SoundCall* last = LastSound(record);
  if (last == nullptr) return Hold(LabelPoint(1));
  const int clears = CountSounds(record, kClearSound);
  if (clears == kStagesPlayed) return Hover(kNowhere);  // stays on the last result
  if (last->name == kClearSound || last->name == kFailSound) return Hold(kContinuePoint);
  const int frame = presents - last->present;
  if (CountSounds(record, kFailSound) == 0) {
    return frame < EnterFrame({}) ? Hover(CellPoint(5, 5)) : Keys({{gamelib::key::kEnter, 1}});
  }
  return PlacementInput(SolutionOf(clears + 1), frame);
}

struct Reference {
  std::map<int, InputStep> inputs;  // what the player gave, by presents made
  int closeAtMessage = 0;
  int status = 0;
  std::vector<unsigned char> save;
  Record record;
};

// Played once per process, in a folder of its own, with the assets of the
// source tree.
const Reference& TheReference(const fs::path& folder) {
  static std::optional<Reference> reference;
  if (reference) return *reference;
  Reference made;
  const fs::path previous = fs::current_path();
  fs::create_directories(folder);
  fs::current_path(folder);

  Script script;
  script.composePixels = false;
  script.input = [&made](int presents) {
    InputStep step = ReferenceInput(presents);
    made.inputs.emplace(presents, step);
    return step;
  };
  script.closeWhen = [&made](int message) {
    const Record& record = GetRecord();
    const std::vector<int> clears = SoundPresents(record, kClearSound);
    if (made.closeAtMessage == 0 && static_cast<int>(clears.size()) == kStagesPlayed &&
        record.presents - clears.back() >= kResultFramesBeforeClose) {
      made.closeAtMessage = message;
    }
    return made.closeAtMessage != 0;
  };
  script.maxPresents = 20'000;
  gamelib::headless::Begin(std::move(script));
  made.status = WinMain();
  made.record = GetRecord();
  made.save = ReadBytes(folder / "Savedata.dat").value_or(Bytes{});
  fs::current_path(previous);
  reference = std::move(made);
  return *reference;
}

// Follows a run's draws frame by frame, as the backend hands them over, along
// the reference's draws less those of one picture, and keeps the first pair
// that differs, ignoring the handle (a file that failed to load moves every
// later handle). The run keeps no record of its own draws.
class DrawsFollow {
 public:
  DrawsFollow(const std::vector<DrawCall>& reference, std::string gone)
      : reference_(reference), gone_(std::move(gone)) {}

  void Take(std::span<const DrawCall> draws) {
    for (const DrawCall& draw : draws) {
      goneDrawn_ = goneDrawn_ || (!gone_.empty() && draw.name == gone_);
      SkipGone();
      if (differs_ < 0 && (next_ == reference_.size() || !Same(reference_[next_], draw))) {
        differs_ = taken_;
        if (next_ < reference_.size()) expected_ = reference_[next_];
        got_ = draw;
      }
      if (next_ < reference_.size()) ++next_;
      ++taken_;
    }
  }
  // After the run: the index of the first draw that differs, -1 when none
  // does, the count of the shorter list when one ends early.
  long Differs() {
    SkipGone();
    if (differs_ < 0 && next_ < reference_.size()) {
      differs_ = taken_;
      expected_ = reference_[next_];
    }
    return differs_;
  }
  bool GoneDrawn() const { return goneDrawn_; }
  const std::optional<DrawCall>& Expected() const { return expected_; }
  const std::optional<DrawCall>& Got() const { return got_; }

 private:
  static bool Same(const DrawCall& a, const DrawCall& b) {
    return a.kind == b.kind && a.present == b.present && a.name == b.name && a.x == b.x && a.y == b.y &&
           a.level == b.level && a.color == b.color;
  }
  void SkipGone() {
    while (next_ < reference_.size() && !gone_.empty() && reference_[next_].name == gone_) ++next_;
  }

  const std::vector<DrawCall>& reference_;
  const std::string gone_;
  std::size_t next_ = 0;  // in the reference
  long taken_ = 0;        // draws of the run so far
  long differs_ = -1;
  bool goneDrawn_ = false;
  std::optional<DrawCall> expected_, got_;
};

std::string Describe(const std::optional<DrawCall>& draw) {
  if (!draw) return "(none)";
  return draw->name + " at " + std::to_string(draw->x) + "," + std::to_string(draw->y) + " level " +
         std::to_string(draw->level) + " in frame " + std::to_string(draw->present);
}

template <typename Call>
std::vector<Call> Without(const std::vector<Call>& calls, const std::string& name) {
  std::vector<Call> kept;
  for (const Call& call : calls) {
    if (call.name != name) kept.push_back(call);
  }
  return kept;
}

std::vector<std::string> SoundNames(const std::vector<SoundCall>& sounds) {
  std::vector<std::string> names;
  for (const SoundCall& sound : sounds) names.push_back(sound.name + "@" + std::to_string(sound.present));
  return names;
}

// --- Damage done to a file -----------------------------------------------------

enum class Damage { kNone, kMissing, kEmpty, kTruncated, kNoise, kBitRot, kHuge };

// Sixteen bytes inverted inside the first IDAT chunk's data, so the damage
// lies in the pixels, where it cannot be skipped as an extra chunk.
std::vector<unsigned char> RotIdat(std::vector<unsigned char> png) {
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                                 (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
    if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "IDAT") {
      const std::size_t middle = at + 8 + length / 2;
      for (std::size_t i = middle; i < middle + 16 && i < at + 8 + length; ++i) png[i] ^= 0xFF;
      return png;
    }
    at += 12 + length;
  }
  ADD_FAILURE() << "no IDAT chunk";
  return png;
}

void DamageFile(const fs::path& file, Damage damage) {
  const Bytes original = ReadBytes(file).value_or(Bytes{});
  switch (damage) {
    case Damage::kNone: return;
    case Damage::kMissing: fs::remove(file); return;
    case Damage::kEmpty: WriteBytes(file, {}); return;
    case Damage::kTruncated:
      WriteBytes(file, std::vector<unsigned char>(original.begin(), original.begin() + static_cast<long>(original.size() / 2)));
      return;
    case Damage::kNoise: {
      std::mt19937 random(20261214);
      std::vector<unsigned char> noise(original.size());
      for (unsigned char& byte : noise) byte = static_cast<unsigned char>(random());
      WriteBytes(file, noise);
      return;
    }
    case Damage::kBitRot: WriteBytes(file, RotIdat(original)); return;
    case Damage::kHuge: WriteBytes(file, gamelib::testing::PngClaimingSize(100'000, 100'000)); return;
  }
}

// --- The cases --------------------------------------------------------------------

struct AssetCase {
  std::string name;
  std::string file;      // under the assets folder, as it lies on disk
  std::string gamePath;  // as the game asks for it
  Damage damage;
  bool isImage;
  GAME_TEST_PRINTS_AS_NAME(AssetCase)
};

const char* const kImageStems[] = {"tile",      "wall",   "slash1", "slash2", "slash1_b",  "slash2_b",
                                   "slash1_stock", "slash2_stock", "arrow", "arrow2", "arrow3", "arrow4",
                                   "cursor_on", "ball",   "black0083", "stage_clear", "stage_failed"};
const char* const kSoundStems[] = {"system46", "onepoint09", "onepoint12", "system08"};

std::vector<AssetCase> Cases() {
  std::vector<AssetCase> cases = {{"NothingMissing", "Images/tile.png", kTile, Damage::kNone, true}};
  const std::pair<Damage, const char*> imageDamages[] = {{Damage::kMissing, "Missing"}, {Damage::kEmpty, "Empty"},
                                                         {Damage::kTruncated, "Truncated"}, {Damage::kNoise, "Noise"},
                                                         {Damage::kBitRot, "BitRot"},   {Damage::kHuge, "Huge"}};
  for (const auto& [damage, label] : imageDamages) {
    for (const char* stem : kImageStems) {
      cases.push_back({std::string(label) + "_" + stem, std::string("Images/") + stem + ".png",
                       std::string("Images\\") + stem + ".png", damage, true});
    }
  }
  for (const char* stem : kSoundStems) {
    cases.push_back({std::string("Missing_") + stem, std::string("Sounds/") + stem + ".mp3",
                     std::string("Sounds\\") + stem + ".mp3", Damage::kMissing, false});
  }
  // The tune's folder is asked for in lower case; on disk it is "Sounds".
  cases.push_back({"Missing_piano03", "Sounds/piano03.mp3", "sounds\\piano03.mp3", Damage::kMissing, false});
  return cases;
}

class AssetFaultTest : public GameTest, public ::testing::WithParamInterface<AssetCase> {
 protected:
  const Reference& reference() { return TheReference(dir() / "reference"); }
};

TEST_F(AssetFaultTest, ReferenceGameShowsEveryPictureAndPlaysEverySound) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.status, 0);
  EXPECT_EQ(ref.save, (std::vector<unsigned char>{kStagesPlayed, 0, 0, 0}));
  for (const char* stem : kImageStems) {
    EXPECT_FALSE(DrawsNamed(ref.record.draws, std::string("Images\\") + stem + ".png").empty()) << stem;
  }
  for (const char* stem : kSoundStems) {
    EXPECT_GT(CountSounds(ref.record, std::string("Sounds\\") + stem + ".mp3"), 0) << stem;
  }
}

TEST_P(AssetFaultTest, GamePlaysOnAndOnlyThatFileIsMissing) {
  const AssetCase& c = GetParam();
  const Reference& ref = reference();
  ASSERT_NE(ref.closeAtMessage, 0);
  const fs::path assets = dir() / "assets";
  fs::copy(LUMINOSK_ASSETS, assets, fs::copy_options::recursive);
  DamageFile(assets / c.file, c.damage);

  const bool lost = c.damage != Damage::kNone;
  const std::string goneImage = lost && c.isImage ? c.gamePath : "";
  const std::string goneSound = lost && !c.isImage ? c.gamePath : "";
  DrawsFollow follow(ref.record.draws, goneImage);

  Script script;
  script.composePixels = false;
  script.recordDraws = false;
  script.onFrame = [&follow](int, std::span<const DrawCall> draws) { follow.Take(draws); };
  script.assetRoot = assets.string();
  script.input = [&ref](int presents) {
    const auto found = ref.inputs.find(presents);
    return found != ref.inputs.end() ? found->second : Hover(kNowhere);
  };
  script.closeAtMessage = ref.closeAtMessage;
  script.maxPresents = ref.record.presents + 100;
  ASSERT_EQ(RunGame(script), 0);
  follow.Take(gamelib::headless::PendingDraws());

  EXPECT_EQ(ReadSave(), ref.save) << "the same four stages cleared and saved";
  EXPECT_TRUE(record().ended);
  EXPECT_EQ(record().presents, ref.record.presents);
  // The file is still asked for; it just gives the error handle.
  EXPECT_EQ(record().calls, ref.record.calls);

  EXPECT_FALSE(follow.GoneDrawn()) << goneImage << " was drawn";
  const long differs = follow.Differs();
  EXPECT_EQ(differs, -1) << "draw " << differs << ": expected " << Describe(follow.Expected()) << ", got "
                         << Describe(follow.Got());
  EXPECT_EQ(SoundNames(record().sounds), SoundNames(Without(ref.record.sounds, goneSound)));
}

INSTANTIATE_TEST_SUITE_P(EachFile, AssetFaultTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AssetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace game_test
