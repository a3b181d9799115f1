#include "byte_streams.h"

#include <cstring>

// The codec's byte order is little-endian, the byte order of every machine
// this builds for, so fields are copied as they lie in memory.

namespace flutter {
namespace internal {

bool ByteReader::ReadByte(uint8_t* out) {
  return ReadBytes(1, out);
}

bool ByteReader::ReadBytes(size_t count, void* out) {
  if (count > remaining()) {
    return false;
  }
  if (out != nullptr && count > 0) {
    std::memcpy(out, data_ + position_, count);
  }
  position_ += count;
  return true;
}

bool ByteReader::ReadAlignment(size_t alignment) {
  size_t misplaced = position_ % alignment;
  if (misplaced == 0) {
    return true;
  }
  return ReadBytes(alignment - misplaced, nullptr);
}

bool ByteReader::ReadSize(uint32_t* out) {
  uint8_t first;
  if (!ReadByte(&first)) {
    return false;
  }
  if (first < 254) {
    *out = first;
    return true;
  }
  if (first == 254) {
    uint16_t size;
    if (!ReadBytes(2, &size)) {
      return false;
    }
    *out = size;
    return true;
  }
  return ReadBytes(4, out);
}

void ByteWriter::WriteBytes(const void* data, size_t count) {
  if (count == 0) {
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  out_->insert(out_->end(), bytes, bytes + count);
}

void ByteWriter::WriteAlignment(size_t alignment) {
  while (out_->size() % alignment != 0) {
    out_->push_back(0);
  }
}

void ByteWriter::WriteSize(size_t size) {
  if (size < 254) {
    WriteByte(static_cast<uint8_t>(size));
  } else if (size <= 0xffff) {
    WriteByte(254);
    uint16_t value = static_cast<uint16_t>(size);
    WriteBytes(&value, 2);
  } else {
    WriteByte(255);
    uint32_t value = static_cast<uint32_t>(size);
    WriteBytes(&value, 4);
  }
}

}  // namespace internal
}  // namespace flutter
