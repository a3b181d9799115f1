// The Windows build's kept blocks, seen through the program's operator new
// and delete as every container sees them. Each test runs in a process of its
// own, so each starts with nothing kept.
#include "platform/allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace zandrel::platform {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// The tests compare a freed block's address with the next block's, which
// the analyser, following a block into operator delete, takes for a use of
// freed memory: for it these two stay opaque.
void* allocate(std::size_t size);
void release(void* block, std::size_t size);
#ifndef __clang_analyzer__
void* allocate(std::size_t size) { return ::operator new(size); }
void release(void* block, std::size_t size) { ::operator delete(block, size); }
#endif

TEST(KeptBlocks, AFreedLargeBlockServesTheNextRequestThatFitsTheSmallestFirst) {
  keep_freed_memory_for_reuse();
  void* big = allocate(1 * MiB);
  void* mid = allocate(256 * KiB);
  release(big, 1 * MiB);
  release(mid, 256 * KiB);

  void* first = allocate(200 * KiB);
  void* second = allocate(512 * KiB);
  EXPECT_EQ(first, mid);
  EXPECT_EQ(second, big);
  // The whole of a reused block is the requester's.
  std::memset(second, 0x5A, 512 * KiB);

  release(first, 200 * KiB);
  release(second, 512 * KiB);
  // Freed with the smaller size it was asked for, the block keeps its own.
  EXPECT_EQ(allocate(1 * MiB), big);
}

TEST(KeptBlocks, ABlockIsNeverHandedToALargerRequest) {
  keep_freed_memory_for_reuse();
  void* small = allocate(128 * KiB);
  release(small, 128 * KiB);

  void* large = allocate(1 * MiB);
  EXPECT_NE(large, small);
  std::memset(large, 0x5A, 1 * MiB);
  EXPECT_EQ(allocate(64 * KiB), small);  // still kept
}

TEST(KeptBlocks, ABlockIsNeverHandedToARequestOfLessThanHalfItsSize) {
  keep_freed_memory_for_reuse();
  void* block = allocate(1 * MiB);
  release(block, 1 * MiB);

  void* quarter = allocate(256 * KiB);
  EXPECT_NE(quarter, block);
  void* half = allocate(512 * KiB);
  EXPECT_EQ(half, block);
  release(quarter, 256 * KiB);
  release(half, 512 * KiB);
}

// Every slot taken: were the kept blocks still kept after the failure, the
// block freed next would find no slot and a kept one would serve the request.
TEST(KeptBlocks, AnAllocationTheSystemCannotServeGivesTheKeptBlocksBack) {
  keep_freed_memory_for_reuse();
  std::vector<void*> blocks;
  blocks.reserve(16);
  for (int i = 0; i < 16; i++) blocks.push_back(allocate(128 * KiB));
  void* next = allocate(128 * KiB);
  for (void* block : blocks) release(block, 128 * KiB);

  EXPECT_THROW(allocate(std::size_t{1} << 50), std::bad_alloc);
  release(next, 128 * KiB);
  EXPECT_EQ(allocate(100 * KiB), next);
}

// Each bound is shown by a block that would be the best fit had it been kept.
TEST(KeptBlocks, NoMoreThan32MiBAreKept) {
  keep_freed_memory_for_reuse();
  void* x = allocate(12 * MiB);
  void* y = allocate(12 * MiB);
  void* w = allocate(10 * MiB);
  release(x, 12 * MiB);
  release(y, 12 * MiB);
  release(w, 10 * MiB);  // 34 MiB in all: freed, not kept
  void* got = allocate(9 * MiB);
  EXPECT_TRUE(got == x || got == y) << "got the block past the 32 MiB bound";
  release(got, 9 * MiB);
}

TEST(KeptBlocks, NoMoreThanSixteenBlocksAreKept) {
  keep_freed_memory_for_reuse();
  std::vector<void*> blocks;
  blocks.reserve(16);
  for (int i = 0; i < 16; i++) blocks.push_back(allocate(256 * KiB));
  void* seventeenth = allocate(128 * KiB);
  for (void* block : blocks) release(block, 256 * KiB);
  release(seventeenth, 128 * KiB);  // no slot left: freed, not kept
  void* got = allocate(128 * KiB);
  EXPECT_NE(got, seventeenth);
  EXPECT_NE(std::find(blocks.begin(), blocks.end(), got), blocks.end());
}

// Threads taking and giving back large blocks at once: a block handed to two
// of them would show in the other's pattern.
TEST(KeptBlocks, ThreadsNeverShareABlock) {
  keep_freed_memory_for_reuse();
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::vector<int> clobbered(4, 0);
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &clobbered] {
      const unsigned char mark = static_cast<unsigned char>(0x10 + t);
      for (std::size_t i = 0; i < 2000; i++) {
        const std::size_t size = 64 * KiB + (i * 7919 + static_cast<std::size_t>(t) * 104729) % (512 * KiB);
        auto* block = static_cast<unsigned char*>(allocate(size));
        std::memset(block, mark, size);
        std::this_thread::yield();
        if (block[0] != mark || block[size / 2] != mark || block[size - 1] != mark) clobbered[t]++;
        release(block, size);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(clobbered, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace zandrel::platform
