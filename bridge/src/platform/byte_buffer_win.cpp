#include <windows.h>

#include <cstring>
#include <new>

#include "platform/byte_buffer.h"

// The Windows heap grows a large block by copying it to a new one, so a
// body of hundreds of megabytes would be held twice at its last growth.
// Blocks below kRegionFrom come from operator new, whose freed large blocks
// the program keeps for the next message (allocator_win.cpp); from
// kRegionFrom on, a block is a region of address space reserved once
// (kRegionSize, or four times what is needed when that is more) whose pages
// are committed as the block grows, in place. Only a block that outgrows its
// region is copied, once, into a region four times its size.

namespace zandrel::platform::byte_block {

namespace {

constexpr size_t kFirstBlock = 4096;
constexpr size_t kRegionFrom = size_t{16} * 1024 * 1024;
constexpr size_t kRegionSize = size_t{1} << 30;

// How much address space `region` reserved: its committed and reserved
// parts are listed apart, each with the region as its allocation base.
size_t reserved_size(char* region) {
  MEMORY_BASIC_INFORMATION info;
  size_t size = 0;
  for (char* at = region; VirtualQuery(at, &info, sizeof info) == sizeof info &&
                          info.AllocationBase == region && info.State != MEM_FREE;) {
    size += info.RegionSize;
    at += info.RegionSize;
  }
  return size;
}

char* new_region(size_t reserve, size_t commit) {
  void* region = VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS);
  if (region == nullptr) return nullptr;
  if (VirtualAlloc(region, commit, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    VirtualFree(region, 0, MEM_RELEASE);
    return nullptr;
  }
  return static_cast<char*>(region);
}

}  // namespace

char* grow(char* block, size_t used, size_t& capacity, size_t needed) {
  size_t grown = capacity < kFirstBlock ? kFirstBlock : capacity * 2;
  if (grown < needed) grown = needed;

  if (grown < kRegionFrom) {
    char* moved;
    try {
      moved = static_cast<char*>(::operator new(grown));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (used > 0) std::memcpy(moved, block, used);
    release(block, capacity);
    capacity = grown;
    return moved;
  }
  if (capacity >= kRegionFrom) {
    const size_t reserved = reserved_size(block);
    if (grown > reserved) grown = needed > reserved ? needed : reserved;
    if (needed <= reserved) {
      if (VirtualAlloc(block + capacity, grown - capacity, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        return nullptr;
      }
      capacity = grown;
      return block;
    }
  }
  // A first region, or a larger one for a block that outgrew its own.
  const size_t reserve = grown > kRegionSize / 4 ? grown * 4 : kRegionSize;
  char* region = new_region(reserve, grown);
  if (region == nullptr) return nullptr;
  if (used > 0) std::memcpy(region, block, used);
  release(block, capacity);
  capacity = grown;
  return region;
}

void release(char* block, size_t capacity) {
  if (block == nullptr) return;
  if (capacity >= kRegionFrom) {
    VirtualFree(block, 0, MEM_RELEASE);
  } else {
    ::operator delete(block, capacity);
  }
}

}  // namespace zandrel::platform::byte_block
