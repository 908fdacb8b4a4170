// The headless backend, driven by small loops that play the game's part.
#include "gamelib/headless.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"
#include "png_writer.h"

namespace gamelib {
namespace {

using headless::DrawCall;
using headless::InputStep;
using headless::Script;
// Opaque, so drawing the tile over anything leaves exactly this value on screen.
constexpr std::uint32_t kTilePixel = 0xFF336699;
// The first bytes of an MP3 file: an ID3 tag header.
const std::vector<unsigned char> kMp3Start = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};

// Each test gets its own asset folder: a good 2 by 2 picture, a file holding only the start of a
// PNG signature, two MP3s starting with an ID3 tag, one starting with an MPEG frame header, and
// one with a RIFF header that the loader rejects.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assets_.Write("Images/tile.png", testing::EncodeArgb(2, 2, std::vector<std::uint32_t>(4, kTilePixel)));
    assets_.Write("Images/broken.png", {0x89, 'P', 'N', 'G'});
    assets_.Write("Sounds/system46.mp3", kMp3Start);
    assets_.Write("Sounds/framesync.mp3", {0xFF, 0xFB, 0x90, 0x64});
    assets_.Write("Sounds/piano03.mp3", kMp3Start);
    assets_.Write("Sounds/noise.mp3", {'R', 'I', 'F', 'F'});
  }
  // An empty script resets the backend after each test, so its state and record do not leak into
  // the next.
  void TearDown() override { headless::Begin({}); }

  Script BaseScript() const {
    // Tests change a copy of this script; only the asset root is set, so the backend resolves
    // paths inside the test's folder.
    Script script;
    script.assetRoot = assets_.Path().string();
    return script;
  }

  // The game's frame loop in miniature: frames until a check fails.
  static int RunFrames(int limit) {
    int frames = 0;
    while (frames < limit && HandleMessages() == 0 && ClearDrawTarget() == 0 && PresentFrame() == 0) ++frames;
    return frames;
  }

  TempFolder assets_;
};

TEST_F(HeadlessTest, RecordsSetUpCallsInOrder) {
  // The record lists each call with its arguments as text, in call order.
  headless::Begin(BaseScript());
  SetLogOutput(false);
  SetWindowTitle("LUMINOSK");
  SetWindowIcon(102);
  ChangeWindowMode(true);
  ASSERT_EQ(StartLibrary(), 0);
  SetDrawTarget(DrawTarget::kBackBuffer);
  // Images and sounds are numbered separately: the first of each is handle 0.
  EXPECT_EQ(LoadImage("Images\\tile.png"), 0);
  EXPECT_EQ(LoadSound("Sounds\\system46.mp3", 3), 0);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFFFF);
  // Music is recorded with the path as the game spelled it, lower-case folder included.
  EXPECT_EQ(PlayMusic("sounds\\piano03.mp3", true), 0);
  EndLibrary();
  const std::vector<std::string> want = {"SetLogOutput off",
                                         "SetWindowTitle LUMINOSK",
                                         "SetWindowIcon 102",
                                         "ChangeWindowMode windowed",
                                         "StartLibrary",
                                         "SetDrawTarget backbuffer",
                                         "LoadImage Images\\tile.png",
                                         "LoadSound Sounds\\system46.mp3 3",
                                         "MakeColor 255 255 255",
                                         "PlayMusic sounds\\piano03.mp3 loop",
                                         "EndLibrary"};
  const headless::Record& record = headless::GetRecord();
  EXPECT_EQ(record.calls, want);
  // started follows StartLibrary and ended follows EndLibrary; closed stays false as no close was
  // scripted.
  EXPECT_TRUE(record.started);
  EXPECT_TRUE(record.ended);
  EXPECT_FALSE(record.closed);
}

TEST_F(HeadlessTest, LoadersGiveErrorHandleForWhatCannotLoad) {
  headless::Begin(BaseScript());
  ASSERT_EQ(StartLibrary(), 0);
  const struct {
    const char* path;
    bool image;
    bool loads;
  } cases[] = {
      {"Images\\tile.png", true, true},      {"images\\TILE.png", true, true},
      {"Images\\broken.png", true, false},   {"Images\\nothing.png", true, false},
      {"Sounds\\system46.mp3", false, true}, {"Sounds\\framesync.mp3", false, true},
      {"Sounds\\noise.mp3", false, false},   {"Sounds\\nothing.mp3", false, false},
  };
  // Case does not matter for lookup; a truncated PNG, a file of an unknown kind and a missing file
  // all give kError.
  for (const auto& c : cases) {
    // Images and sounds each go through their own loader.
    const int handle = c.image ? LoadImage(c.path) : LoadSound(c.path, 3);
    EXPECT_EQ(handle != kError, c.loads) << c.path;
  }
  EXPECT_EQ(PlayMusic("Sounds\\nothing.mp3", true), kError);
}

TEST_F(HeadlessTest, InputIsAStepFunctionOfPresents) {
  Script script = BaseScript();
  // Each step gives the present count from which it holds, then mouse x, y, buttons and key
  // values; it holds until the next step's count, and the step at 5 returns all to zero.
  script.steps = {{2, 10, 20, kMouseLeft, {{key::kEnter, 1}}},
                  {4, -30, 700, kMouseLeft | kMouseRight, {{key::kEscape, 1}, {key::kR, 5}}},
                  {5, 0, 0, 0, {}}};
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  const struct {
    int x, y, buttons, enter, escape, r;
  } want[] = {{0, 0, 0, 0, 0, 0},     {0, 0, 0, 0, 0, 0}, {10, 20, 1, 1, 0, 0}, {10, 20, 1, 1, 0, 0},
              {-30, 700, 3, 0, 1, 5}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  // Reads happen before each present: counts 0 and 1 come before the first step, 2 and 3 see it, 4
  // sees the second, 5 and 6 the third. The position (-30, 700) passes through unclamped, both
  // buttons read 3, R reads the 5 it was given, and a key a step leaves out reads 0.
  for (int presents = 0; presents < 7; ++presents) {
    // 99 is a sentinel, so a read that leaves its outputs alone fails.
    int x = 99, y = 99;
    ReadMousePosition(&x, &y);
    const auto& w = want[presents];
    EXPECT_EQ(x, w.x) << presents;
    EXPECT_EQ(y, w.y) << presents;
    EXPECT_EQ(ReadMouseButtons(), w.buttons) << presents;
    EXPECT_EQ(ReadKey(key::kEnter), w.enter) << presents;
    EXPECT_EQ(ReadKey(key::kEscape), w.escape) << presents;
    EXPECT_EQ(ReadKey(key::kR), w.r) << presents;
    // A key that no step names always reads 0.
    EXPECT_EQ(ReadKey(key::kKeypadEnter), 0) << presents;
    ASSERT_EQ(PresentFrame(), 0);
  }
}

TEST_F(HeadlessTest, InputFunctionTakesPrecedenceOverSteps) {
  Script script = BaseScript();
  // This step would give position (1, 1) from the start; the expected values show the input
  // function is used instead.
  script.steps = {{0, 1, 1, 0, {}}};
  std::vector<int> asked;
  // The function receives the number of presents so far and derives every value from it, so each
  // read shows which present it belongs to.
  script.input = [&asked](int presents) {
    asked.push_back(presents);
    return InputStep{0, presents * 100, -presents, presents % 2, {{key::k1, presents}}};
  };
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  for (int presents = 0; presents < 4; ++presents) {
    int x = 0, y = 0;
    ReadMousePosition(&x, &y);
    EXPECT_EQ(x, presents * 100);
    EXPECT_EQ(y, -presents);
    EXPECT_EQ(ReadMouseButtons(), presents % 2);
    EXPECT_EQ(ReadKey(key::k1), presents);
    PresentFrame();
  }
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));  // once per frame, not once per read
}

TEST_F(HeadlessTest, CloseRequestEndsMessageHandlingForGood) {
  Script script = BaseScript();
  // The third HandleMessages finds the close request, so RunFrames completes two frames.
  script.closeAtMessage = 3;
  int lastPresentSeen = 0;
  script.onPresent = [&lastPresentSeen](int present, const std::uint32_t*) { lastPresentSeen = present; };
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(RunFrames(100), 2);
  // After the close, HandleMessages keeps returning kError while clearing and presenting still
  // succeed.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HandleMessages(), kError);
    EXPECT_EQ(ClearDrawTarget(), 0);  // shut-down runs through without frames
    EXPECT_EQ(PresentFrame(), 0);
  }
  const headless::Record& record = headless::GetRecord();
  EXPECT_TRUE(record.closed);
  // Three handlings in the loop plus three after; the presents are the two frames plus the three
  // after the close.
  EXPECT_EQ(record.messages, 6);
  EXPECT_EQ(record.presents, 5);  // every call counts
  EXPECT_EQ(lastPresentSeen, 2);  // nothing is shown once the window is gone
}

TEST_F(HeadlessTest, CloseWhenDecidesFromTheRecord) {
  Script script = BaseScript();
  // Closing waits for four presents: handlings 1 to 4 each precede a full frame, and handling 5 is
  // the first with four presents behind it, so four frames and five messages.
  script.closeWhen = [](int message) { return headless::GetRecord().presents >= 4 && message > 1; };
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(RunFrames(100), 4);
  EXPECT_TRUE(headless::GetRecord().closed);
  EXPECT_EQ(headless::GetRecord().messages, 5);
}

TEST_F(HeadlessTest, InactiveWindowMakesMessageHandlingWait) {
  Script script = BaseScript();
  // Handlings 3 to 5, both ends included, wait instead of returning at once; each still returns 0,
  // so all eight frames complete with three waits.
  script.inactiveFrom = 3;
  script.inactiveTo = 5;
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(RunFrames(8), 8);
  EXPECT_EQ(headless::GetRecord().waits, 3);
  EXPECT_FALSE(headless::GetRecord().closed);
}

TEST_F(HeadlessTest, CloseRequestWhileInactiveStillEnds) {
  Script script = BaseScript();
  script.inactiveFrom = 2;
  script.inactiveTo = 10;
  script.closeAtMessage = 4;
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(RunFrames(100), 3);
  // Handling 5, after the close, still returns kError and adds no wait.
  EXPECT_EQ(HandleMessages(), kError);
  EXPECT_TRUE(headless::GetRecord().closed);
  EXPECT_EQ(headless::GetRecord().waits, 2);  // handlings 2 and 3; 4 found the close request
}

TEST_F(HeadlessTest, InjectedFailuresHitOneCallOnly) {
  const struct {
    const char* name;
    // A pointer to one Script member, so each case sets a different failure count.
    int Script::*field;
    int (*call)();
  } cases[] = {{"present", &Script::failPresentAt, PresentFrame},
               {"clear", &Script::failClearAt, ClearDrawTarget},
               {"message", &Script::failMessageAt, HandleMessages}};
  for (const auto& c : cases) {
    Script script = BaseScript();
    script.*c.field = 3;
    headless::Begin(script);
    ASSERT_EQ(StartLibrary(), 0);
    std::vector<int> results;
    // Only the call under test is made, so the third call of that kind fails while the calls
    // before and after succeed.
    for (int i = 0; i < 5; ++i) results.push_back(c.call());
    EXPECT_EQ(results, (std::vector<int>{0, 0, kError, 0, 0})) << c.name;
    // An injected failure does not close the window.
    EXPECT_FALSE(headless::GetRecord().closed) << c.name;
  }
}

TEST_F(HeadlessTest, FailedStartOpensNoWindow) {
  Script script = BaseScript();
  script.failStart = true;
  headless::Begin(script);
  EXPECT_EQ(StartLibrary(), kError);
  EXPECT_FALSE(headless::GetRecord().started);
  // With no start, message handling fails at once, and the calls list holds the start attempt
  // alone.
  EXPECT_EQ(HandleMessages(), kError);
  EXPECT_EQ(headless::GetRecord().calls, std::vector<std::string>{"StartLibrary"});
}

TEST_F(HeadlessTest, MaxPresentsClosesARunawayLoop) {
  Script script = BaseScript();
  // After seven presents the next handling closes the window, so even a loop allowing 1000 frames
  // stops at 7.
  script.maxPresents = 7;
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(RunFrames(1000), 7);
  EXPECT_TRUE(headless::GetRecord().closed);
  EXPECT_EQ(headless::GetRecord().presents, 7);
}

TEST_F(HeadlessTest, RecordsDrawsWithFrameLevelAndColour) {
  headless::Begin(BaseScript());
  ASSERT_EQ(StartLibrary(), 0);
  const int tile = LoadImage("images\\tile.png");
  ASSERT_NE(tile, kError);
  // Drawn partly off screen; the draw is recorded at its own coordinates.
  DrawImage(-20, -20, tile, true);
  // A draw with kError is refused and not recorded: only three draws appear below.
  EXPECT_EQ(DrawImage(5, 5, kError, true), kError);
  PresentFrame();
  SetBlendMode(BlendMode::kAlpha, 128);
  DrawImage(54, 80, tile, true);
  // kNone with level 0 still records level 255 for the text.
  SetBlendMode(BlendMode::kNone, 0);
  DrawFormattedText(30, 40, MakeColor(1, 2, 3), "STAGE%d \u00D7 %d \n", 12, 3);
  const std::vector<DrawCall>& draws = headless::GetRecord().draws;
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].kind, DrawCall::Kind::kImage);
  EXPECT_EQ(draws[0].name, "images\\tile.png");  // as the game passed it
  // present counts the presents made before the draw: 0 before the first, 1 after it.
  EXPECT_EQ(draws[0].present, 0);
  EXPECT_EQ(draws[0].x, -20);
  EXPECT_EQ(draws[0].level, 255);
  EXPECT_EQ(draws[0].handle, tile);
  EXPECT_EQ(draws[1].present, 1);
  EXPECT_EQ(draws[1].level, 128);
  EXPECT_EQ(draws[1].x, 54);
  EXPECT_EQ(draws[1].y, 80);
  EXPECT_EQ(draws[2].kind, DrawCall::Kind::kText);
  EXPECT_EQ(draws[2].name, "STAGE12 \u00D7 3 \n");
  EXPECT_EQ(draws[2].color, 0x010203);
  EXPECT_EQ(draws[2].level, 255);
  // At level 128, a = 128, so over black 0x33 becomes round(51 * 128 / 255) = 26 = 0x1A, 0x66
  // becomes 0x33 and 0x99 becomes 0x4D.
  EXPECT_EQ(headless::BackBuffer()[80 * kScreenWidth + 54] & 0xFFFFFF, 0x1A334Du);  // half of the tile
}

TEST_F(HeadlessTest, SoundsRecordedWithTheirPresent) {
  headless::Begin(BaseScript());
  ASSERT_EQ(StartLibrary(), 0);
  // Lookup ignores case; the sound is recorded under the spelling passed here.
  const int select = LoadSound("sounds\\SYSTEM46.MP3", 3);
  ASSERT_NE(select, kError);
  PlaySound(select);
  PresentFrame();
  PresentFrame();
  PlaySound(select);
  // kError and a handle never given out fail and are not recorded.
  EXPECT_EQ(PlaySound(kError), kError);
  EXPECT_EQ(PlaySound(select + 1), kError);
  const auto& sounds = headless::GetRecord().sounds;
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].name, "sounds\\SYSTEM46.MP3");
  EXPECT_EQ(sounds[0].present, 0);
  // The second play followed two presents.
  EXPECT_EQ(sounds[1].present, 2);
}

TEST_F(HeadlessTest, OnPresentSeesTheComposedFrame) {
  Script script = BaseScript();
  std::vector<std::uint32_t> seen;
  script.onPresent = [&seen](int present, const std::uint32_t* pixels) {
    seen.push_back(static_cast<std::uint32_t>(present));
    // Pixel (10, 11) lies inside the 2 by 2 tile drawn at (10, 10).
    seen.push_back(pixels[11 * kScreenWidth + 10]);
  };
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  const int tile = LoadImage("Images\\tile.png");
  ClearDrawTarget();
  DrawImage(10, 10, tile, true);
  PresentFrame();
  PresentFrame();  // the picture stays
  ClearDrawTarget();
  PresentFrame();
  // Present numbers start at 1; the tile survives a present without a clear and is gone after the
  // next clear.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, kTilePixel, 2, kTilePixel, 3, 0xFF000000u}));
}

TEST_F(HeadlessTest, RecordOnlyModeComposesNothing) {
  Script script = BaseScript();
  // Draws are still recorded, but nothing is composed and onPresent is not called.
  script.composePixels = false;
  bool called = false;
  script.onPresent = [&called](int, const std::uint32_t*) { called = true; };
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  const int tile = LoadImage("Images\\tile.png");
  ClearDrawTarget();
  DrawImage(0, 0, tile, true);
  DrawFormattedText(0, 20, 0xFFFFFF, "%s", "NEXT");
  PresentFrame();
  EXPECT_FALSE(called);
  // The top 40 rows, where both the tile and the text were drawn, stay black.
  for (int i = 0; i < kScreenWidth * 40; ++i) ASSERT_EQ(headless::BackBuffer()[i] & 0xFFFFFF, 0u);
  ASSERT_EQ(headless::GetRecord().draws.size(), 2u);
  EXPECT_EQ(headless::GetRecord().draws[1].name, "NEXT");
}

TEST_F(HeadlessTest, RecordDrawsOffKeepsSoundsAndCalls) {
  Script script = BaseScript();
  // Only the draw list is switched off.
  script.recordDraws = false;
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  const int tile = LoadImage("Images\\tile.png");
  DrawImage(0, 0, tile, true);
  DrawFormattedText(0, 20, 0xFFFFFF, "x");
  PlaySound(LoadSound("Sounds\\system46.mp3", 3));
  EXPECT_TRUE(headless::GetRecord().draws.empty());
  EXPECT_EQ(headless::GetRecord().sounds.size(), 1u);
  // StartLibrary and the two loads; draws and sound plays are not among the calls.
  EXPECT_EQ(headless::GetRecord().calls.size(), 3u);
  EXPECT_EQ(headless::BackBuffer()[0], kTilePixel);  // still composed
}

// "present: name at x,y level" for each draw, as a frame observer sees them.
std::vector<std::string> Describe(int present, std::span<const DrawCall> draws) {
  std::vector<std::string> lines;
  for (const DrawCall& draw : draws) {
    lines.push_back(std::to_string(present) + ": " + draw.name + " at " + std::to_string(draw.x) + "," +
                    std::to_string(draw.y) + " " + std::to_string(draw.level));
  }
  if (draws.empty()) lines.push_back(std::to_string(present) + ": nothing");
  return lines;
}

TEST_F(HeadlessTest, OnFrameHandsOverEachFrameAtEveryPresent) {
  Script script = BaseScript();
  script.recordDraws = false;
  script.failPresentAt = 2;
  script.closeAtMessage = 2;
  std::vector<std::string> seen;
  // onFrame gets each frame's draws at its present even though recordDraws is off.
  script.onFrame = [&seen](int present, std::span<const DrawCall> draws) {
    for (const std::string& line : Describe(present, draws)) seen.push_back(line);
  };
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  const int tile = LoadImage("Images\\tile.png");
  ASSERT_EQ(HandleMessages(), 0);
  DrawImage(1, 2, tile, true);
  DrawFormattedText(3, 4, 0, "A%d", 1);
  EXPECT_EQ(PresentFrame(), 0);
  SetBlendMode(BlendMode::kAlpha, 128);
  DrawImage(5, 6, tile, true);
  EXPECT_EQ(DrawImage(0, 0, kError, true), kError);
  EXPECT_EQ(DrawImage(0, 0, tile + 1, true), kError);  // never given out
  // PresentFrame fails at the second present, as scripted, yet the frame is handed over.
  EXPECT_EQ(PresentFrame(), kError);                   // failed, but its frame was drawn
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(HandleMessages(), kError);  // the window closes
  DrawFormattedText(7, 8, 0, "B");
  // The level 128 set earlier still applies, as the expected line shows.
  EXPECT_EQ(PresentFrame(), 0);  // shut-down draws still reach the observer
  DrawImage(9, 10, tile, true);
  const std::vector<std::string> want = {
      "1: Images\\tile.png at 1,2 255", "1: A1 at 3,4 255", "2: Images\\tile.png at 5,6 128", "3: nothing",
      "4: B at 7,8 128"};
  EXPECT_EQ(seen, want);
  // The draw after the last present is not yet handed over; PendingDraws still holds it.
  EXPECT_EQ(Describe(5, headless::PendingDraws()), std::vector<std::string>{"5: Images\\tile.png at 9,10 128"});
  // recordDraws was off throughout, so the record has no draws.
  EXPECT_TRUE(headless::GetRecord().draws.empty());
}

TEST_F(HeadlessTest, OnFrameNamesFollowTheDrawsAsHandlesAndOrderChange) {
  assets_.Write("Images/other.png", testing::EncodeArgb(1, 1, {kTilePixel}));
  std::vector<std::string> seen;
  Script script = BaseScript();
  script.onFrame = [&seen](int present, std::span<const DrawCall> draws) {
    for (const std::string& line : Describe(present, draws)) seen.push_back(line);
  };
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  const int tile = LoadImage("Images\\tile.png");
  const int other = LoadImage("Images\\other.png");
  DrawImage(0, 0, tile, true);
  DrawFormattedText(0, 0, 0, "x");
  PresentFrame();
  // The same draws in another order make a different frame; the observer sees them as drawn.
  DrawFormattedText(0, 0, 0, "y");
  DrawImage(0, 0, tile, true);
  PresentFrame();
  DrawImage(0, 0, tile, true);
  DrawImage(0, 0, other, true);
  PresentFrame();
  // A new run gives the same handles to other files.
  headless::Begin(script);
  ASSERT_EQ(StartLibrary(), 0);
  // other.png now takes the number tile had, and the draw is named after other.png.
  ASSERT_EQ(LoadImage("Images\\other.png"), tile);
  DrawImage(0, 0, tile, true);
  PresentFrame();
  const std::vector<std::string> want = {
      "1: Images\\tile.png at 0,0 255",  "1: x at 0,0 255",
      "2: y at 0,0 255",                    "2: Images\\tile.png at 0,0 255",
      "3: Images\\tile.png at 0,0 255",  "3: Images\\other.png at 0,0 255",
      "1: Images\\other.png at 0,0 255"};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(headless::GetRecord().draws.size(), 1u);  // recordDraws keeps its record as well
}

// One draw of a frame: a picture, or the text "A<number>".
struct FrameDraw {
  // number and color matter only for text; level applies to each kind of draw.
  enum What { kTile, kOther, kText } what;
  int x;
  int y;
  int number = 1;
  int color = 5;
  int level = 255;
};
using Frame = std::vector<FrameDraw>;

// The frame the cases below start from, and change in one way each.
const Frame kFirstFrame = {{FrameDraw::kTile, 1, 2}, {FrameDraw::kText, 3, 4}, {FrameDraw::kOther, 5, 6}};

class FrameRepeatsTest : public HeadlessTest {
 protected:
  // Starts a run whose frames note FrameRepeats in `repeats`.
  void Start() {
    // A second, distinct 1 by 1 picture, so a draw can change picture while staying in place.
    assets_.Write("Images/other.png", testing::EncodeArgb(1, 1, {kTilePixel}));
    Script script = BaseScript();
    // At each frame the observer notes whether headless::FrameRepeats reports it the same as the
    // frame before.
    script.onFrame = [this](int, std::span<const DrawCall>) { repeats.push_back(headless::FrameRepeats()); };
    headless::Begin(script);
    ASSERT_EQ(StartLibrary(), 0);
    tile_ = LoadImage("Images\\tile.png");
    other_ = LoadImage("Images\\other.png");
  }
  void DrawAndPresent(const Frame& frame) const {
    for (const FrameDraw& draw : frame) {
      // Set before each draw, so no level carries over from the last frame; 255 uses kNone, which
      // gives level 255, and other levels use kAlpha.
      SetBlendMode(draw.level == 255 ? BlendMode::kNone : BlendMode::kAlpha, draw.level);
      if (draw.what == FrameDraw::kText) {
        DrawFormattedText(draw.x, draw.y, draw.color, "A%d", draw.number);
      } else {
        DrawImage(draw.x, draw.y, draw.what == FrameDraw::kTile ? tile_ : other_, true);
      }
    }
    PresentFrame();
  }

  std::vector<bool> repeats;

 private:
  int tile_ = kError;
  int other_ = kError;
};

TEST_F(FrameRepeatsTest, OnlyWhenEveryDrawIsAlike) {
  using enum FrameDraw::What;
  const struct {
    const char* name;
    bool repeats;
    Frame second;
  } cases[] = {
      {"the same", true, kFirstFrame},
      {"moved across", false, {{kTile, 0, 2}, {kText, 3, 4}, {kOther, 5, 6}}},
      {"moved down", false, {{kTile, 1, 2}, {kText, 3, 4}, {kOther, 5, 7}}},
      {"another picture", false, {{kTile, 1, 2}, {kText, 3, 4}, {kTile, 5, 6}}},
      {"another level", false, {{kTile, 1, 2}, {kText, 3, 4}, {kOther, 5, 6, 1, 5, 128}}},
      {"another text", false, {{kTile, 1, 2}, {kText, 3, 4, 2}, {kOther, 5, 6}}},
      {"another colour", false, {{kTile, 1, 2}, {kText, 3, 4, 1, 6}, {kOther, 5, 6}}},
      {"a text moved", false, {{kTile, 1, 2}, {kText, 3, 5}, {kOther, 5, 6}}},
      {"a picture for the text", false, {{kTile, 1, 2}, {kOther, 3, 4}, {kOther, 5, 6}}},
      {"in another order", false, {{kText, 3, 4}, {kTile, 1, 2}, {kOther, 5, 6}}},
      {"one draw fewer", false, {{kTile, 1, 2}, {kText, 3, 4}}},
      {"one draw more", false, {{kTile, 1, 2}, {kText, 3, 4}, {kOther, 5, 6}, {kOther, 5, 6}}},
      {"nothing", false, {}},
  };
  for (const auto& c : cases) {
    repeats.clear();
    // Each case starts a new run, so its first frame never repeats and only the second frame's
    // entry depends on the case.
    Start();
    DrawAndPresent(kFirstFrame);
    DrawAndPresent(c.second);
    EXPECT_EQ(repeats, (std::vector<bool>{false, c.repeats})) << c.name;
  }
}

TEST_F(FrameRepeatsTest, NotAfterAShorterFrameNorIntoANewRun) {
  // The first two draws alone, then all three again: the third entry is
  // still the first frame's, but the frame before had two.
  const Frame shorter(kFirstFrame.begin(), kFirstFrame.begin() + 2);
  const Frame text = {{FrameDraw::kText, 3, 4}};
  Start();
  for (const Frame* frame : {&kFirstFrame, &kFirstFrame, &shorter, &kFirstFrame, &kFirstFrame, &text}) {
    DrawAndPresent(*frame);
  }
  // The third frame has two draws; the fourth, though its draws match the first frame's, follows a
  // two-draw frame and so does not repeat.
  EXPECT_EQ(repeats, (std::vector<bool>{false, true, false, false, true, false}));

  // A new run's first frame repeats nothing, though the last run's last
  // frame drew the same (a text, which no freeing of images touches).
  repeats.clear();
  Start();
  // Two text frames in a new run: only the second repeats.
  for (const Frame* frame : {&text, &text}) DrawAndPresent(*frame);
  EXPECT_EQ(repeats, (std::vector<bool>{false, true}));
}

TEST_F(HeadlessTest, FormattedTextIsCutAtTheSharedLimit) {
  // kFormattedTextSize includes the terminator, so one byte fewer is kept.
  constexpr std::size_t kKept = common::kFormattedTextSize - 1;
  const std::string fits(kKept, 'a');
  // The limit counts bytes: a two-byte character across it is cut in two.
  const std::string straddles = std::string(kKept - 1, 'a') + "\u00D7";
  const struct {
    const char* name;
    std::string text;
    std::string drawn;
  } cases[] = {
      {"as long as the limit keeps", fits, fits},
      {"one byte more", fits + "b", fits},
      {"three times the limit", std::string(3 * common::kFormattedTextSize, 'c'), std::string(kKept, 'c')},
      {"a character across the limit", straddles, straddles.substr(0, kKept)},
  };
  headless::Begin(BaseScript());
  ASSERT_EQ(StartLibrary(), 0);
  for (const auto& c : cases) {
    // Passed through %s so the text is not read as a format.
    DrawFormattedText(0, 0, 0, "%s", c.text.c_str());
    EXPECT_EQ(headless::GetRecord().draws.back().name, c.drawn) << c.name;
  }
}

TEST_F(HeadlessTest, BeginResetsEverything) {
  headless::Begin(BaseScript());
  ASSERT_EQ(StartLibrary(), 0);
  const int tile = LoadImage("Images\\tile.png");
  SetBlendMode(BlendMode::kAlpha, 10);
  DrawImage(0, 0, tile, true);
  RunFrames(3);
  headless::Begin(BaseScript());
  // This reference is read again after later draws, so it follows the record as the new run goes
  // on.
  const headless::Record& record = headless::GetRecord();
  // All counters are back at zero.
  EXPECT_EQ(record.presents + record.clears + record.messages + record.waits, 0);
  EXPECT_TRUE(record.calls.empty());
  EXPECT_TRUE(record.draws.empty());
  EXPECT_FALSE(record.started);
  // The back buffer is black again though a tile was drawn at (0, 0).
  EXPECT_EQ(headless::BackBuffer()[0], 0xFF000000u);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(DrawImage(0, 0, tile, true), kError);  // the old handle is gone
  const int again = LoadImage("Images\\tile.png");
  // Image numbering restarts at 0.
  EXPECT_EQ(again, 0);
  DrawImage(0, 0, again, true);
  // Level 10, set before the Begin, no longer applies.
  EXPECT_EQ(record.draws.back().level, 255);  // blend mode back to none
}

TEST_F(HeadlessTest, NothingBeforeStart) {
  headless::Begin(BaseScript());
  // Before StartLibrary the three frame calls all fail.
  EXPECT_EQ(HandleMessages(), kError);
  EXPECT_EQ(ClearDrawTarget(), kError);
  EXPECT_EQ(PresentFrame(), kError);
}

}  // namespace
}  // namespace gamelib
