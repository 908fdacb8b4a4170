// Finds a placement of the player's mirrors that clears a stage: every route
// reaches its target, within the two stocks, on empty field cells only.
//
//   solver [--sat [--with X,Y,CODE]...] [--seconds N] [stage...]
//
// No stage: all twenty. --with forces a mirror into the SAT question, which
// checks the encoding against a placement known to clear the stage.
//
// The default is a depth-first search that walks each route's path and
// decides the cells as the path reaches them: a cell is only ever decided by
// the first path that crosses it, so a path already traced can never be
// changed by a later mirror. It is complete, but on stages with large
// stocks the tree is too big; --sat writes the same question as a CNF for
// cryptominisat5 instead. Every answer is checked with TraceRoute itself
// before it is printed, as a line of the tests' solution table.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "game_state.h"
#include "stages.h"

namespace {

struct Placement {
  int x;
  int y;
  int code;
};

GameState StageState(int stage) {
  GameState state{};
  state.currentStage = stage;
  SetupStage(state);
  return state;
}

int RouteCount(const GameState& state) {
  int count = 0;
  for (const Route& route : state.routes) {
    if (route.launcher.x != route.target.x || route.launcher.y != route.target.y) ++count;
  }
  return count;
}

bool InField(int x, int y) { return x >= 1 && x <= 19 && y >= 1 && y <= 10; }

void Step(int& x, int& y, int direction) {
  static constexpr int kDx[4] = {1, 0, -1, 0};
  static constexpr int kDy[4] = {0, -1, 0, 1};
  x += kDx[direction];
  y += kDy[direction];
}

// Checks a placement the way the game will: stocks, empty cells, TraceRoute.
bool Clears(const GameState& stage, const std::vector<Placement>& placements) {
  Board board = stage.board;
  int used4 = 0;
  int used5 = 0;
  for (const Placement& p : placements) {
    if (!InField(p.x, p.y) || board[p.x][p.y] != kCellEmpty) return false;
    board[p.x][p.y] = p.code;
    (p.code == kCellPlacedMirror1 ? used4 : used5)++;
  }
  if (used4 > stage.stock1 || used5 > stage.stock2) return false;
  for (const Route& r : stage.routes) {
    if (TraceRoute(board, r.launcher.x, r.launcher.y, r.target.x, r.target.y) != 1) return false;
  }
  return true;
}

// ---- depth-first search -------------------------------------------------

class Search {
 public:
  Search(const GameState& stage, double seconds)
      : stage_(stage), board_(stage.board), deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(seconds))) {
    for (auto& column : decided_) column.fill(false);
  }

  // 1 found, 0 none exists, -1 out of time.
  int Run() {
    const int result = TraceSlot(0, stage_.stock1, stage_.stock2);
    return timedOut_ ? (result == 1 ? 1 : -1) : result;
  }

  std::vector<Placement> Found() const {
    std::vector<Placement> placements;
    for (int x = 1; x <= 19; ++x) {
      for (int y = 1; y <= 10; ++y) {
        if (board_[x][y] >= kCellPlacedMirror1) placements.push_back({x, y, board_[x][y]});
      }
    }
    return placements;
  }

 private:
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;

  // Traces route `slot` over the decided cells; at the first undecided one
  // it tries that cell empty, then with each mirror that is in stock.
  int TraceSlot(int slot, int stock1, int stock2) {
    if (slot == kRouteSlots) return 1;
    if ((++nodes_ & 0xFFFF) == 0 && Clock::now() > deadline_) timedOut_ = true;
    if (timedOut_) return 0;
    const Route& route = stage_.routes[slot];
    if (route.launcher.x == route.target.x && route.launcher.y == route.target.y) {
      return TraceSlot(slot + 1, stock1, stock2);
    }
    int x = route.launcher.x;
    int y = route.launcher.y;
    int direction = StartDirection(x, y);
    for (int move = 0; move < 1001; ++move) {
      Step(x, y, direction);
      if (x == route.target.x && y == route.target.y) return TraceSlot(slot + 1, stock1, stock2);
      if (!InField(x, y) || board_[x][y] == kCellWall) return 0;
      if (board_[x][y] == kCellEmpty && !decided_[x][y]) return Branch(slot, x, y, stock1, stock2);
      direction = TurnAtMirror(board_[x][y], direction);
    }
    return 0;
  }

  int Branch(int slot, int x, int y, int stock1, int stock2) {
    decided_[x][y] = true;
    int result = TraceSlot(slot, stock1, stock2);
    if (result == 0 && stock1 > 0) {
      board_[x][y] = kCellPlacedMirror1;
      result = TraceSlot(slot, stock1 - 1, stock2);
      if (result == 0) board_[x][y] = kCellEmpty;
    }
    if (result == 0 && stock2 > 0) {
      board_[x][y] = kCellPlacedMirror2;
      result = TraceSlot(slot, stock1, stock2 - 1);
      if (result == 0) board_[x][y] = kCellEmpty;
    }
    if (result == 0) decided_[x][y] = false;
    return result;
  }

  const GameState& stage_;
  Board board_;
  std::array<std::array<bool, kBoardSize>, kBoardSize> decided_{};
  Clock::time_point deadline_;
  long long nodes_ = 0;
  bool timedOut_ = false;
};

// ---- SAT encoding -------------------------------------------------------

class Cnf {
 public:
  int NewVar() { return ++vars_; }
  void Add(std::vector<int> clause) { clauses_.push_back(std::move(clause)); }

  // At most k of the literals, by Sinz's sequential counter.
  void AtMost(const std::vector<int>& literals, int k) {
    const int n = static_cast<int>(literals.size());
    if (k >= n) return;
    if (k == 0) {
      for (int literal : literals) Add({-literal});
      return;
    }
    std::vector<std::vector<int>> s(n, std::vector<int>(k));
    for (auto& row : s) {
      for (int& v : row) v = NewVar();
    }
    Add({-literals[0], s[0][0]});
    for (int j = 1; j < k; ++j) Add({-s[0][j]});
    for (int i = 1; i < n; ++i) {
      Add({-literals[i], s[i][0]});
      Add({-s[i - 1][0], s[i][0]});
      for (int j = 1; j < k; ++j) {
        Add({-literals[i], -s[i - 1][j - 1], s[i][j]});
        Add({-s[i - 1][j], s[i][j]});
      }
      Add({-literals[i], -s[i - 1][k - 1]});
    }
  }

  void Write(const std::string& fileName) const {
    std::ofstream out(fileName);
    out << "p cnf " << vars_ << ' ' << clauses_.size() << '\n';
    for (const auto& clause : clauses_) {
      for (int literal : clause) out << literal << ' ';
      out << "0\n";
    }
  }

 private:
  int vars_ = 0;
  std::vector<std::vector<int>> clauses_;
};

// One variable per mirror choice on each empty cell, and per route one per
// (field cell, direction of entry): "the path enters this cell moving so".
// A state implies its successor under the cell's choice; a successor on the
// ring other than the target, or a wall, is forbidden. The path from the
// launcher is forced, so it must end on the target.
int SolveSat(const GameState& stage, const std::vector<Placement>& forced,
             std::vector<Placement>& placements) {
  Cnf cnf;
  int mirror4[kBoardSize][kBoardSize] = {};
  int mirror5[kBoardSize][kBoardSize] = {};
  std::vector<int> all4;
  std::vector<int> all5;
  for (int x = 1; x <= 19; ++x) {
    for (int y = 1; y <= 10; ++y) {
      if (stage.board[x][y] != kCellEmpty) continue;
      mirror4[x][y] = cnf.NewVar();
      mirror5[x][y] = cnf.NewVar();
      cnf.Add({-mirror4[x][y], -mirror5[x][y]});
      all4.push_back(mirror4[x][y]);
      all5.push_back(mirror5[x][y]);
    }
  }
  for (const Placement& p : forced) {
    const int var = p.code == kCellPlacedMirror1 ? mirror4[p.x][p.y] : mirror5[p.x][p.y];
    if (var == 0) return 0;  // not an empty field cell
    cnf.Add({var});
  }
  cnf.AtMost(all4, stage.stock1);
  cnf.AtMost(all5, stage.stock2);

  for (const Route& route : stage.routes) {
    if (route.launcher.x == route.target.x && route.launcher.y == route.target.y) continue;
    int state[kBoardSize][kBoardSize][4] = {};
    for (int x = 1; x <= 19; ++x) {
      for (int y = 1; y <= 10; ++y) {
        for (int d = 0; d < 4; ++d) state[x][y][d] = cnf.NewVar();
      }
    }
    // premise -> (entering (nx, ny) moving d)
    auto next = [&](std::vector<int> clause, int x, int y, int d) {
      Step(x, y, d);
      if (x == route.target.x && y == route.target.y) return;
      if (InField(x, y)) clause.push_back(state[x][y][d]);
      cnf.Add(std::move(clause));
    };
    int sx = route.launcher.x;
    int sy = route.launcher.y;
    const int start = StartDirection(sx, sy);
    next({}, sx, sy, start);
    for (int x = 1; x <= 19; ++x) {
      for (int y = 1; y <= 10; ++y) {
        const int code = stage.board[x][y];
        for (int d = 0; d < 4; ++d) {
          const int s = state[x][y][d];
          if (code == kCellWall) {
            cnf.Add({-s});
          } else if (code != kCellEmpty) {
            const int turned = TurnAtMirror(code, d);
            next({-s}, x, y, turned);
          } else {
            next({-s, mirror4[x][y], mirror5[x][y]}, x, y, d);
            const int turned4 = TurnAtMirror(kCellPlacedMirror1, d);
            next({-s, -mirror4[x][y]}, x, y, turned4);
            const int turned5 = TurnAtMirror(kCellPlacedMirror2, d);
            next({-s, -mirror5[x][y]}, x, y, turned5);
          }
        }
      }
    }
  }

  const std::string base = "/tmp/luminosk_solver_" + std::to_string(getpid());
  cnf.Write(base + ".cnf");
  const std::string command =
      "cryptominisat5 --threads 4 --verb 0 " + base + ".cnf > " + base + ".out";
  std::system(command.c_str());
  std::ifstream in(base + ".out");
  std::string line;
  bool satisfiable = false;
  std::vector<bool> value(1, false);
  while (std::getline(in, line)) {
    if (line.rfind("s SATISFIABLE", 0) == 0) satisfiable = true;
    if (line.rfind("s UNSATISFIABLE", 0) == 0) {
      std::remove((base + ".cnf").c_str());
      std::remove((base + ".out").c_str());
      return 0;
    }
    if (line.rfind("v ", 0) == 0) {
      std::istringstream words(line.substr(2));
      int literal = 0;
      while (words >> literal) {
        if (literal == 0) break;
        const int var = literal < 0 ? -literal : literal;
        if (static_cast<int>(value.size()) <= var) value.resize(var + 1, false);
        value[var] = literal > 0;
      }
    }
  }
  std::remove((base + ".cnf").c_str());
  std::remove((base + ".out").c_str());
  if (!satisfiable) return -1;
  for (int x = 1; x <= 19; ++x) {
    for (int y = 1; y <= 10; ++y) {
      auto on = [&](int var) { return var != 0 && var < static_cast<int>(value.size()) && value[var]; };
      if (on(mirror4[x][y])) placements.push_back({x, y, kCellPlacedMirror1});
      if (on(mirror5[x][y])) placements.push_back({x, y, kCellPlacedMirror2});
    }
  }
  return 1;
}

void Print(int stage, const std::vector<Placement>& placements) {
  std::printf("    {%d, {", stage);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    std::printf("%s{%d, %d, %d}", i == 0 ? "" : ", ", placements[i].x, placements[i].y,
                placements[i].code);
  }
  std::printf("}},\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool sat = false;
  double seconds = 60;
  std::vector<int> stages;
  std::vector<Placement> forced;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sat") == 0) {
      sat = true;
    } else if (std::strcmp(argv[i], "--with") == 0 && i + 1 < argc) {
      Placement p{};
      if (std::sscanf(argv[++i], "%d,%d,%d", &p.x, &p.y, &p.code) != 3) return 2;
      forced.push_back(p);
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else {
      stages.push_back(std::atoi(argv[i]));
    }
  }
  if (stages.empty()) {
    for (int stage = 1; stage <= kStageCount; ++stage) stages.push_back(stage);
  }
  int failures = 0;
  for (int stage : stages) {
    const GameState state = StageState(stage);
    std::vector<Placement> placements;
    const auto begin = std::chrono::steady_clock::now();
    int result = 0;
    if (sat) {
      result = SolveSat(state, forced, placements);
    } else {
      Search search(state, seconds);
      result = search.Run();
      if (result == 1) placements = search.Found();
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (result == 1 && !Clears(state, placements)) result = -2;
    std::fprintf(stderr, "stage %d: %s in %.1f s (%d routes, stocks %d and %d)\n", stage,
                 result == 1    ? "found"
                 : result == 0 ? (forced.empty() ? "NO PLACEMENT EXISTS" : "none with the forced mirrors")
                 : result == -1 ? "gave up"
                                : "WRONG ANSWER",
                 took, RouteCount(state), state.stock1, state.stock2);
    if (result == 1) {
      Print(stage, placements);
    } else {
      ++failures;
    }
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
