// A scripted HTTP server on 127.0.0.1 for tests: each accepted connection
// gets the next canned reply, and the request bytes it received are kept for
// the test to compare.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_socket.h"

namespace zandrel::testing {

// A wait that lasts until the test calls release() (or the server is
// destroyed): a peer that stays silent for exactly as long as the client
// under test keeps waiting, however slow the machine.
inline constexpr std::chrono::milliseconds kUntilReleased = std::chrono::milliseconds::max();

struct CannedReply {
  std::string bytes;                       // sent as they are, then the connection closes
  std::chrono::milliseconds delay{};       // waited before sending
  std::string later;                       // sent after a second wait, when not empty
  std::chrono::milliseconds later_delay{};
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<CannedReply> replies);
  ~LoopbackServer();  // releases its waits, then waits for the script to end (or the client to go away)

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;

  // The requests received so far, head and body, in order.
  std::vector<std::string> requests();

  // Ends every kUntilReleased wait, now and later.
  void release();

 private:
  void serve();
  void wait(std::chrono::milliseconds delay);

  std::vector<CannedReply> replies_;
  TestSocket listener_ = kNoSocket;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::condition_variable released_changed_;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace zandrel::testing
