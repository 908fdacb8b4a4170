// A small program on the window backend for the real-window tests: it opens
// the window as the game does, draws a picture whose pixels the tests know,
// presents in a loop and writes what it reads of the mouse and the keys.
//
//   window_probe --assets DIR [--frames FILE] [--log FILE] [--draw-once]
//                [--title TEXT] [--max-frames N] [--change-every N]
//                [--stop-after N]...
//
// --assets   a folder it may write its pictures into (they are PNGs it makes)
// --frames   rewritten after every present with the number of presents so far
// --log      one line for every frame whose input differs from the frame before:
//            "frame N mouse X Y buttons B keys 0x02 0x1c"
// --draw-once  draws before the first present only; later presents show
//            the back buffer as it stands
// --change-every  the marked pixel (600, 400), black in the picture, turns
//            white in frame N, back in frame 2N, and so on: the frames
//            between are still
// --stop-after  stops the probe (SIGSTOP) right after present N, once its
//            count is written, so that a test can look at the screen as
//            that frame left it and let it go on with SIGCONT
// Exit status as the game's: 255 (-1) when the library does not start, 0 after
// a close request or after --max-frames presents; 3 when, after a close
// request, message handling did not keep failing or clear and present did.
#include <png.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"

namespace {

struct Options {
  std::string assets;
  std::string framesFile;
  std::string logFile;
  std::string title = "LUMINOSK";
  bool drawOnce = false;
  long maxFrames = 60L * 600;  // a stuck test still ends, after ten minutes
  long changeEvery = 0;
  std::set<long> stopAfter;
};

bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--draw-once") {
      options->drawOnce = true;
    } else if (arg == "--assets" && hasValue) {
      options->assets = argv[++i];
    } else if (arg == "--frames" && hasValue) {
      options->framesFile = argv[++i];
    } else if (arg == "--log" && hasValue) {
      options->logFile = argv[++i];
    } else if (arg == "--title" && hasValue) {
      options->title = argv[++i];
    } else if (arg == "--max-frames" && hasValue) {
      options->maxFrames = std::atol(argv[++i]);
    } else if (arg == "--change-every" && hasValue) {
      options->changeEvery = std::atol(argv[++i]);
    } else if (arg == "--stop-after" && hasValue) {
      options->stopAfter.insert(std::atol(argv[++i]));
    } else {
      std::fprintf(stderr, "window_probe: unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  return !options->assets.empty();
}

// A w x h picture of one colour (0xAARRGGBB, straight alpha), written as PNG.
bool WritePicture(const std::filesystem::path& path, int width, int height, std::uint32_t argb) {
  std::vector<unsigned char> rgba;
  for (int i = 0; i < width * height; ++i) {
    rgba.push_back(static_cast<unsigned char>(argb >> 16));
    rgba.push_back(static_cast<unsigned char>(argb >> 8));
    rgba.push_back(static_cast<unsigned char>(argb));
    rgba.push_back(static_cast<unsigned char>(argb >> 24));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

struct Pictures {
  int red = gamelib::kError;
  int green = gamelib::kError;
  int blue = gamelib::kError;
  int white = gamelib::kError;
  int faintYellow = gamelib::kError;
  int magenta = gamelib::kError;
};

// The pictures, and where tests/window/lib.sh expects their pixels:
//   red, green, blue, white 50 x 100 bars side by side from (100, 80)
//   white at blend level 128 over black: (128,128,128) at (400..459, 80..139)
//   yellow with alpha 51: (51,51,0) at (500..559, 80..139)
//   magenta 40 x 40 at (-20, -20): its visible quarter covers (0..19, 0..19)
//   white text from (100, 300)
Pictures MakePictures(const std::string& root) {
  const std::filesystem::path images = std::filesystem::path(root) / "Images";
  std::filesystem::create_directories(images);
  WritePicture(images / "red.png", 50, 100, 0xFFFF0000);
  WritePicture(images / "green.png", 50, 100, 0xFF00FF00);
  WritePicture(images / "blue.png", 50, 100, 0xFF0000FF);
  WritePicture(images / "white.png", 60, 60, 0xFFFFFFFF);
  WritePicture(images / "faint_yellow.png", 60, 60, 0x33FFFF00);
  WritePicture(images / "magenta.png", 40, 40, 0xFFFF00FF);
  gamelib::common::SetAssetRoot(root);
  Pictures p;
  // Backslashes and another case of the folder, as the game writes its paths.
  p.red = gamelib::LoadImage("images\\red.png");
  p.green = gamelib::LoadImage("Images\\green.png");
  p.blue = gamelib::LoadImage("IMAGES\\blue.png");
  p.white = gamelib::LoadImage("Images\\white.png");
  p.faintYellow = gamelib::LoadImage("Images\\faint_yellow.png");
  p.magenta = gamelib::LoadImage("Images\\magenta.png");
  return p;
}

void Draw(const Pictures& p, int white) {
  using gamelib::BlendMode;
  gamelib::SetBlendMode(BlendMode::kNone, 255);
  gamelib::DrawImage(100, 80, p.red, true);
  gamelib::DrawImage(150, 80, p.green, true);
  gamelib::DrawImage(200, 80, p.blue, true);
  gamelib::DrawImage(250, 80, p.white, true);
  gamelib::DrawImage(-20, -20, p.magenta, true);
  gamelib::DrawImage(500, 80, p.faintYellow, true);
  gamelib::SetBlendMode(BlendMode::kAlpha, 128);
  gamelib::DrawImage(400, 80, p.white, true);
  gamelib::SetBlendMode(BlendMode::kAlpha, 255);
  gamelib::DrawFormattedText(100, 300, white, "%d \xC3\x97 \xE2\x91\xA0 \n", 3);
}

// The pixel --change-every turns white and back; black in the picture and
// away from every pixel the tests check.
constexpr int kMarkX = 600;
constexpr int kMarkY = 400;

// Turns the marked pixel between black and white in frames N, 2N, ... With
// the picture drawn anew every frame, a white mark is put back every frame.
void Mark(const Options& options, long frame, bool* white) {
  const bool turn = options.changeEvery > 0 && frame % options.changeEvery == 0;
  if (turn) *white = !*white;
  std::uint32_t& pixel = gamelib::common::BackBuffer()[kMarkY * gamelib::kScreenWidth + kMarkX];
  if (options.drawOnce ? turn : *white) pixel ^= 0xFFFFFF;
}

struct Input {
  int x = 0;
  int y = 0;
  int buttons = 0;
  std::vector<int> keys;
  bool operator==(const Input&) const = default;
};

Input ReadInput() {
  Input input;
  gamelib::ReadMousePosition(&input.x, &input.y);
  input.buttons = gamelib::ReadMouseButtons();
  for (int code = 0; code < 256; ++code) {
    if (gamelib::ReadKey(code) == 1) input.keys.push_back(code);
  }
  return input;
}

void Log(std::FILE* log, long frame, const Input& input) {
  std::fprintf(log, "frame %ld mouse %d %d buttons %d keys", frame, input.x, input.y, input.buttons);
  for (const int code : input.keys) std::fprintf(log, " 0x%02x", code);
  std::fprintf(log, "\n");
  std::fflush(log);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) return 2;

  gamelib::SetLogOutput(false);
  gamelib::SetWindowTitle(options.title.c_str());
  gamelib::SetWindowIcon(102);
  gamelib::ChangeWindowMode(true);
  if (gamelib::StartLibrary() != 0) return -1;
  gamelib::SetDrawTarget(gamelib::DrawTarget::kBackBuffer);

  const Pictures pictures = MakePictures(options.assets);
  const int white = gamelib::MakeColor(255, 255, 255);
  std::FILE* frames = options.framesFile.empty() ? nullptr : std::fopen(options.framesFile.c_str(), "w");
  std::FILE* log = options.logFile.empty() ? nullptr : std::fopen(options.logFile.c_str(), "w");

  if (options.drawOnce) {
    gamelib::ClearDrawTarget();
    Draw(pictures, white);
  }
  Input last;
  bool closed = false;
  bool markWhite = false;
  for (long presents = 0; presents < options.maxFrames;) {
    if (gamelib::HandleMessages() != 0) {
      closed = true;
      break;
    }
    if (!options.drawOnce) {
      if (gamelib::ClearDrawTarget() != 0) break;
      Draw(pictures, white);
    }
    Mark(options, presents + 1, &markWhite);
    const Input input = ReadInput();
    if (log != nullptr && (presents == 0 || !(input == last))) Log(log, presents, input);
    last = input;
    if (gamelib::PresentFrame() != 0) break;
    ++presents;
    if (frames != nullptr) {
      // Fixed width, so rewriting in place never leaves a longer old number.
      std::rewind(frames);
      std::fprintf(frames, "%10ld\n", presents);
      std::fflush(frames);
    }
    if (options.stopAfter.count(presents) != 0) raise(SIGSTOP);
  }
  if (frames != nullptr) std::fclose(frames);
  if (log != nullptr) std::fclose(log);
  // Once closed, always closed; clearing and presenting go on as no-ops, so
  // the game's flow runs through to its end.
  int afterClose = 0;
  for (int i = 0; closed && i < 100; ++i) {
    if (gamelib::HandleMessages() != -1 || gamelib::ClearDrawTarget() != 0 || gamelib::PresentFrame() != 0) afterClose = 3;
  }
  gamelib::EndLibrary();
  return afterClose;
}
