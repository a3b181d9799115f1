// Bytes that grow as they arrive, such as a response body, held in one block
// of the C library's allocator and grown with realloc. A large block lives
// in a mapping of its own that the system can grow where it is, so a long
// body is not copied as it grows: std::string copies its bytes on every
// growth, which holds two copies of a large body at once.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace zandrel {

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

}  // namespace zandrel
