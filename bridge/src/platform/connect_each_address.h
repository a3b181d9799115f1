// How a host's addresses are tried, the same on every system; private to the
// platform's socket files.
#pragma once

#include <memory>
#include <utility>
#include <variant>

#include "platform/os_error.h"
#include "platform/socket.h"

namespace zandrel::platform {

// One address's attempt: the connected stream, or the system's error code.
using ConnectAttempt = std::variant<std::unique_ptr<ByteStream>, int>;

// Tries the resolver's `list` (an addrinfo-style list linked by ai_next) in
// order until one address connects. With more than one address, each attempt
// may use half the time left, so that one silent address leaves time for the
// next. `connect_one(address, attempt_deadline)` returns the connected stream
// or the system's error code; the last code is the failure's text.
template <typename Address, typename ConnectOne>
std::variant<std::unique_ptr<ByteStream>, ConnectFailure> connect_each_address(
    const Address* list, Deadline deadline, ConnectOne connect_one) {
  const bool several = list != nullptr && list->ai_next != nullptr;
  ConnectFailure failure{ConnectFailure::Kind::NoAddress, {}};
  for (const Address* ai = list; ai != nullptr; ai = ai->ai_next) {
    Deadline attempt_deadline = deadline;
    if (several) {
      const auto left = deadline - Clock::now();
      if (left > Clock::duration::zero()) attempt_deadline = Clock::now() + left / 2;
    }
    ConnectAttempt result = connect_one(*ai, attempt_deadline);
    if (auto* stream = std::get_if<std::unique_ptr<ByteStream>>(&result)) {
      return std::move(*stream);
    }
    failure = {ConnectFailure::Kind::Connect, os_error_text(std::get<int>(result))};
  }
  return failure;
}

}  // namespace zandrel::platform
