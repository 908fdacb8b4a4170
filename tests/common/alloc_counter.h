// Counts the heap allocations of this process between two points, and keeps
// the call stacks of the first few so that a stray one can be found. The
// counting replaces malloc and its kin for the whole program (operator new
// ends in malloc too), so the libraries' own allocations count as well.
// Under AddressSanitizer, whose allocator the program must keep, it counts
// through the sanitizer's allocation hook instead: the same calls, counted
// from inside the sanitizer's malloc.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace alloc_counter {

// Counting is off until Enable(true). While a Pause is alive, allocations
// are not counted: for the measuring harness's own work.
void Enable(bool on);
// Keeps the stack of each counted allocation (up to a fixed number) while on.
void KeepStacks(bool on);
// Allocations counted since the last call.
long TakeCount();

class Pause {
 public:
  Pause();
  ~Pause();
  Pause(const Pause&) = delete;
  Pause& operator=(const Pause&) = delete;

 private:
  bool was_;
};

struct Stack {
  std::vector<void*> frames;
  long count = 0;  // allocations seen with this very stack
};
// The distinct stacks kept so far, most frequent first; clears them.
std::vector<Stack> TakeStacks();
// One line per frame, "function at file:line", from the debug information.
std::vector<std::string> Describe(const Stack& stack);

}  // namespace alloc_counter
