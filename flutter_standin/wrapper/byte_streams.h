// Reading and writing the primitive fields of the standard codec: bytes,
// little-endian integers and doubles, alignment padding and sizes.
#ifndef FLUTTER_STANDIN_WRAPPER_BYTE_STREAMS_H_
#define FLUTTER_STANDIN_WRAPPER_BYTE_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flutter {
namespace internal {

// Reads from a buffer it does not own, as leniently as the engine's own
// wrapper does: a read that would pass the end reads nothing, yields zero
// bytes, leaves the position where it was and writes "Invalid read in
// StandardCodecByteStreamReader" to standard error. Alignment padding is
// skipped without a check, so the position may pass the end; every read
// of one byte or more fails after that.
//
// The engine's wrapper makes room for whatever count a message declares,
// so a corrupt count asks its heap for up to 32 GB. This reader hands out
// at most kPastTheEndAllowance zero bytes past the end of one message (each
// failed read costs its size, at least one); the values built from it ask
// before they make room (MayYield) and stop growing once it is spent.
class ByteReader {
 public:
  static constexpr size_t kPastTheEndAllowance = 4096;

  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Bytes left before the end; 0 once the position has passed it.
  size_t remaining() const { return position_ < size_ ? size_ - position_ : 0; }

  // Whether |size| bytes from here stay within the end and what is left of
  // the allowance.
  bool MayYield(uint64_t size) const {
    return size <= remaining() + uint64_t{past_the_end_left_};
  }
  // Whether the allowance is used up.
  bool Spent() const { return past_the_end_left_ == 0; }

  uint8_t ReadByte();
  // Copies |count| bytes to |out|, or zeros when they are not all there.
  void ReadBytes(size_t count, void* out);
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadFloat64();

  // Skips the padding up to the next multiple of |alignment| counted from
  // the start of the buffer.
  void ReadAlignment(size_t alignment);

  // A size: one byte below 254, else 254 and a uint16, or 255 and a
  // uint32.
  uint32_t ReadSize();

  // Writes the diagnostic line of a read past the end.
  static void ReportInvalidRead();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  size_t past_the_end_left_ = kPastTheEndAllowance;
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
