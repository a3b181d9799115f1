// A scripted HTTP server on 127.0.0.1 for tests: each accepted connection
// gets the next canned reply, and the request bytes it received are kept for
// the test to compare.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_socket.h"

namespace zandrel::testing {

struct CannedReply {
  std::string bytes;                       // sent as they are, then the connection closes
  std::chrono::milliseconds delay{};       // waited before sending
  std::string later;                       // sent after a second wait, when not empty
  std::chrono::milliseconds later_delay{};
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<CannedReply> replies);
  ~LoopbackServer();  // waits for the script to end (or the client to go away)

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;

  // The requests received so far, head and body, in order.
  std::vector<std::string> requests();

 private:
  void serve();

  std::vector<CannedReply> replies_;
  TestSocket listener_ = kNoSocket;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace zandrel::testing
