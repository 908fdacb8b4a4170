// The whole game on the headless backend, driven by input made from the
// fuzzer's bytes, with the board's rules checked on every frame.
//
// The bytes, read in order (bytes past the end read as 0):
//   header  h0: bits 0-1 how the save file starts: 0 none; 1 the next byte
//               as a signed value; 2 the next four bytes as they are; 3 a
//               file of (next byte % 9) bytes that follow. Bits 2-4 all set:
//               the library's start fails, as for a running copy.
//   records 8 bytes each, until the bytes run out or kMaxFrames are used:
//     r0  bits 0-2 what the record does, bits 3-7 how many frames it lasts
//         (1..32): 0 point into board cell (r1 % 21, r2 % 12) at offset
//         (r3 % 28, r4 % 28); 1 point near stage label r1 % 20 + 1; 2 point
//         near an area of the screen (r1 % 5: stocks, continue, back,
//         field); 3 point at the signed 16-bit (r1 r2, r3 r4), off the
//         window included; 4 an event at this frame (r1 % 6: close, present,
//         clear or message handling fails, inactive stretch, close at a
//         message number), lasting no frame; 5-7 keep the pointer.
//     r5  bits 0-2 the mouse buttons; bits 3-5 the value a held key reads
//     r6 r7  which of kKeys are held
// After the last record the window closes at the next message handling;
// the safety net of presents stops a game that would not handle one.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_folder.h"
#include "game_invariants.h"
#include "game_state.h"
#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"
#include "gamelib/headless.h"
#include "save_file.h"
#include "win_main.h"

namespace {

using gamelib::headless::DrawCall;
using gamelib::headless::InputStep;
using gamelib::headless::Script;

constexpr int kMaxFrames = 2000;
constexpr int kSafetyPresents = 200;
constexpr int kRecordBytes = 8;

// The keys the game reads, then a few it does not.
// clang-format off
constexpr int kKeys[16] = {
    gamelib::key::kEscape,  gamelib::key::k1,           gamelib::key::k2,       gamelib::key::k3,
    gamelib::key::kR,       gamelib::key::kEnter,       gamelib::key::kKeypad1, gamelib::key::kKeypad2,
    gamelib::key::kKeypad3, gamelib::key::kKeypadEnter, 0x05 /* 4 */,           0x39 /* space */,
    0x10 /* Q */,           0x0E /* backspace */,       0x00,                   0xFF,
};
// clang-format on
// Mostly 1, as a real key reads; the rest are what a broken backend might give.
constexpr int kKeyValues[8] = {1, 1, 1, 1, 2, -1, 255, 1 << 30};

// Near an area: from 2 pixels before it to 2 pixels past it, so the edges are hit.
struct Area {
  int left, right, top, bottom;
};
constexpr Area kAreas[5] = {
    {30, 168, 420, 472},   // first stock
    {180, 318, 420, 472},  // second stock
    {240, 400, 215, 242},  // continue
    {240, 400, 265, 292},  // back to stage select
    {54, 576, 80, 359},    // field
};

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  bool Done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Game {
  Script script;
  std::vector<std::uint8_t> save;  // the file's bytes
  bool writeSave = false;
  int frames = 0;
  int closeAtPresent = 0;  // 0: only once the records run out
};

void DecodeSave(std::uint8_t h0, Bytes& bytes, Game& game) {
  switch (h0 & 3) {
    case 0: return;
    case 1: {
      const auto value =
          static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(bytes.Next())));
      game.save = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
      break;
    }
    case 2:
      for (int i = 0; i < 4; ++i) game.save.push_back(bytes.Next());
      break;
    case 3:
      for (int n = bytes.Next() % 9; n > 0; --n) game.save.push_back(bytes.Next());
      break;
  }
  game.writeSave = true;
}

void DecodeEvent(std::uint8_t r1, std::uint8_t r2, std::uint8_t r3, Game& game) {
  const int at = std::max(1, game.frames + static_cast<std::int8_t>(r2));
  switch (r1 % 6) {
    case 0: game.closeAtPresent = at; break;
    case 1: game.script.failPresentAt = at; break;
    case 2: game.script.failClearAt = at; break;
    case 3: game.script.failMessageAt = at; break;
    case 4:
      game.script.inactiveFrom = at;
      game.script.inactiveTo = at + r3;
      break;
    case 5: game.script.closeAtMessage = at; break;
  }
}

Game Decode(const std::uint8_t* data, std::size_t size) {
  Game game;
  Bytes bytes(data, size);
  const std::uint8_t h0 = bytes.Next();
  DecodeSave(h0, bytes, game);
  game.script.failStart = (h0 & 0x1C) == 0x1C;

  InputStep step;
  game.script.steps.reserve(size / kRecordBytes + 1);
  while (!bytes.Done() && game.frames < kMaxFrames) {
    std::uint8_t r[kRecordBytes];
    for (std::uint8_t& b : r) b = bytes.Next();
    const int kind = r[0] & 7;
    const int frames = 1 + (r[0] >> 3);
    switch (kind) {
      case 0:
        step.mouseX = 26 + 28 * (r[1] % 21) + r[3] % 28;
        step.mouseY = 52 + 28 * (r[2] % 12) + r[4] % 28;
        break;
      case 1: {
        const int index = r[1] % 20;
        step.mouseX = 90 + 100 * (index % 5) - 7 + r[3] % 70;
        step.mouseY = 150 + 50 * (index / 5) - 7 + r[4] % 30;
        break;
      }
      case 2: {
        const Area& area = kAreas[r[1] % 5];
        step.mouseX = area.left - 2 + r[3] % (area.right - area.left + 5);
        step.mouseY = area.top - 2 + r[4] % (area.bottom - area.top + 5);
        break;
      }
      case 3:
        step.mouseX = static_cast<std::int16_t>(r[1] | r[2] << 8);
        step.mouseY = static_cast<std::int16_t>(r[3] | r[4] << 8);
        break;
      case 4: DecodeEvent(r[1], r[2], r[3], game); continue;
      default: break;
    }
    step.fromPresent = game.frames;
    step.buttons = r[5] & 7;
    step.keys.clear();
    const int value = kKeyValues[(r[5] >> 3) & 7];
    const int held = r[6] | r[7] << 8;
    for (int k = 0; k < 16; ++k) {
      if (held & (1 << k)) step.keys.emplace_back(kKeys[k], value);
    }
    game.script.steps.push_back(step);
    game.frames += frames;
  }
  return game;
}

std::int32_t LittleEndian(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4) return 0;
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_game: %s\n", what.c_str());
  std::abort();
}

// A 1 x 1 white PNG.
constexpr std::uint8_t kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
    0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0x0f, 0x04, 0x00, 0x09, 0xfb, 0x03,
    0xfd, 0x68, 0xfa, 0x1c, 0xcc, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
constexpr std::uint8_t kTinyMp3[] = {'I', 'D', '3'};

// Record-only mode composes nothing, so the pictures' content does not
// matter, but decoding the real ones would take most of each input's time:
// every asset gets a stand-in of the same name, made once.
const std::string& StandInAssets() {
  static fuzz::TempFolder folder("luminosk-fuzz-assets");
  static const std::string root = [] {
    namespace fs = std::filesystem;
    const fs::path real = gamelib::common::AssetRoot();
    if (real.empty()) Fail("no asset folder beside the fuzzer");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(real)) {
      if (!entry.is_regular_file()) continue;
      const fs::path copy = folder.Path() / fs::relative(entry.path(), real);
      fs::create_directories(copy.parent_path());
      const bool png = copy.extension() == ".png";
      fuzz::WriteFileOrDie(copy.c_str(), png ? kTinyPng : kTinyMp3, png ? sizeof kTinyPng : sizeof kTinyMp3);
    }
    return folder.Path().string();
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Game game = Decode(data, size);
  game.script.assetRoot = StandInAssets();
  // The stand-ins never change, so each input takes them as the first one
  // found and decoded them.
  static gamelib::common::AssetCache assetCache;
  game.script.assetCache = &assetCache;
  // One private folder serves every input; each starts with its own save or none.
  static fuzz::TempFolder folder("luminosk-fuzz-game");
  folder.Enter();
  if (game.writeSave) {
    fuzz::WriteFileOrDie(kSaveFileName, game.save.data(), game.save.size());
  } else if (unlink(kSaveFileName) != 0 && errno != ENOENT) {
    fuzz::Die(kSaveFileName);
  }

  const int endAt = game.frames;
  const int closeAtPresent = game.closeAtPresent;
  // Record-only, and not even the draws: each frame is checked as it is
  // presented, so an input costs the same however long it plays.
  game.script.composePixels = false;
  game.script.recordDraws = false;
  // One checker for every input, so that its storage is made once.
  static fuzz::BoardFrameChecker checker;
  checker.Restart();
  std::string fault;
  game.script.onFrame = [&fault](int, std::span<const DrawCall> draws) {
    if (fault.empty()) fault = checker.Check(draws, gamelib::headless::FrameRepeats());
  };
  game.script.maxPresents = endAt + kSafetyPresents;
  game.script.closeWhen = [endAt, closeAtPresent](int) {
    const int presents = gamelib::headless::GetRecord().presents;
    return presents >= endAt || (closeAtPresent > 0 && presents >= closeAtPresent);
  };
  const bool failStart = game.script.failStart;
  const bool failures =
      game.script.failPresentAt > 0 || game.script.failClearAt > 0 || game.script.failMessageAt > 0;
  gamelib::headless::Begin(std::move(game.script));
  const int status = WinMain();
  const gamelib::headless::Record& record = gamelib::headless::GetRecord();

  if (failStart ? status != -1 : (status != 0 && status != 1)) {
    Fail("WinMain returned " + std::to_string(status));
  }
  if (status == 0 && !record.ended) Fail("WinMain returned 0 without ending the library");
  if (fault.empty()) fault = checker.Check(gamelib::headless::PendingDraws());
  if (!fault.empty()) Fail(fault);

  // The game only ever raises the saved best, to a stage that exists. A
  // failed frame check that leaves the window open (which only this backend
  // can give) sends stage select on to the setup of the stage it holds, 21
  // after the last clear, whose empty board counts as cleared.
  const std::vector<std::uint8_t> saved = fuzz::ReadFileOrDie(kSaveFileName);
  if (saved != game.save) {
    const std::int32_t before = game.writeSave ? LittleEndian(game.save) : 0;
    const std::int32_t after = LittleEndian(saved);
    const std::int32_t highest = failures ? kStageCount + 1 : kStageCount;
    if (saved.size() != 4 || after <= before || after > highest) {
      Fail("the save went from " + std::to_string(before) + " to " + std::to_string(after));
    }
  }
  // For reading what a seed or a finding does: one line per input.
  static const bool verbose = std::getenv("LUMINOSK_FUZZ_VERBOSE") != nullptr;
  if (verbose) {
    std::fprintf(stderr,
                 "fuzz_game: %d script frames, %d presents, %d board frames checked, returned %d, "
                 "save %s\n",
                 endAt, record.presents, checker.Checked(), status,
                 saved.size() == 4 ? std::to_string(LittleEndian(saved)).c_str() : "none or short");
  }
  // The run's record and script are freed now rather than at the next
  // input's start: libFuzzer runs an input a second time, looking for leaks,
  // whenever it ends with more allocations made than freed.
  gamelib::headless::Begin({});
  folder.Leave();
  return 0;
}
