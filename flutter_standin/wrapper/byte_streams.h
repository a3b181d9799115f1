// Reading and writing the primitive fields of the standard codec: bytes,
// little-endian integers and doubles, alignment padding and sizes.
#ifndef FLUTTER_STANDIN_WRAPPER_BYTE_STREAMS_H_
#define FLUTTER_STANDIN_WRAPPER_BYTE_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flutter {
namespace internal {

// Reads from a buffer it does not own. Every read that would pass the end
// fails, reads nothing and leaves the position unchanged.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return position_ == size_; }
  size_t remaining() const { return size_ - position_; }

  bool ReadByte(uint8_t* out);
  // Copies |count| bytes to |out| (which may be null to skip them).
  bool ReadBytes(size_t count, void* out);
  bool ReadInt32(int32_t* out) { return ReadBytes(4, out); }
  bool ReadInt64(int64_t* out) { return ReadBytes(8, out); }
  bool ReadFloat64(double* out) { return ReadBytes(8, out); }

  // Skips the padding up to the next multiple of |alignment| counted from
  // the start of the buffer.
  bool ReadAlignment(size_t alignment);

  // A size: one byte below 254, else 254 and a uint16, or 255 and a
  // uint32.
  bool ReadSize(uint32_t* out);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Appends to a buffer it does not own.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>* out) : out_(out) {}

  void WriteByte(uint8_t byte) { out_->push_back(byte); }
  void WriteBytes(const void* data, size_t count);
  void WriteInt32(int32_t value) { WriteBytes(&value, 4); }
  void WriteInt64(int64_t value) { WriteBytes(&value, 8); }
  void WriteFloat64(double value) { WriteBytes(&value, 8); }

  // Zero bytes up to the next multiple of |alignment|.
  void WriteAlignment(size_t alignment);

  // REQUIRES: size fits in 32 bits.
  void WriteSize(size_t size);

 private:
  std::vector<uint8_t>* out_;
};

}  // namespace internal
}  // namespace flutter

#endif  // FLUTTER_STANDIN_WRAPPER_BYTE_STREAMS_H_
