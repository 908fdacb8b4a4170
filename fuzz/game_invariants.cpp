#include "game_invariants.h"

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game_state.h"
#include "stages.h"

namespace fuzz {
namespace {

using gamelib::headless::DrawCall;
using gamelib::headless::Record;

constexpr int kFullLevel = 255;
constexpr int kCursorLevel = 128;

enum class Image { kOther, kTile, kWall, kSlash1, kSlash2, kSlash1B, kSlash2B, kCursorOn, kBall, kResult };

Image ImageOf(const std::string& name) {
  static const std::map<std::string, Image> kNames = {
      {"Images\\tile.png", Image::kTile},          {"Images\\wall.png", Image::kWall},
      {"Images\\slash1.png", Image::kSlash1},      {"Images\\slash2.png", Image::kSlash2},
      {"Images\\slash1_b.png", Image::kSlash1B},   {"Images\\slash2_b.png", Image::kSlash2B},
      {"Images\\cursor_on.png", Image::kCursorOn}, {"Images\\ball.png", Image::kBall},
      {"Images\\stage_clear.png", Image::kResult}, {"Images\\stage_failed.png", Image::kResult},
  };
  const auto it = kNames.find(name);
  return it == kNames.end() ? Image::kOther : it->second;
}

// The stage as stage setup lays it out: the game's own table is the
// reference, as the table itself is checked by the unit tests; what is
// fuzzed here is whether input can ever bend it.
const GameState& StageAtStart(int stage) {
  static std::map<int, GameState> cache;
  auto it = cache.find(stage);
  if (it == cache.end()) {
    GameState state{};
    state.currentStage = stage;
    SetupStage(state);
    it = cache.emplace(stage, state).first;
  }
  return it->second;
}

struct CellXY {
  int x = -1;
  int y = -1;
  bool operator<(const CellXY& other) const { return std::pair(x, y) < std::pair(other.x, other.y); }
};

// The board cell whose top-left corner is at (px, py); x = -1 when none is.
CellXY CellAt(int px, int py) {
  if ((px - 26) % 28 != 0 || (py - 52) % 28 != 0) return {};
  const int x = (px - 26) / 28;
  const int y = (py - 52) / 28;
  if (x < 0 || x > kBorderRight || y < 0 || y > kBorderBottom) return {};
  return {x, y};
}

bool IsField(CellXY c) { return c.x >= 1 && c.x < kBorderRight && c.y >= 1 && c.y < kBorderBottom; }
bool IsRing(CellXY c) { return c.x >= 0 && !IsField(c); }

struct Frame {
  int present = 0;
  std::vector<const DrawCall*> draws;
  const DrawCall* first = nullptr;  // the record's first draw: images[] is indexed from it
  const std::vector<Image>* images = nullptr;
};

std::string At(const Frame& frame, const std::string& what) {
  return "frame " + std::to_string(frame.present + 1) + ": " + what;
}

// "STAGE n" at (5, 5), or false when the frame has none.
bool StageText(const Frame& frame, int* stage) {
  for (const DrawCall* draw : frame.draws) {
    char rest = 0;
    if (draw->kind == DrawCall::Kind::kText && draw->x == 5 && draw->y == 5 &&
        std::sscanf(draw->name.c_str(), "STAGE %d%c", stage, &rest) == 2 && rest == ' ') {
      return true;
    }
  }
  return false;
}

// The count drawn beside a stock panel; false unless exactly one is drawn.
bool StockText(const Frame& frame, int x, int* count) {
  int found = 0;
  for (const DrawCall* draw : frame.draws) {
    char rest = 0;
    if (draw->kind == DrawCall::Kind::kText && draw->x == x && draw->y == 438 &&
        std::sscanf(draw->name.c_str(), "× %d%c", count, &rest) == 2 && rest == ' ') {
      ++found;
    }
  }
  return found == 1;
}

std::string CellName(CellXY c) { return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"; }

// The image the layout puts on a field cell, or kOther for an empty one.
Image LayoutImage(std::int32_t code) {
  switch (code) {
    case kCellWall: return Image::kWall;
    case kCellFixedMirror1: return Image::kSlash1B;
    case kCellFixedMirror2: return Image::kSlash2B;
    default: return Image::kOther;
  }
}

bool IsRouteEnd(const GameState& stage, CellXY c) {
  for (const Route& route : stage.routes) {
    if ((route.launcher.x == c.x && route.launcher.y == c.y) ||
        (route.target.x == c.x && route.target.y == c.y)) {
      return true;
    }
  }
  return false;
}

struct CellDraws {
  Image image = Image::kOther;  // the last picture drawn on it, tiles aside
  int count = 0;
  int tiles = 0;
};

std::string CheckFrame(const Frame& frame, int stageNumber) {
  const GameState& stage = StageAtStart(stageNumber);
  std::array<std::array<CellDraws, kBoardSize>, kBoardSize> cells{};
  std::set<CellXY> ringWalls;
  int placed1 = 0;
  int placed2 = 0;
  const DrawCall* cursor = nullptr;

  for (const DrawCall* draw : frame.draws) {
    const Image image = (*frame.images)[static_cast<std::size_t>(draw - frame.first)];
    if (image == Image::kOther) continue;
    const CellXY cell = CellAt(draw->x, draw->y);
    if (draw->level != kFullLevel) {
      if (cursor != nullptr) return At(frame, "two pictures drawn at part level");
      cursor = draw;
      continue;
    }
    if (image == Image::kWall && IsRing(cell)) {
      ringWalls.insert(cell);
      continue;
    }
    if (!IsField(cell)) {
      return At(frame, draw->name + " drawn off the field at " + std::to_string(draw->x) + ", " +
                           std::to_string(draw->y));
    }
    CellDraws& drawn = cells[cell.x][cell.y];
    if (image == Image::kTile) {
      ++drawn.tiles;
      continue;
    }
    drawn.image = image;
    ++drawn.count;
    placed1 += image == Image::kSlash1;
    placed2 += image == Image::kSlash2;
  }

  for (int x = 1; x < kBorderRight; ++x) {
    for (int y = 1; y < kBorderBottom; ++y) {
      const CellXY c{x, y};
      const CellDraws& drawn = cells[x][y];
      if (drawn.tiles != 1)
        return At(frame, "cell " + CellName(c) + " has " + std::to_string(drawn.tiles) + " tiles");
      const Image wanted = LayoutImage(stage.board[x][y]);
      if (wanted != Image::kOther) {
        if (drawn.count != 1 || drawn.image != wanted) {
          return At(frame, "the stage's cell " + CellName(c) + " is not drawn as its layout has it");
        }
      } else if (drawn.count > 1 ||
                 (drawn.count == 1 && drawn.image != Image::kSlash1 && drawn.image != Image::kSlash2)) {
        return At(frame, "empty cell " + CellName(c) + " holds something other than one placed mirror");
      }
    }
  }

  for (int x = 0; x <= kBorderRight; ++x) {
    for (int y = 0; y <= kBorderBottom; ++y) {
      const CellXY c{x, y};
      if (!IsRing(c)) continue;
      if (ringWalls.count(c) != (IsRouteEnd(stage, c) ? 0u : 1u)) {
        return At(frame, "the border at " + CellName(c) + " does not match the stage's routes");
      }
    }
  }

  int stock1 = 0;
  int stock2 = 0;
  if (!StockText(frame, 80, &stock1) || !StockText(frame, 230, &stock2)) {
    return At(frame, "the stock counts are not drawn once each");
  }
  if (stock1 < 0 || stock2 < 0 || placed1 + stock1 != stage.stock1 || placed2 + stock2 != stage.stock2) {
    return At(frame, "placed " + std::to_string(placed1) + "+" + std::to_string(placed2) + ", in stock " +
                         std::to_string(stock1) + "+" + std::to_string(stock2) + ", stage " +
                         std::to_string(stageNumber) + " gives " + std::to_string(stage.stock1) + "+" +
                         std::to_string(stage.stock2));
  }

  if (cursor != nullptr) {
    const Image image = (*frame.images)[static_cast<std::size_t>(cursor - frame.first)];
    if (cursor->level != kCursorLevel || !IsField(CellAt(cursor->x, cursor->y))) {
      return At(frame, "a cursor off the field or at the wrong level");
    }
    if ((image == Image::kSlash1 && stock1 < 1) || (image == Image::kSlash2 && stock2 < 1)) {
      return At(frame, "a mirror tool in use with its stock empty");
    }
    if (image != Image::kSlash1 && image != Image::kSlash2 && image != Image::kCursorOn) {
      return At(frame, cursor->name + " drawn as the cursor");
    }
  }
  return {};
}

// A frame on which the board can have been changed by the player: it shows
// the stage number and the tiles, and neither a ball nor a result picture.
bool IsBoardFrame(const Frame& frame, int* stage) {
  bool tiles = false;
  for (const DrawCall* draw : frame.draws) {
    const Image image = (*frame.images)[static_cast<std::size_t>(draw - frame.first)];
    if (image == Image::kBall || image == Image::kResult) return false;
    tiles = tiles || image == Image::kTile;
  }
  return tiles && StageText(frame, stage);
}

}  // namespace

std::string CheckBoardFrames(const Record& record, int* checked) {
  *checked = 0;
  // Each handle is named once rather than each draw compared by name.
  std::vector<Image> byHandle;
  std::vector<bool> named;
  std::vector<Image> images(record.draws.size(), Image::kOther);
  for (std::size_t i = 0; i < record.draws.size(); ++i) {
    const DrawCall& draw = record.draws[i];
    if (draw.kind != DrawCall::Kind::kImage || draw.handle < 0) continue;
    const auto handle = static_cast<std::size_t>(draw.handle);
    if (handle >= byHandle.size()) {
      byHandle.resize(handle + 1, Image::kOther);
      named.resize(handle + 1, false);
    }
    if (!named[handle]) {
      byHandle[handle] = ImageOf(draw.name);
      named[handle] = true;
    }
    images[i] = byHandle[handle];
  }

  Frame frame;
  frame.first = record.draws.data();
  frame.images = &images;
  std::size_t i = 0;
  while (i < record.draws.size()) {
    frame.present = record.draws[i].present;
    frame.draws.clear();
    for (; i < record.draws.size() && record.draws[i].present == frame.present; ++i) {
      frame.draws.push_back(&record.draws[i]);
    }
    int stage = 0;
    if (!IsBoardFrame(frame, &stage)) continue;
    ++*checked;
    std::string fault = CheckFrame(frame, stage);
    if (!fault.empty()) return fault;
  }
  return {};
}

}  // namespace fuzz
