#include <cstdlib>

#include "platform/byte_buffer.h"

// The C library's realloc: a block above the mapping threshold (16 MiB,
// allocator_posix.cpp) lives in a mapping of its own, which the system grows
// by moving its pages, not by copying them.

namespace zandrel::platform::byte_block {

char* grow(char* block, size_t, size_t& capacity, size_t needed) {
  // Doubling keeps reallocations few; pages never written cost no memory.
  size_t grown = capacity < 4096 ? 4096 : capacity * 2;
  if (grown < needed) grown = needed;
  void* moved = std::realloc(block, grown);
  if (moved == nullptr) return nullptr;
  capacity = grown;
  return static_cast<char*>(moved);
}

void release(char* block, size_t) { std::free(block); }

}  // namespace zandrel::platform::byte_block
