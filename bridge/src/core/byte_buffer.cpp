#include "core/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace zandrel {

namespace {
// The first block: an answer of a few kilobytes takes one allocation.
constexpr size_t kFirstBlock = 4096;
}  // namespace

ByteBuffer::ByteBuffer(std::string_view bytes) {
  if (!append(bytes)) throw std::bad_alloc();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

bool ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > capacity_ - size_) {
    if (bytes.size() > SIZE_MAX / 2 - size_) return false;
    const size_t needed = size_ + bytes.size();
    // Doubling keeps the number of reallocations small; the pages of a
    // block that are never written cost no memory.
    size_t capacity = capacity_ < kFirstBlock ? kFirstBlock : capacity_ * 2;
    if (capacity < needed) capacity = needed;
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes) { return out << bytes.view(); }

}  // namespace zandrel
