// Any bytes as the save file: the best stage read back must be the first
// four bytes as a little-endian signed number, or 0 for a shorter file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_folder.h"
#include "save_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The save lives in the working folder; one private folder serves every input.
  static fuzz::TempFolder folder("luminosk-fuzz-save");
  folder.Enter();
  fuzz::WriteFileOrDie(kSaveFileName, data, size);
  std::int32_t expected = 0;
  if (size >= 4) {
    expected = static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                         std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
  }
  const std::int32_t got = LoadBestStage();
  if (got != expected) {
    std::fprintf(stderr, "fuzz_save: %zu bytes read as %d, expected %d\n", size, got, expected);
    std::abort();
  }
  folder.Leave();
  return 0;
}
