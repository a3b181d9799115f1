// Small owners for what Windows hands out to be freed: LocalAlloc memory
// (FormatMessageW, CryptUnprotectData, CryptDecodeObjectEx) and kernel
// handles. Private to the platform's Windows files.
#pragma once

#include <windows.h>

#include <memory>

namespace zandrel::platform {

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// Memory the system allocated with LocalAlloc, freed with LocalFree.
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

// Owns a kernel handle; both null and INVALID_HANDLE_VALUE mean "none".
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace zandrel::platform
