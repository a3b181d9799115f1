/*
 * Plays a fixed script of replies over real connections. The constructor binds a port and starts
 * one thread, which takes the connections one after another, stores each request and sends the
 * scripted bytes. Tests read the stored requests from their own thread, so the mutex guards both
 * that list and the release flag.
 */
#include "support/loopback_server.h"

#include <cstdlib>
#include <string_view>

namespace zandrel::testing {
namespace {

// Reads one request: its head and as many body bytes as its Content-Length says.
std::string read_request(TestSocket s) {
  std::string data;
  char buffer[4096];
  size_t wanted = std::string::npos;
  while (data.size() < wanted) {
    const long n = receive(s, buffer, sizeof buffer, 5000);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    const size_t head_end = data.find("\r\n\r\n");
    // The total is worked out once, when the blank line first arrives: 100 bytes before it and a
    // Content-Length of 20 give 100 + 4 + 20 = 124. Without that header the request ends with its
    // head.
    if (head_end != std::string::npos && wanted == std::string::npos) {
      size_t length = 0;
      const size_t at = data.find("Content-Length: ");
      if (at != std::string::npos && at < head_end) length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
      wanted = head_end + 4 + length;
    }
  }
  return data;
}

}  // namespace

LoopbackServer::LoopbackServer(std::vector<CannedReply> replies) : replies_(std::move(replies)) {
  // Must come before the thread starts, as serve() uses the listener at once.
  listener_ = listen_loopback(port_);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  release();
  thread_.join();
  close_socket(listener_);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackServer::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so a waiter that has just tested the flag can't miss the notification.
    released_ = true;
  }
  released_changed_.notify_all();
}

void LoopbackServer::wait(std::chrono::milliseconds delay) {
  if (delay != kUntilReleased) {
    std::this_thread::sleep_for(delay);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  released_changed_.wait(lock, [this] { return released_; });
}

void LoopbackServer::serve() {
  for (const CannedReply& reply : replies_) {
    const TestSocket s = accept_one(listener_, 10000);
    if (s == kNoSocket) return;
    std::string request = read_request(s);
    {
      // Stored before the wait, so a test can see the request while its reply is still held back.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(std::move(request));
    }
    wait(reply.delay);
    send_all(s, reply.bytes);
    if (!reply.later.empty()) {
      wait(reply.later_delay);
      send_all(s, reply.later);
    }
    close_socket(s);
  }
}

}  // namespace zandrel::testing
