// The process's own memory figures as the kernel keeps them, for the benches that
// report resident memory beside the heap.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace benchsupport {

// "VmHWM" or "VmRSS" of /proc/self/status in bytes; 0 when not readable.
inline double StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atof(line.c_str() + key.size() + 1) * 1024.0;
  }
  return 0;
}

// Sets the peak resident memory back to the current resident memory.
inline void ResetPeakRss() {
  if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", file);
    std::fclose(file);
  }
}

}  // namespace benchsupport
