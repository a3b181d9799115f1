#include "platform/allocator.h"

#include <windows.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The Windows heap gives a block above its large-block size back to the
// system when it is freed, and Wine's heap decommits large free ranges as
// well; the next message's buffers then fault in fresh zeroed pages (under
// Wine a fresh 1 MiB copy took 2.4 ms against 0.14 ms into a kept block).
// There is no setting for that, so the program's own operator new and delete
// keep freed blocks of 64 KiB and more (at most 16 of them, and
// KEPT_FREED_MEMORY_LIMIT in all) and hand them out again, the
// smallest that fits first, never to a request of less than half a block's
// size (a kept 32 MiB block would otherwise hold a 64 KiB reply). When the
// system has no memory left, the kept blocks are given back and the request
// tried once more before it fails. Until keep_freed_memory_for_reuse() is
// called they pass straight through to the C library.

namespace {

constexpr std::size_t kKeepFrom = std::size_t{64} * 1024;
constexpr std::size_t kSlots = 16;

struct KeptBlock {
  void* block;
  std::size_t capacity;
};

// Zero-initialised before any code runs, so operator new may be called from
// any static initialiser.
std::atomic<bool> keeping{false};
SRWLOCK kept_lock = SRWLOCK_INIT;
KeptBlock kept[kSlots];
std::size_t kept_count = 0;
std::size_t kept_bytes = 0;

// The smallest kept block of at least `size` bytes and at most twice that,
// or nullptr.
void* take_kept(std::size_t size) {
  AcquireSRWLockExclusive(&kept_lock);
  std::size_t best = kSlots;
  for (std::size_t i = 0; i < kept_count; i++) {
    const bool fits = kept[i].capacity >= size && kept[i].capacity / 2 <= size;
    if (fits && (best == kSlots || kept[i].capacity < kept[best].capacity)) best = i;
  }
  void* block = nullptr;
  if (best != kSlots) {
    block = kept[best].block;
    kept_bytes -= kept[best].capacity;
    kept[best] = kept[--kept_count];
  }
  ReleaseSRWLockExclusive(&kept_lock);
  return block;
}

// Keeps `block` for reuse; false when the bound leaves no room for it.
bool keep(void* block) {
  const std::size_t capacity = _msize(block);
  AcquireSRWLockExclusive(&kept_lock);
  const bool room = kept_count < kSlots && kept_bytes + capacity <= zandrel::platform::KEPT_FREED_MEMORY_LIMIT;
  if (room) {
    kept[kept_count++] = {block, capacity};
    kept_bytes += capacity;
  }
  ReleaseSRWLockExclusive(&kept_lock);
  return room;
}

// Gives every kept block back to the C library; false when none was kept.
bool release_kept() {
  AcquireSRWLockExclusive(&kept_lock);
  const bool any = kept_count > 0;
  for (std::size_t i = 0; i < kept_count; i++) std::free(kept[i].block);
  kept_count = 0;
  kept_bytes = 0;
  ReleaseSRWLockExclusive(&kept_lock);
  return any;
}

}  // namespace

void* operator new(std::size_t size) {
  if (size >= kKeepFrom && keeping.load(std::memory_order_relaxed)) {
    if (void* block = take_kept(size)) return block;
  }
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    // The kept blocks are memory the system could use: give them back and
    // try once more before anything else.
    if (release_kept()) {
      if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* block) noexcept { std::free(block); }

// The standard containers free with the size they asked for, so only this
// form needs to look at large blocks.
void operator delete(void* block, std::size_t size) noexcept {
  if (block != nullptr && size >= kKeepFrom && keeping.load(std::memory_order_relaxed) &&
      keep(block)) {
    return;
  }
  std::free(block);
}

namespace zandrel::platform {

void keep_freed_memory_for_reuse() { keeping.store(true, std::memory_order_relaxed); }

}  // namespace zandrel::platform
