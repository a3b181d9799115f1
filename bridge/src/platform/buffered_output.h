// The output sink of every system: what is written is queued and handed to
// the system in one piece at flush(). Private to the platform's stdio files.
#pragma once

#include <string>
#include <string_view>

#include "platform/stdio.h"

namespace zandrel::platform {

class BufferedOutput : public OutputSink {
 public:
  Status write(std::string_view data) final {
    pending_.append(data);
    return {};
  }

  // The queue is emptied whether or not the system took it all.
  Status flush() final {
    Status delivered = deliver(pending_);
    pending_.clear();
    return delivered;
  }

 protected:
  // Hands `data` to the system whole, or fails with the system's text.
  virtual Status deliver(std::string_view data) = 0;

 private:
  std::string pending_;
};

}  // namespace zandrel::platform
