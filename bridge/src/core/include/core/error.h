// BridgeError: the bridge's one error value, an ordered chain of one-line
// messages, outermost first. Each layer that passes an error outwards may put
// its own context in front; nobody overwrites a cause.
//
// A few facts about a failure are told apart in code, each because a caller
// branches on it (ErrorKind). Everything else a caller needs is in the words.
//
// Result<T>: a value or a BridgeError, returned instead of out-parameters.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zandrel {

enum class ErrorKind {
  Failed,                  // any failure but those below
  TimedOut,                // the deadline of the operation passed first
  UnknownScheme,           // a URL of a scheme other than http and https
  RelativeUrlWithoutBase,  // a relative reference where a whole URL was needed
  NameNotResolved,         // a host name that gave no address to connect to
  OutOfMemory,             // memory ran out (OUT_OF_MEMORY)
  PeerClosed,              // a write found the connection closed or reset by its peer
};

// The message of an allocation that failed: memory ran out. A forward, the
// probe and the program's entry turn a std::bad_alloc into an error with it.
inline constexpr const char* OUT_OF_MEMORY = "out of memory";

class BridgeError {
 public:
  explicit BridgeError(std::string message, ErrorKind kind = ErrorKind::Failed) : kind_(kind) {
    chain_.push_back(std::move(message));
  }

  // Returns this error with `message` as its new outermost message.
  [[nodiscard]] BridgeError context(std::string message) && {
    chain_.insert(chain_.begin(), std::move(message));
    return std::move(*this);
  }

  // Appends `message` as the innermost cause.
  [[nodiscard]] BridgeError caused_by(std::string message) && {
    chain_.push_back(std::move(message));
    return std::move(*this);
  }

  // Short form: the outermost message alone.
  const std::string& outermost() const { return chain_.front(); }

  // Full form: every message, outermost first, joined by ": ".
  std::string full() const { return joined_from(0); }

  // The causes: every message but the outermost, joined by ": "; empty when
  // there is none.
  std::string causes() const { return joined_from(1); }

  const std::vector<std::string>& chain() const { return chain_; }

  // Kept through context() and caused_by().
  ErrorKind kind() const { return kind_; }
  bool timed_out() const { return kind_ == ErrorKind::TimedOut; }

 private:
  std::string joined_from(size_t first) const {
    std::string out;
    for (size_t i = first; i < chain_.size(); ++i) {
      if (i > first) out.append(": ");
      out.append(chain_[i]);
    }
    return out;
  }

  std::vector<std::string> chain_;  // never empty
  ErrorKind kind_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(BridgeError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok()
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // REQUIRES: !ok()
  BridgeError& error() & { return std::get<1>(v_); }
  const BridgeError& error() const& { return std::get<1>(v_); }
  BridgeError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, BridgeError> v_;
};

// Success or a BridgeError, for operations that yield nothing.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(BridgeError error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: !ok()
  BridgeError& error() & { return error_; }
  const BridgeError& error() const& { return error_; }
  BridgeError&& error() && { return std::move(error_); }

 private:
  BridgeError error_{""};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace zandrel
