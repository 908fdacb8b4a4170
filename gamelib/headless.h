// The headless backend: runs the real game with no window and no audio
// device. A test hands it a Script (input by frame, and events such as the
// window closing), runs the game, and reads back the Record of every present,
// draw, sound and set-up call. Linked only into tests, benchmarks and fuzzers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace gamelib::common {
class AssetCache;
}

namespace gamelib::headless {

// What the input reads give, from the moment `fromPresent` presents have been
// made until the next step. Before the first step: pointer (0, 0), nothing held.
struct InputStep {
  int fromPresent = 0;
  int mouseX = 0;
  int mouseY = 0;
  int buttons = 0;
  std::vector<std::pair<int, int>> keys;  // (scan code, value ReadKey gives); others read 0
};

struct DrawCall {
  enum class Kind { kImage, kText };
  Kind kind = Kind::kImage;
  int present = 0;      // presents made before the draw: the draw belongs to frame present + 1
  std::string name;     // image: the path as the game passed it; text: after expansion
  int x = 0;
  int y = 0;
  int level = 255;      // blend level in force (255 when the mode is kNone)
  int color = 0;        // text only
  int handle = -1;      // image only
};

struct Script {
  std::vector<InputStep> steps;  // sorted by fromPresent
  // When set, called instead of `steps` with the number of presents made so far.
  std::function<InputStep(int presents)> input;

  // Events, counted from 1; 0 means never.
  int closeAtMessage = 0;   // message handling number N finds a close request
  int inactiveFrom = 0;     // message handlings N..M find the window inactive (they wait)
  int inactiveTo = 0;
  int failPresentAt = 0;    // present number N returns -1 (the window stays)
  int failClearAt = 0;
  int failMessageAt = 0;
  bool failStart = false;   // StartLibrary returns -1, as for a running copy
  // When set, asked at every message handling (with its number, from 1)
  // whether a close request arrives now; the test can look at the record.
  std::function<bool(int message)> closeWhen;

  // Safety net for tests: after this many presents the window closes.
  int maxPresents = 1'000'000;

  // false: record-only mode; nothing is composed, pixels stay black.
  bool composePixels = true;
  // false: draws are not recorded (long replays, allocation counting);
  // sounds and set-up calls always are.
  bool recordDraws = true;
  // Called after each present with its number (from 1) and the back buffer
  // (640 x 480 XRGB8888, row-major); only while composing.
  std::function<void(int present, const std::uint32_t* pixels)> onPresent;
  // When set, called at every PresentFrame call, whatever it returns, with
  // its number (from 1) and the draws made since the call before: a check
  // can read a run frame by frame without the record keeping every draw.
  // The frame's draws are kept apart from recordDraws, in one list reused
  // from frame to frame, so a steady frame allocates nothing.
  std::function<void(int present, std::span<const DrawCall> draws)> onFrame;

  // Where assets are looked up; empty: beside the executable, then the
  // installed data folder.
  std::string assetRoot;
  // When set, pictures and sound paths are looked up through it and kept
  // there for the next run (common::AssetCache): for many runs over asset
  // files that never change, such as the fuzzer's. The caller owns it.
  common::AssetCache* assetCache = nullptr;
};

struct SoundCall {
  std::string name;     // the path as the game passed it to LoadSound
  int present = 0;      // presents made before it was played
};

struct Record {
  int presents = 0;         // successful or not, every PresentFrame call
  int clears = 0;
  int messages = 0;         // HandleMessages calls
  int waits = 0;            // HandleMessages calls that waited for the window to become active
  bool started = false;     // StartLibrary returned 0
  bool ended = false;       // EndLibrary was called
  bool closed = false;      // the window is gone
  // Set-up calls in order, such as "SetWindowTitle LUMINOSK", "StartLibrary",
  // "LoadImage Images\\tile.png", "LoadSound Sounds\\system46.mp3 3",
  // "MakeColor 255 255 255", "PlayMusic sounds\\piano03.mp3 loop", "EndLibrary".
  std::vector<std::string> calls;
  std::vector<DrawCall> draws;
  std::vector<SoundCall> sounds;
};

// Resets the library and installs a script for the next run of the game.
void Begin(Script script);
const Record& GetRecord();
// While Script::onFrame is set: the draws made since the last present, which
// no present has handed over (the frame a run ended in).
std::span<const DrawCall> PendingDraws();
// While Script::onFrame is called: true when the frame it is handed draws
// just what the frame before it in this run drew, every draw alike but for
// `present`; an observer can let its verdict on that frame stand.
bool FrameRepeats();
// The back buffer as it stands (640 x 480 XRGB8888).
const std::uint32_t* BackBuffer();

}  // namespace gamelib::headless
