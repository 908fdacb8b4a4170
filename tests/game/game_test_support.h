// Runs the real WinMain on the headless backend, each test in a working
// folder of its own (the save file lives there), and helps to read the record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/byte_file.h"
#include "common/temp_folder.h"
#include "gamelib/gamelib.h"
#include "gamelib/headless.h"

namespace game_test {

using gamelib::headless::DrawCall;
using gamelib::headless::InputStep;
using gamelib::headless::Record;
using gamelib::headless::Script;
using gamelib::headless::SoundCall;

inline const std::string kTile = "Images\\tile.png";
inline const std::string kWall = "Images\\wall.png";
inline const std::string kSlash1 = "Images\\slash1.png";
inline const std::string kSlash2 = "Images\\slash2.png";
inline const std::string kSlash1B = "Images\\slash1_b.png";
inline const std::string kSlash2B = "Images\\slash2_b.png";
inline const std::string kArrow = "Images\\arrow.png";
inline const std::string kArrow2 = "Images\\arrow2.png";
inline const std::string kArrow3 = "Images\\arrow3.png";
inline const std::string kArrow4 = "Images\\arrow4.png";
inline const std::string kCursorOn = "Images\\cursor_on.png";
inline const std::string kBall = "Images\\ball.png";
inline const std::string kBackground = "Images\\black0083.png";
inline const std::string kStageClear = "Images\\stage_clear.png";
inline const std::string kStageFailed = "Images\\stage_failed.png";
inline const std::string kSelectSound = "Sounds\\system46.mp3";
inline const std::string kTargetSound = "Sounds\\onepoint09.mp3";
inline const std::string kClearSound = "Sounds\\onepoint12.mp3";
inline const std::string kFailSound = "Sounds\\system08.mp3";

inline constexpr int kWhite = 0xFFFFFF;
inline constexpr int kBlack = 0x000000;
inline constexpr int kGrey = 0x646464;

// Inside a table case: it prints as its name, so CTest's test names stay readable.
#define GAME_TEST_PRINTS_AS_NAME(Case) \
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Point {
  int x;
  int y;
};

// Where the player points.
Point LabelPoint(int stage);       // the middle of a stage label's box
Point CellPoint(int x, int y);     // the middle of a board cell
inline constexpr Point kStock1Point{60, 440};
inline constexpr Point kStock2Point{210, 440};
inline constexpr Point kContinuePoint{320, 228};
inline constexpr Point kBackPoint{320, 278};
inline constexpr Point kNowhere{620, 470};  // over no area of any screen

// A mirror the player places: code 4 from the first stock, 5 from the second.
struct Mirror {
  int x;
  int y;
  int code;
};

InputStep Hold(Point at, std::vector<std::pair<int, int>> keys = {});     // left button held
InputStep Hover(Point at, std::vector<std::pair<int, int>> keys = {});    // no button
InputStep Keys(std::vector<std::pair<int, int>> keys);                    // pointer nowhere

// Input for placement frame `frame` (from 1) that places the mirrors one by
// one (a frame on the stock, a frame on the cell, ten idle frames so the
// field's countdown is back at 0) and then holds Enter for one frame.
InputStep PlacementInput(const std::vector<Mirror>& mirrors, int frame);
// The frame in which PlacementInput holds Enter.
int EnterFrame(const std::vector<Mirror>& mirrors);
// The mirrors that clear `stage` (1 to 20), from tests/common/stage_solutions.h.
std::vector<Mirror> SolutionOf(int stage);

// --- Playing a stage from stage select ----------------------------------------
// Holding the label from the start, stage select hits it in its tenth frame,
// which is not presented: placement frame k then reads its input with
// 10 + k presents made, at message handling number 10 + k.
inline constexpr int kFirstPlacementPresents = 11;
inline constexpr int kStageSelectMessages = 10;

// The named points of a stage played from stage select, as the present values
// of FrameDraws and SoundPresents (presents made before the frame is drawn).
constexpr int PlacementFrame(int k) { return kFirstPlacementPresents + k - 1; }
// Enter's frame is not presented; the run presents it on entry and draws its
// first frame after that.
constexpr int RunStart(int enterFrame) { return PlacementFrame(enterFrame) + 1; }
// The result screen's first frame (stage clear or failed); -1 when none was drawn.
int ResultStart(const Record& record);

// The save's bytes when the best stage cleared is `best`.
std::vector<unsigned char> SaveBytes(int best);

struct StagePlay {
  int stage = 1;
  // Input of placement frame k (from 1), and of every frame after it until
  // the result screen; unset: the pointer rests on no area.
  std::function<InputStep(int k)> placement;
  // Input of result frame k (from 1) once the result screen has begun;
  // unset: `placement` goes on.
  std::function<InputStep(int k)> result;
  // The window closes after placement frame k, or after result frame k; 0: not there.
  int closeAfterPlacementFrame = 0;
  int closeAfterResultFrame = 0;
};

// Placement input that places `mirrors` one by one and holds Enter (PlacementInput).
std::function<InputStep(int k)> Placing(std::vector<Mirror> mirrors);
// A script that chooses play.stage on stage select and plays it.
Script PlayStage(StagePlay play);

// --- Waiting for the game ----------------------------------------------------------
// A wait gives up after this many presents (a stage's whole run and result
// take a few hundred), so a game that never reaches what a test waits for
// fails the test in moments, not at CTest's time limit, and a record of
// draws cannot grow without bound.
inline constexpr int kWaitCap = 3'000;
// A script with no cap of its own ends here; past any wait's cap, so a wait
// that gives up is the failure reported.
inline constexpr int kRunCap = 2 * kWaitCap;

// For Script::closeWhen: closes the window at the first message handling
// at which `reached` holds. When it has not held within `cap` presents, the
// window closes all the same and the test fails, naming what it waited for.
// With `reached` unset only the cap closes it: a script's own close test can
// fall back on it.
std::function<bool(int message)> CloseWhen(std::string waitingFor, std::function<bool(const Record&)> reached,
                                           int cap = kWaitCap);

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the game to its end. A script that sets no cap of its own gets
  // kRunCap; a run that reaches its cap fails the test.
  int RunGame(Script script);
  const Record& record() const { return gamelib::headless::GetRecord(); }

  void WriteSave(const std::vector<unsigned char>& bytes) const;
  void SaveBest(int best) const { WriteSave(SaveBytes(best)); }
  std::vector<unsigned char> ReadSave() const;  // empty when there is none
  bool SaveExists() const;
  std::filesystem::path SavePath() const { return dir() / "Savedata.dat"; }

  // The test's working folder.
  const std::filesystem::path& dir() const { return folder_.Path(); }

 private:
  TempFolder folder_{"luminosk-game"};
};

// --- Reading the record ------------------------------------------------------
// The draws of the frame drawn with `present` presents made before it.
std::vector<DrawCall> FrameDraws(const Record& record, int present);
std::vector<DrawCall> DrawsNamed(const std::vector<DrawCall>& draws, const std::string& name);
bool HasDraw(const std::vector<DrawCall>& draws, const std::string& name, int x, int y);
// Presents made before each play of the sound, in order.
std::vector<int> SoundPresents(const Record& record, const std::string& name);
const SoundCall* LastSound(const Record& record, bool ignoreTargetSound = true);
// The present value of the first frame that draws `name`, or -1.
int FirstFrameDrawing(const Record& record, const std::string& name, int fromPresent = 0);
// "STAGE n" as layer 9 draws it; 0 when the frame has none.
int StageTextOf(const std::vector<DrawCall>& draws);
// The board cell (x, y), border ring included, whose top-left corner is at
// the pixel, as the board view draws a cell's image; none for any other pixel.
std::optional<std::pair<int, int>> CellAt(int pixelX, int pixelY);
// The cells (x, y) at which the frame draws `image` on the field.
std::vector<std::pair<int, int>> FieldCellsDrawn(const std::vector<DrawCall>& draws, const std::string& image);

// Finds the first frame that draws an image, scanning only what the record
// gained since the last call: cheap enough to ask on every input read.
class DrawWatch {
 public:
  explicit DrawWatch(std::string name) : name_(std::move(name)) {}
  int FirstPresent(const Record& record);  // -1 until drawn

 private:
  std::string name_;
  std::size_t scanned_ = 0;
  int found_ = -1;
};

}  // namespace game_test
