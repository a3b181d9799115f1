/*
 * Finds the mapped address space in the VmSize line of Linux's process status, or gives 0 without
 * one.
 */
#include <fstream>
#include <string>

#include "support/process_memory.h"

namespace zandrel::testing {

size_t held_memory_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;  // in kB
  }
  return 0;
}

}  // namespace zandrel::testing
