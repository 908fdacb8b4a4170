// Runs one save file operation in the working folder and prints its result:
//   save_file_probe load       prints the value read
//   save_file_probe save N     prints 0 or the errno of the failed step
// The tests start it as an unprivileged user, to meet permission faults.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "save_file.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "load") == 0) {
    std::printf("%d\n", LoadBestStage());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "save") == 0) {
    std::printf("%d\n", SaveBestStage(static_cast<std::int32_t>(std::atol(argv[2]))));
    return 0;
  }
  std::fprintf(stderr, "usage: %s load | save VALUE\n", argv[0]);
  return 2;
}
