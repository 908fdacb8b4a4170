// CPU time and wall time of this process over a stretch of frames, for the
// CPU-share comparison of steady.cpp and floor.cpp.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

class CpuMeter {
 public:
  void Start() {
    cpuStart_ = CpuSeconds();
    wallStart_ = std::chrono::steady_clock::now();
  }
  // One line for run.sh: "<name> cpu_s <s> wall_s <s> frames <n> share <%>".
  void Print(const char* name, long frames) const {
    const double cpu = CpuSeconds() - cpuStart_;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    std::printf("%s cpu_s %.4f wall_s %.4f frames %ld share %.2f\n", name, cpu, wall, frames, 100.0 * cpu / wall);
    std::fflush(stdout);
  }

 private:
  static double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }

  double cpuStart_ = 0;
  std::chrono::steady_clock::time_point wallStart_;
};
