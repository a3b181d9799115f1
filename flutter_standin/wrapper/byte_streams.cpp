#include "byte_streams.h"

#include <algorithm>
#include <cstring>
#include <iostream>

// The codec's byte order is little-endian, the byte order of every machine
// this builds for, so fields are copied as they lie in memory.

namespace flutter {
namespace internal {

uint8_t ByteReader::ReadByte() {
  uint8_t byte = 0;
  ReadBytes(1, &byte);
  return byte;
}

void ByteReader::ReadBytes(size_t count, void* out) {
  // All or nothing: a value cut short reads as zeros, not as its first
  // bytes, as the engine's wrapper reads it.
  if (position_ > size_ || count > size_ - position_) {
    ReportInvalidRead();
    if (count > 0) std::memset(out, 0, count);
    past_the_end_left_ -= std::min(past_the_end_left_, std::max<size_t>(count, 1));
    return;
  }
  if (count > 0) std::memcpy(out, data_ + position_, count);
  position_ += count;
}

int32_t ByteReader::ReadInt32() {
  int32_t value;
  ReadBytes(4, &value);
  return value;
}

int64_t ByteReader::ReadInt64() {
  int64_t value;
  ReadBytes(8, &value);
  return value;
}

double ByteReader::ReadFloat64() {
  double value;
  ReadBytes(8, &value);
  return value;
}

void ByteReader::ReadAlignment(size_t alignment) {
  size_t misplaced = position_ % alignment;
  if (misplaced != 0) {
    position_ += alignment - misplaced;
  }
}

uint32_t ByteReader::ReadSize() {
  uint8_t first = ReadByte();
  if (first < 254) {
    return first;
  }
  if (first == 254) {
    uint16_t size;
    ReadBytes(2, &size);
    return size;
  }
  uint32_t size;
  ReadBytes(4, &size);
  return size;
}

// static
void ByteReader::ReportInvalidRead() {
  // The engine's wrapper's own words, which a developer searches for.
  std::cerr << "Invalid read in StandardCodecByteStreamReader" << std::endl;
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
