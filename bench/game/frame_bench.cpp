// What one frame of each screen costs the game on the headless backend,
// composing real pixels: CPU time between two presents (goal: under 0.3 ms)
// and heap allocations (goal: none once a screen runs).
//
// One round of play, the same every time: stage select at rest, stage 19
// (the busiest board) with its mirrors placed and the pointer resting on the
// field so the cursor shows, the run of its four balls, the frames after the
// run and the clear picture at rest. A first round with every draw recorded
// tells which screen each present shows; the timed rounds then record no
// draws, so they cost what the game costs.
//   game_frame_bench [ROUNDS]   (default 5)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/alloc_counter.h"
#include "common/temp_folder.h"
#include "gamelib/common/common.h"
#include "game/game_test_support.h"
#include "win_main.h"

namespace {

using namespace game_test;
using gamelib::headless::GetRecord;

constexpr int kStage = 19;
constexpr int kRestFrames = 600;  // ten seconds of each screen at rest
constexpr double kGoalMs = 0.3;
constexpr int kCursorCell[2] = {10, 6};

enum class Screen { kNone, kSelect, kPlacement, kRun, kAfterRun, kResult };

struct Label {
  Screen screen = Screen::kNone;
  int balls = 0;
  bool cursor = false;
  bool change = false;  // the frame that leaves its screen: it pays for setting up the next
  bool first = false;   // the program's first frame: the headless backend opens the font there
};

// The frames a screen's goals apply to.
bool Steady(const Label& label) { return label.screen != Screen::kNone && !label.change && !label.first; }

bool EndsStage(const std::string& sound) { return sound == kClearSound || sound == kFailSound; }

// The player goes by what it hears, as in the whole-game test: the select
// sound opens the stage, the clear or fail sound the result screen.
Script RoundScript() {
  Script script;
  script.input = [mirrors = SolutionOf(kStage)](int presents) {
    alloc_counter::Pause pause;
    const SoundCall* last = LastSound(GetRecord());
    if (last == nullptr) return presents < kRestFrames ? Hover(kNowhere) : Hold(LabelPoint(kStage));
    if (last->name != kSelectSound) return Hover(kNowhere);
    const int frame = presents - last->present;
    const int placed = EnterFrame(mirrors);
    if (frame < placed) return PlacementInput(mirrors, frame);
    if (frame < placed + kRestFrames) return Hover(CellPoint(kCursorCell[0], kCursorCell[1]));
    if (frame == placed + kRestFrames) return Keys({{gamelib::key::kEnter, 1}});
    return Hover(kNowhere);
  };
  script.closeWhen = [](int) {
    alloc_counter::Pause pause;
    const Record& record = GetRecord();
    const SoundCall* last = LastSound(record);
    return last != nullptr && EndsStage(last->name) && record.presents - last->present >= kRestFrames;
  };
  script.maxPresents = 20 * kRestFrames;  // a round that goes astray still ends
  return script;
}

// Present p shows the frame drawn while p - 1 presents had been made.
std::vector<Label> LabelFrames(const Record& record) {
  std::vector<Label> labels(static_cast<std::size_t>(record.presents) + 2);
  std::vector<bool> drawn(labels.size(), false), selectText(labels.size(), false), resultPicture(labels.size(), false);
  for (const DrawCall& draw : record.draws) {
    const std::size_t p = static_cast<std::size_t>(draw.present) + 1;
    if (p >= labels.size()) continue;
    drawn[p] = true;
    if (draw.kind == DrawCall::Kind::kText && draw.name == "STAGE SELECT") selectText[p] = true;
    if (draw.name == kStageClear || draw.name == kStageFailed) resultPicture[p] = true;
    if (draw.name == kBall) ++labels[p].balls;
    if (draw.level != 255) labels[p].cursor = true;
  }
  Screen previous = Screen::kNone;
  for (std::size_t p = 1; p < labels.size(); ++p) {
    Label& label = labels[p];
    if (!drawn[p]) continue;  // the black first present, and the run's repeated fourth frames
    label.first = previous == Screen::kNone;
    if (selectText[p]) {
      label.screen = Screen::kSelect;
    } else if (resultPicture[p]) {
      label.screen = Screen::kResult;
    } else if (label.balls > 0) {
      label.screen = Screen::kRun;
    } else {
      const bool afterBalls = previous == Screen::kRun || previous == Screen::kAfterRun;
      label.screen = afterBalls ? Screen::kAfterRun : Screen::kPlacement;
    }
    previous = label.screen;
  }
  // A frame is a change when the next frame that draws anything belongs to
  // another screen; the round's last frame ends with the close, so it counts
  // as one too.
  Screen next = Screen::kNone;
  for (std::size_t p = labels.size(); p-- > 1;) {
    if (labels[p].screen == Screen::kNone) continue;
    labels[p].change = labels[p].screen != next;
    next = labels[p].screen;
  }
  return labels;
}

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct FrameCost {
  double cpuMs = 0;
  double wallMs = 0;
  long allocations = 0;
};

// Runs one round with nothing recorded but sounds and the set-up calls;
// costs[p] is the work that led to present p.
int TimedRound(std::vector<FrameCost>& costs, const std::vector<Label>& labels) {
  Script script = RoundScript();
  script.recordDraws = false;
  script.composePixels = true;
  double cpuAfter = 0;
  double wallAfter = 0;
  script.onPresent = [&](int present, const std::uint32_t*) {
    const double cpu = Now(CLOCK_THREAD_CPUTIME_ID);
    const double wall = Now(CLOCK_MONOTONIC);
    const long allocations = alloc_counter::TakeCount();
    alloc_counter::Enable(false);
    const auto p = static_cast<std::size_t>(present);
    if (p < costs.size()) costs[p] = FrameCost{cpu - cpuAfter, wall - wallAfter, allocations};
    // Keep the stacks of allocations only in the steady frames of a screen.
    alloc_counter::KeepStacks(p + 1 < labels.size() && Steady(labels[p + 1]));
    alloc_counter::Enable(true);
    cpuAfter = Now(CLOCK_THREAD_CPUTIME_ID);
    wallAfter = Now(CLOCK_MONOTONIC);
  };
  gamelib::headless::Begin(std::move(script));
  // Present 1 costs the start-up: the pictures decoded, the save file read.
  cpuAfter = Now(CLOCK_THREAD_CPUTIME_ID);
  wallAfter = Now(CLOCK_MONOTONIC);
  WinMain();
  alloc_counter::Enable(false);
  alloc_counter::KeepStacks(false);
  return GetRecord().presents;
}

struct Group {
  const char* name;
  bool (*member)(const Label&);
};

const Group kGroups[] = {
    {"stage select", [](const Label& l) { return l.screen == Screen::kSelect; }},
    {"placement, cursor showing", [](const Label& l) { return l.screen == Screen::kPlacement && l.cursor; }},
    {"placement, placing mirrors", [](const Label& l) { return l.screen == Screen::kPlacement && !l.cursor; }},
    {"run, four balls", [](const Label& l) { return l.screen == Screen::kRun && l.balls == 4; }},
    {"run, fewer balls", [](const Label& l) { return l.screen == Screen::kRun && l.balls < 4; }},
    {"after the run", [](const Label& l) { return l.screen == Screen::kAfterRun; }},
    {"result", [](const Label& l) { return l.screen == Screen::kResult; }},
};

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The steady frames of a group, from every round.
std::vector<FrameCost> SteadyCosts(const std::vector<std::vector<FrameCost>>& costs, const std::vector<Label>& labels,
                                   const Group& group) {
  std::vector<FrameCost> picked;
  for (const auto& round : costs) {
    for (std::size_t p = 2; p < labels.size(); ++p) {
      if (Steady(labels[p]) && group.member(labels[p])) picked.push_back(round[p]);
    }
  }
  return picked;
}

void ReportCpu(const std::vector<std::vector<FrameCost>>& costs, const std::vector<Label>& labels) {
  std::printf("CPU time of the game's work between two presents (thread CPU clock; wall p99 beside it):\n");
  std::printf("  %-28s %7s %9s %9s %9s %11s   %s\n", "screen", "frames", "mean ms", "p99 ms", "max ms",
              "wall p99 ms", "goal: p99 under 0.3 ms");
  for (const Group& group : kGroups) {
    std::vector<double> cpu, wall;
    for (const FrameCost& cost : SteadyCosts(costs, labels, group)) {
      cpu.push_back(cost.cpuMs);
      wall.push_back(cost.wallMs);
    }
    const double p99 = Percentile(cpu, 0.99);
    std::printf("  %-28s %7zu %9.4f %9.4f %9.4f %11.4f   %s\n", group.name, cpu.size(), Mean(cpu), p99,
                cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end()), Percentile(wall, 0.99),
                p99 < kGoalMs ? "met" : "MISSED");
  }
  std::vector<double> changes;
  for (const auto& round : costs) {
    for (std::size_t p = 2; p < labels.size(); ++p) {
      if (labels[p].change && labels[p].screen != Screen::kNone) changes.push_back(round[p].cpuMs);
    }
  }
  std::printf("  %-28s %7zu %9.4f %9.4f %9.4f %11s   %s\n", "(frames that change screen)", changes.size(),
              Mean(changes), Percentile(changes, 0.99),
              changes.empty() ? 0.0 : *std::max_element(changes.begin(), changes.end()), "", "no goal: set-up");
  std::vector<double> startUps;
  for (const auto& round : costs) startUps.push_back(round[1].cpuMs);
  std::printf("  %-28s %7zu %9.4f %9s %9.4f %11s   %s\n", "(start-up to first present)", startUps.size(),
              Mean(startUps), "", *std::max_element(startUps.begin(), startUps.end()), "",
              "no goal: decodes the pictures");
  for (std::size_t p = 2; p < labels.size(); ++p) {
    if (!labels[p].first) continue;
    // Only the first round opens the font; later rounds find it open.
    std::printf("  %-28s %7d %9.4f %9s %9.4f %11s   %s (%ld allocations)\n", "(the program's first frame)", 1,
                costs[0][p].cpuMs, "", costs[0][p].cpuMs, "", "no goal: opens the font", costs[0][p].allocations);
  }
}

void ReportAllocations(const std::vector<std::vector<FrameCost>>& costs, const std::vector<Label>& labels,
                       const std::vector<alloc_counter::Stack>& stacks) {
  std::printf("Heap allocations between two presents in the steady frames of each screen (goal: 0):\n");
  std::printf("  %-28s %7s %12s %14s   %s\n", "screen", "frames", "allocations", "frames with any",
              "goal: 0 (see the stacks below)");
  for (const Group& group : kGroups) {
    const std::vector<FrameCost> picked = SteadyCosts(costs, labels, group);
    long total = 0, withAny = 0;
    for (const FrameCost& cost : picked) {
      total += cost.allocations;
      if (cost.allocations > 0) ++withAny;
    }
    std::printf("  %-28s %7zu %12ld %14ld   %s\n", group.name, picked.size(), total, withAny,
                total == 0 ? "met" : "some: see below");
  }
  // The headless backend keeps a record of every sound played, which the
  // window backend does not: those allocations are the test double's.
  long recordKeeping = 0;
  long others = 0;
  for (const alloc_counter::Stack& stack : stacks) {
    const std::vector<std::string> lines = alloc_counter::Describe(stack);
    const bool inRecord = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("gamelib::PlaySound") != std::string::npos && line.find("headless.cpp") != std::string::npos;
    });
    (inRecord ? recordKeeping : others) += stack.count;
    std::printf("  %ld allocation(s)%s from:\n", stack.count, inRecord ? " (the headless record of sounds)" : "");
    for (const std::string& line : lines) std::printf("      %s\n", line.c_str());
  }
  std::printf("  in all: %ld by the game and its drawing (goal: 0, %s), %ld by the headless backend's record of sounds\n",
              others, others == 0 ? "met" : "MISSED", recordKeeping);
}

// The draws of the busiest steady frame of each group, as the labelling round
// recorded them.
std::vector<std::vector<DrawCall>> BusiestFrames(const Record& record, const std::vector<Label>& labels) {
  std::vector<std::vector<DrawCall>> byPresent(labels.size());
  for (const DrawCall& draw : record.draws) {
    const std::size_t p = static_cast<std::size_t>(draw.present) + 1;
    if (p < labels.size()) byPresent[p].push_back(draw);
  }
  std::vector<std::vector<DrawCall>> busiest;
  for (const Group& group : kGroups) {
    std::size_t best = 0;
    for (std::size_t p = 2; p < labels.size(); ++p) {
      if (Steady(labels[p]) && group.member(labels[p]) && byPresent[p].size() > byPresent[best].size()) best = p;
    }
    busiest.push_back(byPresent[best]);
  }
  return busiest;
}

template <typename Work>
double MsPerRepeat(Work work) {
  constexpr int kWarmUp = 100;
  constexpr int kRepeats = 2000;
  for (int i = 0; i < kWarmUp; ++i) work();
  const double start = Now(CLOCK_THREAD_CPUTIME_ID);
  for (int i = 0; i < kRepeats; ++i) work();
  return (Now(CLOCK_THREAD_CPUTIME_ID) - start) / kRepeats;
}

// Replays each group's busiest frame through the compositor, part by part:
// the clear, then the draws of each picture (and all the text) together.
void ReportBreakdown(const std::vector<std::vector<DrawCall>>& frames) {
  namespace common = gamelib::common;
  std::printf("Where the time of the busiest frame goes: its draws replayed through the compositor (ms):\n");
  std::vector<std::pair<std::string, int>> handles;
  const auto handleOf = [&](const std::string& name) {
    for (const auto& [known, handle] : handles) {
      if (known == name) return handle;
    }
    handles.emplace_back(name, common::LoadImageFile(name.c_str()));
    return handles.back().second;
  };
  const auto draw = [&](const DrawCall& call) {
    common::SetBlend(call.level == 255 ? gamelib::BlendMode::kNone : gamelib::BlendMode::kAlpha, call.level);
    if (call.kind == DrawCall::Kind::kText) {
      common::ComposeText(call.x, call.y, call.color, call.name.c_str());
    } else {
      common::ComposeImage(call.x, call.y, handleOf(call.name), true);
    }
  };
  for (std::size_t g = 0; g < frames.size(); ++g) {
    const std::vector<DrawCall>& frame = frames[g];
    if (frame.empty()) continue;
    for (const DrawCall& call : frame) draw(call);  // loads every picture before timing
    const double whole = MsPerRepeat([&] {
      common::ClearBackBuffer();
      for (const DrawCall& call : frame) draw(call);
    });
    std::printf("  %-28s %.4f in all: clear %.4f", kGroups[g].name, whole, MsPerRepeat(common::ClearBackBuffer));
    std::vector<std::string> parts;
    for (const DrawCall& call : frame) {
      const std::string part = call.kind == DrawCall::Kind::kText ? "text" : call.name;
      if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    }
    for (const std::string& part : parts) {
      std::vector<DrawCall> calls;
      for (const DrawCall& call : frame) {
        if ((call.kind == DrawCall::Kind::kText ? "text" : call.name) == part) calls.push_back(call);
      }
      const double ms = MsPerRepeat([&] {
        for (const DrawCall& call : calls) draw(call);
      });
      const std::size_t slash = part.find_last_of('\\');
      std::printf(", %s x%zu %.4f", slash == std::string::npos ? part.c_str() : part.c_str() + slash + 1,
                  calls.size(), ms);
    }
    std::printf("\n");
  }
  common::SetBlend(gamelib::BlendMode::kNone, 255);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The working folder holds a save with every stage cleared, so stage 19 is
  // open and its clear writes nothing.
  TempFolder dir("luminosk-frame-bench");
  dir.Write("Savedata.dat", {20, 0, 0, 0});
  dir.Enter();

  Script labelling = RoundScript();
  labelling.composePixels = false;
  gamelib::headless::Begin(std::move(labelling));
  WinMain();
  const int presents = GetRecord().presents;
  const SoundCall* last = LastSound(GetRecord());
  if (last == nullptr || last->name != kClearSound) {
    std::fprintf(stderr, "game_frame_bench: the round did not clear stage %d\n", kStage);
    return 1;
  }
  const std::vector<Label> labels = LabelFrames(GetRecord());
  const std::vector<std::vector<DrawCall>> busiest = BusiestFrames(GetRecord(), labels);

  // Every round's costs, per present, one after another.
  std::vector<std::vector<FrameCost>> costs(static_cast<std::size_t>(rounds));
  for (auto& round : costs) {
    round.assign(labels.size(), FrameCost{});
    if (TimedRound(round, labels) != presents) {
      std::fprintf(stderr, "game_frame_bench: a timed round went another way than the labelled one\n");
      return 1;
    }
  }
  const std::vector<alloc_counter::Stack> stacks = alloc_counter::TakeStacks();

  std::printf("Frames of stage %d on the headless backend, composing pixels, %d rounds of %d presents\n", kStage,
              rounds, presents);
  ReportCpu(costs, labels);
  ReportAllocations(costs, labels, stacks);
  ReportBreakdown(busiest);
  return 0;
}
