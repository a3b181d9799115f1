// Running a blocking call that has no time limit of its own (the system's
// name resolver) under a deadline: the call runs on a thread of its own, and
// each caller waits for it only until its own deadline.
//
// When the deadline passes first, the caller goes on without the result and
// the thread is left to finish in its own time. A caller that asks for the
// same key while a call for it is still running starts no second thread: it
// waits for the running call, so a call that never ends holds one thread per
// key, not one per caller. Everything the thread touches lives in state that
// it shares with its callers, so the last of them to let go frees it.
#pragma once

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/error.h"
#include "platform/byte_stream.h"

namespace zandrel::platform {

// Calls keyed by a text, each running on a thread of its own. T must be
// copyable: every caller waiting for a call gets the result.
template <typename T>
class SharedCalls {
 public:
  // The result of `call()` for `key`, from a call started now or from the
  // one already running for `key`; nothing when `deadline` passes first (also
  // when it has passed already: then no call is started). Fails when no
  // thread can be had, or with what the call throws.
  // REQUIRES: `call` owns everything it uses (captures by value).
  template <typename Call>
  std::optional<Result<T>> call_until(const std::string& key, Deadline deadline, Call call) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::unique_lock<std::mutex> lock(state_->mutex);
    std::shared_ptr<Running> running = state_->running[key];
    if (!running) {
      running = std::make_shared<Running>();
      try {
        std::thread([state = state_, running, key, call = std::move(call)]() mutable {
          Result<T> result = call_catching(call);
          const std::lock_guard<std::mutex> done(state->mutex);
          running->result.emplace(std::move(result));
          const auto it = state->running.find(key);
          if (it != state->running.end() && it->second == running) state->running.erase(it);
          running->done.notify_all();
        }).detach();
      } catch (const std::exception& e) {
        state_->running.erase(key);
        return Result<T>(BridgeError(e.what()));
      }
      state_->running[key] = running;
    }
    ++running->callers;
    const bool ended =
        running->done.wait_until(lock, deadline, [&] { return running->result.has_value(); });
    --running->callers;
    if (!ended) return std::nullopt;
    return *running->result;
  }

  // How many callers wait for the call running for `key` now (0 when none
  // runs): what a caller can see of the sharing.
  size_t callers_waiting(const std::string& key) const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    const auto it = state_->running.find(key);
    return it == state_->running.end() ? 0 : it->second->callers;
  }

 private:
  struct Running {
    std::condition_variable done;
    std::optional<Result<T>> result;
    size_t callers = 0;  // waiting in call_until
  };
  struct State {
    std::mutex mutex;  // guards `running` and every Running's result
    std::map<std::string, std::shared_ptr<Running>> running;
  };

  // Whatever `call` throws becomes its failure: nothing may escape a thread.
  template <typename Call>
  static Result<T> call_catching(Call& call) {
    try {
      return call();
    } catch (const std::bad_alloc&) {
      return BridgeError(OUT_OF_MEMORY);
    } catch (const std::exception& e) {
      return BridgeError(e.what());
    } catch (...) {
      return BridgeError("the call failed");
    }
  }

  // Shared with the threads, which may outlive this object.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zandrel::platform
