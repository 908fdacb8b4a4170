#include "game_invariants.h"

#include <array>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "game_state.h"
#include "stages.h"

namespace fuzz {

enum class BoardImage : std::uint8_t {
  kUnnamed,  // a handle not seen yet
  kOther,
  kTile,
  kWall,
  kSlash1,
  kSlash2,
  kSlash1B,
  kSlash2B,
  kCursorOn,
  kBall,
  kResult,
};

namespace {

using gamelib::headless::DrawCall;
using Image = BoardImage;

constexpr int kFullLevel = 255;
constexpr int kCursorLevel = 128;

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

struct CellXY {
  int x = -1;
  int y = -1;
};

using CellFlags = std::array<std::array<bool, kBoardSize>, kBoardSize>;

// A stage as stage setup lays it out, and the border cells its routes open.
struct StageLayout {
  GameState state{};
  CellFlags routeEnds{};
};

bool IsRouteEnd(const GameState& stage, CellXY c) {
  for (const Route& route : stage.routes) {
    if ((route.launcher.x == c.x && route.launcher.y == c.y) ||
        (route.target.x == c.x && route.target.y == c.y)) {
      return true;
    }
  }
  return false;
}

// The game's own table is the reference, as the table itself is checked by
// the unit tests; what is fuzzed here is whether input can ever bend it.
const StageLayout& StageAtStart(int stage) {
  static std::map<int, StageLayout> cache;
  auto it = cache.find(stage);
  if (it == cache.end()) {
    StageLayout layout;
    layout.state.currentStage = stage;
    SetupStage(layout.state);
    for (int x = 0; x <= kBorderRight; ++x) {
      for (int y = 0; y <= kBorderBottom; ++y) layout.routeEnds[x][y] = IsRouteEnd(layout.state, {x, y});
    }
    it = cache.emplace(stage, layout).first;
  }
  return it->second;
}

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
  std::span<const DrawCall> draws;
  std::span<const Image> images;          // what each draw shows, by the same index
  std::span<const DrawCall* const> texts;  // the text draws, in order
};

std::string At(const Frame& frame, const std::string& what) {
  return "frame " + std::to_string(frame.present + 1) + ": " + what;
}

// "STAGE n" at (5, 5), or false when the frame has none.
bool StageText(const Frame& frame, int* stage) {
  for (const DrawCall* draw : frame.texts) {
    char rest = 0;
    if (draw->x == 5 && draw->y == 5 &&
        std::sscanf(draw->name.c_str(), "STAGE %d%c", stage, &rest) == 2 && rest == ' ') {
      return true;
    }
  }
  return false;
}

// The count drawn beside a stock panel; false unless exactly one is drawn.
bool StockText(const Frame& frame, int x, int* count) {
  int found = 0;
  for (const DrawCall* draw : frame.texts) {
    char rest = 0;
    if (draw->x == x && draw->y == 438 &&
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

struct CellDraws {
  Image image = Image::kOther;  // the last picture drawn on it, tiles aside
  int count = 0;
  int tiles = 0;
};

std::string CheckFrame(const Frame& frame, int stageNumber) {
  const StageLayout& layout = StageAtStart(stageNumber);
  const GameState& stage = layout.state;
  std::array<std::array<CellDraws, kBoardSize>, kBoardSize> cells{};
  CellFlags ringWalls{};  // a corner drawn twice is one wall
  int placed1 = 0;
  int placed2 = 0;
  const DrawCall* cursor = nullptr;
  Image cursorImage = Image::kOther;

  for (std::size_t i = 0; i < frame.draws.size(); ++i) {
    const DrawCall* draw = &frame.draws[i];
    const Image image = frame.images[i];
    if (image == Image::kOther) continue;
    const CellXY cell = CellAt(draw->x, draw->y);
    if (draw->level != kFullLevel) {
      if (cursor != nullptr) return At(frame, "two pictures drawn at part level");
      cursor = draw;
      cursorImage = image;
      continue;
    }
    if (image == Image::kWall && IsRing(cell)) {
      ringWalls[cell.x][cell.y] = true;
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
    // Down the side columns, across the top and bottom rows only.
    const int step = x == 0 || x == kBorderRight ? 1 : kBorderBottom;
    for (int y = 0; y <= kBorderBottom; y += step) {
      if (ringWalls[x][y] == layout.routeEnds[x][y]) {
        return At(frame, "the border at " + CellName({x, y}) + " does not match the stage's routes");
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
    const Image image = cursorImage;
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

}  // namespace

std::string BoardFrameChecker::Check(std::span<const DrawCall> draws, bool repeatsLast) {
  if (repeatsLast && last_ != Last::kNone) {
    checked_ += last_ == Last::kHeld;
    return {};
  }
  last_ = Last::kNotBoard;
  if (draws.empty()) return {};
  // One pass names every draw, each handle once rather than each draw by
  // name, and gathers the texts.
  images_.resize(draws.size());
  texts_.clear();
  bool tiles = false;
  bool moving = false;  // a ball or a result picture
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const DrawCall& draw = draws[i];
    Image image = Image::kOther;
    if (draw.kind == DrawCall::Kind::kText) {
      texts_.push_back(&draw);
    } else if (draw.handle >= 0) {
      const auto handle = static_cast<std::size_t>(draw.handle);
      if (handle >= byHandle_.size()) byHandle_.resize(handle + 1, Image::kUnnamed);
      if (byHandle_[handle] == Image::kUnnamed) byHandle_[handle] = ImageOf(draw.name);
      image = byHandle_[handle];
    }
    images_[i] = image;
    tiles = tiles || image == Image::kTile;
    moving = moving || image == Image::kBall || image == Image::kResult;
  }

  // A frame on which the board can have been changed by the player: it shows
  // the stage number and the tiles, and neither a ball nor a result picture.
  const Frame frame{draws.front().present, draws, images_, texts_};
  int stage = 0;
  if (moving || !tiles || !StageText(frame, &stage)) return {};
  ++checked_;
  std::string fault = CheckFrame(frame, stage);
  last_ = fault.empty() ? Last::kHeld : Last::kNone;
  return fault;
}

void BoardFrameChecker::Restart() {
  byHandle_.clear();
  last_ = Last::kNone;
  checked_ = 0;
}

}  // namespace fuzz
