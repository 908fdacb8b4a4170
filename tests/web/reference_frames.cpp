// Runs the real game on the headless backend with an input script and writes
// the back buffer at chosen presents, for the browser tests to hold the web
// page's canvas against, pixel for pixel.
//
//   luminosk_reference_frames SCRIPT OUTDIR
//
// SCRIPT is text, one command a line ('#' starts a comment):
//   save HEX                 Savedata.dat holds these bytes when the game starts
//   input P X Y BUTTONS [CODE=VALUE ...]
//                            from P presents made on: pointer, button bits,
//                            held keys by set-1 scan code (hex or decimal)
//   dump P ...               write the back buffer as it stands after present P
// The game runs until the last present asked for, then its window closes.
// OUTDIR receives P.rgba for each dump (640 x 480, 4 bytes a pixel, R G B
// then 255, as a canvas's getImageData gives them) and sounds.txt, one
// "PRESENTS NAME" line for every sound the game played.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "gamelib/headless.h"
#include "win_main.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Job {
  std::vector<gamelib::headless::InputStep> steps;
  std::set<int> dumps;
  std::vector<unsigned char> save;
  bool hasSave = false;
};

[[noreturn]] void Fail(const std::string& why) {
  std::cerr << "luminosk_reference_frames: " << why << "\n";
  std::exit(2);
}

int ParseNumber(const std::string& text, int line) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used, 0);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  Fail("line " + std::to_string(line) + ": not a number: " + text);
}

Job ReadScript(std::istream& in) {
  Job job;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    text = text.substr(0, text.find('#'));
    std::istringstream words(text);
    std::string command;
    if (!(words >> command)) continue;
    if (command == "save") {
      std::string hex;
      words >> hex;
      if (hex.size() % 2 != 0) Fail("line " + std::to_string(line) + ": odd hex length");
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        job.save.push_back(static_cast<unsigned char>(ParseNumber("0x" + hex.substr(i, 2), line)));
      }
      job.hasSave = true;
    } else if (command == "input") {
      gamelib::headless::InputStep step;
      std::string p, x, y, buttons;
      if (!(words >> p >> x >> y >> buttons)) Fail("line " + std::to_string(line) + ": input needs P X Y BUTTONS");
      step.fromPresent = ParseNumber(p, line);
      step.mouseX = ParseNumber(x, line);
      step.mouseY = ParseNumber(y, line);
      step.buttons = ParseNumber(buttons, line);
      for (std::string key; words >> key;) {
        const std::size_t eq = key.find('=');
        if (eq == std::string::npos) Fail("line " + std::to_string(line) + ": key needs CODE=VALUE: " + key);
        step.keys.emplace_back(ParseNumber(key.substr(0, eq), line), ParseNumber(key.substr(eq + 1), line));
      }
      if (!job.steps.empty() && step.fromPresent < job.steps.back().fromPresent) {
        Fail("line " + std::to_string(line) + ": input steps must not go back in time");
      }
      job.steps.push_back(std::move(step));
    } else if (command == "dump") {
      for (std::string p; words >> p;) job.dumps.insert(ParseNumber(p, line));
    } else {
      Fail("line " + std::to_string(line) + ": unknown command " + command);
    }
  }
  if (job.dumps.empty()) Fail("the script asks for no frame");
  return job;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: luminosk_reference_frames SCRIPT OUTDIR\n";
    return 2;
  }
  std::ifstream scriptFile(argv[1]);
  if (!scriptFile) Fail(std::string("cannot read ") + argv[1]);
  Job job = ReadScript(scriptFile);
  const std::filesystem::path out = std::filesystem::absolute(argv[2]);
  std::filesystem::create_directories(out);

  // The save lives in the working folder: a private one per run, so runs
  // side by side never share it.
  TempFolder folder("luminosk-reference");
  if (job.hasSave) folder.Write("Savedata.dat", job.save);
  folder.Enter();

  const int last = *job.dumps.rbegin();
  std::vector<unsigned char> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  int written = 0;
  bool writeFailed = false;

  gamelib::headless::Script script;
  script.steps = job.steps;
  script.recordDraws = false;
  script.maxPresents = last;
  script.onPresent = [&](int present, const std::uint32_t* pixels) {
    if (!job.dumps.count(present)) return;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const std::uint32_t p = pixels[i];
      rgba[4 * i + 0] = static_cast<unsigned char>(p >> 16);
      rgba[4 * i + 1] = static_cast<unsigned char>(p >> 8);
      rgba[4 * i + 2] = static_cast<unsigned char>(p);
      rgba[4 * i + 3] = 255;
    }
    std::ofstream file(out / (std::to_string(present) + ".rgba"), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
    if (!file.flush()) writeFailed = true;
    ++written;
  };
  gamelib::headless::Begin(std::move(script));
  const int status = WinMain();
  folder.Leave();

  const gamelib::headless::Record& record = gamelib::headless::GetRecord();
  std::ofstream sounds(out / "sounds.txt", std::ios::trunc);
  for (const gamelib::headless::SoundCall& sound : record.sounds) sounds << sound.present << ' ' << sound.name << '\n';
  if (!sounds.flush() || writeFailed) Fail("cannot write into " + out.string());
  if (written != static_cast<int>(job.dumps.size())) {
    Fail("the game ended (status " + std::to_string(status) + ") after " + std::to_string(record.presents) +
         " presents, before every frame asked for was presented");
  }
  return 0;
}
