/*
 * Keeps the bytes in one owned block and leaves its growth and release to byte_block. append()
 * goes through reserve() when space runs short, and the members change only once growth has
 * succeeded.
 */
#include "platform/byte_buffer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace zandrel::platform {

ByteBuffer::ByteBuffer(std::string_view bytes) {
  if (!append(bytes)) throw std::bad_alloc();
}

// Leaves `other` empty with a null block, so only one of the two releases the memory.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    byte_block::release(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { byte_block::release(data_, capacity_); }

bool ByteBuffer::reserve(size_t size) {
  if (size <= capacity_) return true;
  // Four times any size let through still fits in size_t.
  if (size > SIZE_MAX / 4) return false;
  // A local copy, so a failed grow() cannot disturb capacity_.
  size_t capacity = capacity_;
  char* grown = byte_block::grow(data_, size_, capacity, size);
  if (grown == nullptr) return false;
  data_ = grown;
  capacity_ = capacity;
  return true;
}

bool ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  // Compares with the space left, since adding the sizes first could wrap.
  if (bytes.size() > capacity_ - size_) {
    if (bytes.size() > SIZE_MAX / 4 - size_ || !reserve(size_ + bytes.size())) return false;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());  // NOLINT(clang-analyzer-unix.cstring.NullArg,clang-analyzer-core.NonNullParamChecker): data_ is null only while capacity_ is 0, and then non-empty bytes always take the reserve() above
  size_ += bytes.size();
  return true;
}

std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes) { return out << bytes.view(); }

}  // namespace zandrel::platform
