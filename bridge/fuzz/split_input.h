// The fuzzer's bytes as a stream handed out in pieces whose lengths the
// bytes themselves choose, so that every way of splitting a message into
// reads is reachable. Layout of an input:
//
//   byte 0          n, the number of piece lengths that follow
//   n x 2 bytes     piece lengths, little-endian (0 counts as 1)
//   the rest        the stream's content
//
// Reads take the lengths in turn and start over after the last one, so [1]
// hands out one byte per read; with n = 0 each read takes all it can. A
// read never takes more than the reader asks for.
//
// The adapters to the bridge's stream interfaces (ByteStream for the HTTP
// client, InputSource for the line reader) are the two small classes at the
// end: the only code here that knows those interfaces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/stdio.h"

namespace zandrel::fuzz {

class SplitInput {
 public:
  // Splits `data` into the piece lengths and the content. An input too short
  // for its own length table has no pieces and the rest as content.
  explicit SplitInput(std::string_view data) {
    if (data.empty()) return;
    const size_t count = static_cast<unsigned char>(data[0]);
    if (data.size() < 1 + 2 * count) {
      content_ = data.substr(1);
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      const auto lo = static_cast<unsigned char>(data[1 + 2 * i]);
      const auto hi = static_cast<unsigned char>(data[2 + 2 * i]);
      pieces_.push_back(std::max<size_t>(1, lo | (hi << 8)));
    }
    content_ = data.substr(1 + 2 * count);
  }

  std::string_view content() const { return content_; }

  // The same content handed out in reads as large as the reader asks for.
  SplitInput unsplit() const {
    SplitInput whole;
    whole.content_ = content_;
    return whole;
  }

  // Copies the next piece (at most `size` bytes) to `buffer`; 0 at the end.
  size_t read(char* buffer, size_t size) {
    size_t n = std::min(size, content_.size() - offset_);
    if (!pieces_.empty()) {
      n = std::min(n, pieces_[next_piece_]);
      next_piece_ = (next_piece_ + 1) % pieces_.size();
    }
    if (n > 0) std::memcpy(buffer, content_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  SplitInput() = default;

  std::vector<size_t> pieces_;
  std::string_view content_;
  size_t offset_ = 0;
  size_t next_piece_ = 0;
};

// A connection whose peer sends the input's content and accepts every write.
class SplitByteStream final : public ByteStream {
 public:
  explicit SplitByteStream(SplitInput input) : input_(input) {}
  Status write_all(std::string_view, Deadline) override { return {}; }
  Result<size_t> read_some(char* buffer, size_t size, Deadline) override {
    return input_.read(buffer, size);
  }

 private:
  SplitInput input_;
};

// Standard input holding the input's content.
class SplitInputSource final : public platform::InputSource {
 public:
  explicit SplitInputSource(SplitInput input) : input_(input) {}
  Result<size_t> read(char* buffer, size_t size) override {
    return input_.read(buffer, size);
  }

 private:
  SplitInput input_;
};

}  // namespace zandrel::fuzz
