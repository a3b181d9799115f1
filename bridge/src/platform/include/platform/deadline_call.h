// Running a blocking call that has no time limit of its own (the system's
// name resolver) under a deadline: the call runs on a thread of its own, and
// the caller waits for it only until the deadline.
//
// When the deadline passes first, the caller goes on without the result and
// the thread is left to finish in its own time. Everything the thread
// touches, its result included, lives in state that the thread shares with
// the caller, so the last of the two to let go frees it: a call that ends
// long after its caller gave up writes into memory that is still its own,
// and its result (say, an address list) is released with that state.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "platform/byte_stream.h"

namespace zandrel::platform {

struct DeadlinePassed {};
struct CallNotStarted {
  std::string text;  // why no thread could be started
};

// Runs `call()` on a new thread and returns its result, or DeadlinePassed
// when `deadline` passes first (also when it has passed already: then the
// call is not started), or CallNotStarted when no thread can be had.
// REQUIRES: `call` owns everything it uses (captures by value), and its
// result type T releases what it holds in its destructor.
template <typename T, typename Call>
std::variant<T, DeadlinePassed, CallNotStarted> call_until(Deadline deadline, Call call) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> result;
  };
  if (Clock::now() >= deadline) return DeadlinePassed{};
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, call = std::move(call)]() mutable {
      T result = call();
      const std::lock_guard<std::mutex> lock(shared->mutex);
      shared->result.emplace(std::move(result));
      shared->done.notify_one();
    }).detach();
  } catch (const std::exception& e) {
    return CallNotStarted{e.what()};
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->done.wait_until(lock, deadline, [&] { return shared->result.has_value(); })) {
    return DeadlinePassed{};
  }
  return std::move(*shared->result);
}

}  // namespace zandrel::platform
