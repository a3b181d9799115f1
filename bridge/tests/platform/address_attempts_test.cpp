// How the addresses of one name are tried: in order, and with several each
// attempt may use at most half of the time still left, so that a silent
// address leaves time for the next and the connection step still ends by its
// deadline. The real sockets' side (a refused address, the loopback names)
// is in socket_test.cpp.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include "socket_shared.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace zandrel::platform {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
constexpr int kTimedOutCode = WSAETIMEDOUT;
#else
constexpr int kTimedOutCode = ETIMEDOUT;
#endif

// One address of a resolver's list: a silent one never answers, so its
// attempt lasts until the attempt's deadline and fails as timed out.
struct Address {
  bool silent;
  const Address* ai_next = nullptr;
};

class ConnectedStream final : public ByteStream {
 public:
  Status write_all(std::string_view, Deadline) override { return {}; }
  Result<size_t> read_some(char*, size_t, Deadline) override { return size_t{0}; }
};

// What one attempt was given and when it began and ended.
struct Attempt {
  Clock::time_point began;
  Deadline deadline;
  Clock::time_point ended;
};

TEST(AddressAttempts, EachOfSeveralMayUseAtMostHalfTheTimeLeftAndAllEndByTheDeadline) {
  struct Case {
    const char* name;
    std::vector<bool> silent;  // per address, in the resolver's order
    size_t attempts;
    bool connects;
  };
  const Case cases[] = {
      {"the first silent, the second answers", {true, false}, 2, true},
      {"every one of three silent", {true, true, true}, 3, false},
      {"the first answers", {false, true}, 1, true},
      {"a single silent address", {true}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Address> list(c.silent.size(), Address{false});
    for (size_t i = 0; i < list.size(); i++) {
      list[i].silent = c.silent[i];
      if (i + 1 < list.size()) list[i].ai_next = &list[i + 1];
    }
    std::vector<Attempt> attempts;
    const Clock::time_point started = Clock::now();
    const Deadline deadline = started + 600ms;
    auto result = connect_each_address(
        list.data(), deadline, [&](const Address& address, Deadline attempt_deadline) -> ConnectAttempt {
          Attempt attempt{Clock::now(), attempt_deadline, {}};
          if (address.silent) std::this_thread::sleep_until(attempt_deadline);
          attempt.ended = Clock::now();
          attempts.push_back(attempt);
          if (address.silent) return kTimedOutCode;
          return std::unique_ptr<ByteStream>(std::make_unique<ConnectedStream>());
        });

    ASSERT_EQ(attempts.size(), c.attempts);
    if (c.connects) {
      EXPECT_TRUE(result.ok());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().full(), os_error_text(kTimedOutCode));
    }
    // Milliseconds, as a failure shows them.
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    Clock::time_point previous_end = started;
    for (size_t i = 0; i < attempts.size(); i++) {
      SCOPED_TRACE("attempt " + std::to_string(i + 1));
      const Attempt& attempt = attempts[i];
      const double given = ms(attempt.deadline - attempt.began);
      EXPECT_LE(ms(attempt.deadline - deadline), 0.0) << "past the connection's deadline";
      if (list.size() > 1) {
        // At most half of what was left when the previous attempt ended
        // (the time left is taken in between).
        EXPECT_LE(given, ms(deadline - previous_end) / 2);
      } else {
        EXPECT_EQ(attempt.deadline, deadline);
      }
      previous_end = attempt.ended;
    }
  }
}

// A program on the other end that may not have the connection (another
// user's) fails that address as a refused connection would: the next
// address is tried, and the last failure is the one reported.
TEST(AddressAttempts, ARefusedPeerGoesOnToTheNextAddressAndTheLastFailureIsReported) {
  const std::string refusal = "the program listening on 127.0.0.1:9721 belongs to another user";
  struct Case {
    const char* name;
    std::vector<int> outcomes;  // per address: 0 connects, -1 a refused peer, else a system code
    size_t attempts;
    std::string failure;        // empty: connected
  };
  const Case cases[] = {
      {"a refused peer, then one that connects", {-1, 0}, 2, ""},
      {"a refused peer last", {kTimedOutCode, -1}, 2, refusal},
      {"a refused peer, then a system error", {-1, kTimedOutCode}, 2, os_error_text(kTimedOutCode)},
      {"a single refused peer", {-1}, 1, refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Address> list(c.outcomes.size(), Address{false});
    for (size_t i = 0; i + 1 < list.size(); i++) list[i].ai_next = &list[i + 1];
    size_t attempts = 0;
    auto result = connect_each_address(list.data(), Clock::now() + 5s,
                                       [&](const Address& address, Deadline) -> ConnectAttempt {
                                         const int outcome = c.outcomes[static_cast<size_t>(&address - list.data())];
                                         attempts++;
                                         if (outcome == -1) return refusal;
                                         if (outcome != 0) return outcome;
                                         return std::unique_ptr<ByteStream>(std::make_unique<ConnectedStream>());
                                       });
    EXPECT_EQ(attempts, c.attempts);
    if (c.failure.empty()) {
      EXPECT_TRUE(result.ok());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().full(), c.failure);
    }
  }
}

}  // namespace
}  // namespace zandrel::platform
