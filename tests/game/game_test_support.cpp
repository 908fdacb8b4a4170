/*
 * Builds the input scripts and record queries that the game tests share. PlayStage turns a
 * StagePlay into a Script whose input callback holds the stage label until placement begins, then
 * feeds placement input, then switches to result input once a stage clear or failed image has been
 * drawn. Two shared DrawWatch objects find that moment. RunGame hands the script to the headless
 * backend and runs WinMain in the test's own folder. The free helpers then filter the Record's
 * draws and sounds by present, name and position.
 */
#include "game_test_support.h"

#include <cstdio>
#include <memory>

#include "board_view.h"
#include "common/stage_solutions.h"
#include "win_main.h"

namespace game_test {

// Labels sit five to a row, 100 pixels apart across and 50 down; stage 7 gives column 1, row 1, so
// the point is (217, 207).
Point LabelPoint(int stage) {
  const int column = (stage - 1) % 5;
  const int row = (stage - 1) / 5;
  return Point{90 + 100 * column + 27, 150 + 50 * row + 7};
}

Point CellPoint(int x, int y) { return Point{CellPixelX(x) + kCellPixels / 2, CellPixelY(y) + kCellPixels / 2}; }

InputStep Hold(Point at, std::vector<std::pair<int, int>> keys) {
  InputStep step;
  step.mouseX = at.x;
  step.mouseY = at.y;
  step.buttons = gamelib::kMouseLeft;
  step.keys = std::move(keys);
  return step;
}

InputStep Hover(Point at, std::vector<std::pair<int, int>> keys) {
  // Built from Hold so both share one field layout; only the button differs.
  InputStep step = Hold(at, std::move(keys));
  step.buttons = 0;
  return step;
}

InputStep Keys(std::vector<std::pair<int, int>> keys) { return Hover(kNowhere, std::move(keys)); }

namespace {
constexpr int kFramesPerMirror = 12;
constexpr int kFirstKeyFrame = 10;  // keys wait out the countdown that stage setup starts
}  // namespace

int EnterFrame(const std::vector<Mirror>& mirrors) {
  // Each mirror takes 12 frames, so Enter falls on the frame after the last one: 3 mirrors give
  // 37. With no mirrors this is 1, which is lifted to 10.
  const int afterMirrors = kFramesPerMirror * static_cast<int>(mirrors.size()) + 1;
  return afterMirrors < kFirstKeyFrame ? kFirstKeyFrame : afterMirrors;
}

InputStep PlacementInput(const std::vector<Mirror>& mirrors, int frame) {
  // Frames count from 1: frame 13 gives index 1 and within 0, the stock press of the second
  // mirror.
  const int index = (frame - 1) / kFramesPerMirror;
  const int within = (frame - 1) % kFramesPerMirror;
  if (index < static_cast<int>(mirrors.size())) {
    const Mirror& m = mirrors[index];
    if (within == 0) return Hold(m.code == 4 ? kStock1Point : kStock2Point);
    if (within == 1) return Hold(CellPoint(m.x, m.y));
    return Hover(kNowhere);
  }
  // Enter is held in exactly one frame; every other frame past the mirrors is idle.
  if (frame == EnterFrame(mirrors)) return Keys({{gamelib::key::kEnter, 1}});
  return Hover(kNowhere);
}

std::vector<Mirror> SolutionOf(int stage) {
  std::vector<Mirror> mirrors;
  // at() throws for a stage outside the table, and a code of 0 ends a stage's list early.
  for (const PlacedMirror& m : kStageSolutions.at(stage - 1).mirrors) {
    if (m.code == 0) break;
    mirrors.push_back(Mirror{m.x, m.y, m.code});
  }
  return mirrors;
}

std::vector<unsigned char> SaveBytes(int best) {
  // Little-endian, four bytes: 3 gives {3, 0, 0, 0}, and -1 gives four 0xFF bytes.
  const auto bits = static_cast<std::uint32_t>(best);
  return {static_cast<unsigned char>(bits & 0xFF), static_cast<unsigned char>((bits >> 8) & 0xFF),
          static_cast<unsigned char>((bits >> 16) & 0xFF), static_cast<unsigned char>(bits >> 24)};
}

namespace {
// The earlier of two first presents, either of which may be -1.
int Earlier(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }
}  // namespace

int ResultStart(const Record& record) {
  // Scans the whole record twice per call, unlike the DrawWatch objects in PlayStage.
  return Earlier(FirstFrameDrawing(record, kStageClear), FirstFrameDrawing(record, kStageFailed));
}

std::function<InputStep(int k)> Placing(std::vector<Mirror> mirrors) {
  return [mirrors = std::move(mirrors)](int k) { return PlacementInput(mirrors, k); };
}

Script PlayStage(StagePlay play) {
  // Asked at every input read and message handling: watched incrementally.
  auto clear = std::make_shared<DrawWatch>(kStageClear);
  auto failed = std::make_shared<DrawWatch>(kStageFailed);
  // Held by shared_ptr so every copy of this lambda, in input and closeWhen, shares one scan
  // position and one answer.
  const auto resultStart = [clear, failed] {
    const Record& record = gamelib::headless::GetRecord();
    return Earlier(clear->FirstPresent(record), failed->FirstPresent(record));
  };
  if (!play.placement) play.placement = [](int) { return Hover(kNowhere); };

  Script script;
  const Point label = LabelPoint(play.stage);
  script.input = [label, play, resultStart](int presents) {
    // Presents 0 to 10 hold the label; present 11 reads placement frame 1.
    if (presents < kFirstPlacementPresents) return Hold(label);
    if (play.result) {
      const int start = resultStart();
      // The frame drawn with `start` presents made is result frame 1.
      if (start >= 0) return play.result(presents - start + 1);
    }
    return play.placement(presents - kFirstPlacementPresents + 1);
  };
  if (play.closeAfterPlacementFrame > 0) {
    script.closeAtMessage = kStageSelectMessages + play.closeAfterPlacementFrame + 1;
  }
  if (play.closeAfterResultFrame > 0) {
    const int frames = play.closeAfterResultFrame;
    // True once presents reach start + frames, that is after result frame `frames`; the label
    // names the frame that never came.
    script.closeWhen = CloseWhen("result frame " + std::to_string(frames + 1), [resultStart, frames](const Record& r) {
      const int start = resultStart();
      return start >= 0 && r.presents >= start + frames;
    });
  }
  return script;
}

std::function<bool(int message)> CloseWhen(std::string waitingFor, std::function<bool(const Record&)> reached,
                                           int cap) {
  return [waitingFor = std::move(waitingFor), reached = std::move(reached), cap](int) {
    const Record& record = gamelib::headless::GetRecord();
    // Checked before the cap, so a condition met exactly at the cap still counts as reached, not
    // as a failure.
    if (reached && reached(record)) return true;
    if (record.presents < cap) return false;
    ADD_FAILURE() << "waited " << cap << " presents for " << waitingFor << ", which never came";
    return true;
  };
}

void GameTest::SetUp() { folder_.Enter(); }

void GameTest::TearDown() { folder_.Leave(); }

int GameTest::RunGame(Script script) {
  // Only a cap left at the Script default is replaced; any other value the test set is kept.
  if (script.maxPresents == Script{}.maxPresents) script.maxPresents = kRunCap;
  const int cap = script.maxPresents;
  gamelib::headless::Begin(std::move(script));
  const int status = WinMain();
  // Reaching the cap means no close from the script ended the run first.
  EXPECT_LT(record().presents, cap) << "the game ran to its cap of " << cap
                                    << " presents: the close the test waits for never came";
  return status;
}

void GameTest::WriteSave(const std::vector<unsigned char>& bytes) const { WriteBytes(SavePath(), bytes); }

// A missing or unreadable file reads as empty.
std::vector<unsigned char> GameTest::ReadSave() const { return ReadBytes(SavePath()).value_or(Bytes{}); }

bool GameTest::SaveExists() const { return std::filesystem::exists(SavePath()); }

std::vector<DrawCall> FrameDraws(const Record& record, int present) {
  std::vector<DrawCall> draws;
  for (const DrawCall& draw : record.draws) {
    if (draw.present == present) draws.push_back(draw);
  }
  return draws;
}

std::vector<DrawCall> DrawsNamed(const std::vector<DrawCall>& draws, const std::string& name) {
  std::vector<DrawCall> named;
  for (const DrawCall& draw : draws) {
    if (draw.name == name) named.push_back(draw);
  }
  return named;
}

bool HasDraw(const std::vector<DrawCall>& draws, const std::string& name, int x, int y) {
  for (const DrawCall& draw : draws) {
    if (draw.name == name && draw.x == x && draw.y == y) return true;
  }
  return false;
}

std::vector<int> SoundPresents(const Record& record, const std::string& name) {
  std::vector<int> presents;
  for (const SoundCall& sound : record.sounds) {
    if (sound.name == name) presents.push_back(sound.present);
  }
  return presents;
}

const SoundCall* LastSound(const Record& record, bool ignoreTargetSound) {
  for (auto it = record.sounds.rbegin(); it != record.sounds.rend(); ++it) {
    // Walks from the newest sound back, returning the last one that is not skipped.
    if (!ignoreTargetSound || it->name != kTargetSound) return &*it;
  }
  return nullptr;
}

int FirstFrameDrawing(const Record& record, const std::string& name, int fromPresent) {
  for (const DrawCall& draw : record.draws) {
    // Draws are in record order, so the first match at or after fromPresent is the earliest such
    // frame.
    if (draw.present >= fromPresent && draw.name == name) return draw.present;
  }
  return -1;
}

int StageTextOf(const std::vector<DrawCall>& draws) {
  for (const DrawCall& draw : draws) {
    int stage = 0;
    char rest = 0;
    if (draw.kind == DrawCall::Kind::kText && draw.x == 5 && draw.y == 5 &&
        std::sscanf(draw.name.c_str(), "STAGE %d%c", &stage, &rest) == 2 && rest == ' ') {
      return stage;
    }
  }
  return 0;
}

std::optional<std::pair<int, int>> CellAt(int pixelX, int pixelY) {
  const int dx = pixelX - CellPixelX(0);
  const int dy = pixelY - CellPixelY(0);
  // Only a cell's exact top-left pixel maps to it; any pixel inside a cell gives none.
  if (dx < 0 || dy < 0 || dx % kCellPixels != 0 || dy % kCellPixels != 0) return std::nullopt;
  const int x = dx / kCellPixels;
  const int y = dy / kCellPixels;
  if (x > kBorderRight || y > kBorderBottom) return std::nullopt;
  return std::make_pair(x, y);
}

std::vector<std::pair<int, int>> FieldCellsDrawn(const std::vector<DrawCall>& draws, const std::string& image) {
  std::vector<std::pair<int, int>> cells;
  for (const DrawCall& draw : draws) {
    // Level 255 leaves out the half-level tool cursor.
    if (draw.name != image || draw.level != 255) continue;
    const auto cell = CellAt(draw.x, draw.y);
    // Columns and rows 0 and the right and bottom border lines are the border ring, so they are
    // left out.
    if (cell && cell->first >= 1 && cell->first < kBorderRight && cell->second >= 1 && cell->second < kBorderBottom) {
      cells.push_back(*cell);
    }
  }
  return cells;
}

int DrawWatch::FirstPresent(const Record& record) {
  // Resumes where the last call stopped and stops scanning once found. This relies on the record's
  // draws only being appended.
  for (; found_ < 0 && scanned_ < record.draws.size(); ++scanned_) {
    if (record.draws[scanned_].name == name_) found_ = record.draws[scanned_].present;
  }
  return found_;
}

}  // namespace game_test
