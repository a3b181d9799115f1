// The output sink of every system: what is written is queued and handed to
// the system in one piece at flush(). Private to the platform's stdio files.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "platform/allocator.h"
#include "platform/stdio.h"

namespace zandrel::platform {

class BufferedOutput : public OutputSink {
 public:
  // A large write with nothing queued before it goes to the system at once
  // rather than through the queue: a reply of hundreds of megabytes is then
  // never copied, and the queue never grows to its size. So does a write
  // that the queue has no memory for, after what is queued.
  Status write(std::string_view data) final {
    if (pending_.empty() && data.size() >= kDirectFrom) return deliver(data);
    try {
      pending_.append(data);
      return {};
    } catch (const std::bad_alloc&) {
      if (Status flushed = flush(); !flushed) return flushed;
      return deliver(data);
    }
  }

  // The queue is emptied whether or not the system took it all; its memory
  // is given back when it holds more than the process keeps of freed memory.
  Status flush() final {
    Status delivered = deliver(pending_);
    if (pending_.capacity() > KEPT_FREED_MEMORY_LIMIT) {
      std::string().swap(pending_);
    } else {
      pending_.clear();
    }
    return delivered;
  }

 protected:
  // Hands `data` to the system whole, or fails with the system's text.
  virtual Status deliver(std::string_view data) = 0;

 private:
  static constexpr size_t kDirectFrom = size_t{64} * 1024;
  std::string pending_;
};

}  // namespace zandrel::platform
