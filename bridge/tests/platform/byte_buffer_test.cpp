#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace zandrel::platform {
namespace {

// Pieces of uneven sizes, each of its own byte, across every way the block
// grows: the first block, the heap, and (on Windows) the region of address
// space that large blocks grow in from 16 MiB on.
TEST(ByteBuffer, KeepsEveryByteInOrderAsItGrowsPastEachKindOfBlock) {
  ByteBuffer buffer;
  std::string expected;
  size_t piece = 1;
  for (int i = 0; buffer.size() < size_t{40} * 1024 * 1024; i++) {
    const std::string bytes(piece, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(buffer.append(bytes));
    expected += bytes;
    piece = piece * 3 + 7;
    if (piece > size_t{5} * 1024 * 1024) piece = 4093;
  }
  EXPECT_TRUE(buffer.view() == expected);

  ByteBuffer moved = std::move(buffer);
  EXPECT_TRUE(buffer.empty());  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty, and that is what is checked
  EXPECT_EQ(moved.size(), expected.size());
  ASSERT_TRUE(moved.append("end"));
  EXPECT_TRUE(moved.view().ends_with("end"));
}

#ifdef _WIN32
// From 16 MiB on a block lives in address space reserved for it and grows
// there in place: a body of hundreds of megabytes is never held twice
// while it grows, so its bytes never move.
TEST(ByteBuffer, ALargeBlockGrowsWhereItIs) {
  constexpr size_t kMiB = 1024 * 1024;
  ByteBuffer buffer;
  const std::string piece(kMiB, 'x');
  while (buffer.size() <= 16 * kMiB) ASSERT_TRUE(buffer.append(piece));
  const char* const at = buffer.view().data();
  while (buffer.size() < 100 * kMiB) {
    ASSERT_TRUE(buffer.append(piece));
    ASSERT_EQ(static_cast<const void*>(buffer.view().data()), static_cast<const void*>(at))
        << "moved when it grew to " << buffer.size() / kMiB << " MiB";
  }
}
#endif

TEST(ByteBuffer, AnEmptyAppendNeedsNoMemory) {
  ByteBuffer buffer;
  EXPECT_TRUE(buffer.append(""));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.view(), "");
}

}  // namespace
}  // namespace zandrel::platform
