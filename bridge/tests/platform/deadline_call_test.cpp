#include "platform/deadline_call.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace zandrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(DeadlineCall, ACallThatEndsInTimeGivesItsResult) {
  auto result = call_until<std::string>(Clock::now() + 60s, [] { return std::string("answer"); });
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), "answer");
}

// A result that reports when it is released.
struct Released {
  explicit Released(std::shared_ptr<std::promise<void>> on_release) : on_release(std::move(on_release)) {}
  Released(Released&&) = default;
  Released& operator=(Released&&) = default;
  ~Released() {
    if (on_release) on_release->set_value();
  }
  std::shared_ptr<std::promise<void>> on_release;
  std::string payload = std::string(1000, 'x');  // heap memory the late call writes
};

TEST(DeadlineCall, TheCallerStopsWaitingAtTheDeadlineAndALateResultIsReleased) {
  auto gate = std::make_shared<std::promise<void>>();
  auto released = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  std::future<void> freed = released->get_future();

  // The call blocks until the test opens the gate, which it does only after
  // the caller has given up: like a resolver that never answers in time.
  auto result = call_until<Released>(Clock::now() + 50ms, [opened, released] {
    opened.wait();
    return Released(released);
  });
  EXPECT_TRUE(std::holds_alternative<DeadlinePassed>(result));

  // The late call still ends normally, into state that is still alive, and
  // its result is released once nobody needs it.
  gate->set_value();
  ASSERT_EQ(freed.wait_for(60s), std::future_status::ready) << "the late result was never released";
}

TEST(DeadlineCall, ADeadlineAlreadyPassedStartsNothing) {
  auto result = call_until<int>(Clock::now() - 1ms, [] { return 1; });
  EXPECT_TRUE(std::holds_alternative<DeadlinePassed>(result));
}

}  // namespace
}  // namespace zandrel::platform
