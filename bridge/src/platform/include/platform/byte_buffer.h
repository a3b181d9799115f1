// Bytes that grow as they arrive, such as a response body, in one block that
// grows without holding its bytes twice: std::string copies them into a new
// block on every growth, so at the end of a long body two copies of it are
// held at once. How a block grows is the system's (byte_buffer_<os>.cpp).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace zandrel::platform {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // A copy of `bytes`; throws std::bad_alloc when memory runs out.
  explicit ByteBuffer(std::string_view bytes);
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // Appends `bytes`. False, with the buffer unchanged, when memory runs out.
  [[nodiscard]] bool append(std::string_view bytes);
  // Makes room for `size` bytes in all, so that appends up to it need no
  // growth. False, with the buffer unchanged, when memory runs out.
  [[nodiscard]] bool reserve(size_t size);

  // Keeps the first `size` bytes (at most all of them) and the block.
  void truncate(size_t size) {
    if (size < size_) size_ = size;
  }

  std::string_view view() const { return {data_, size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const ByteBuffer& a, std::string_view b) { return a.view() == b; }
  // The bytes as they are (for test failure messages).
  friend std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes);

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The system's side of a ByteBuffer's block. Private to byte_buffer*.cpp.
namespace byte_block {
// A block of at least `needed` bytes holding the first `used` bytes of
// `block` (of `capacity` bytes, null when 0), which it replaces; the new
// capacity in `capacity`. Null, with `block` unchanged, when memory runs out.
char* grow(char* block, size_t used, size_t& capacity, size_t needed);
// Releases `block` of `capacity` bytes (null when 0).
void release(char* block, size_t capacity);
}  // namespace byte_block

}  // namespace zandrel::platform
