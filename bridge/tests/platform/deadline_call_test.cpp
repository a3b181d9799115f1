#include "platform/deadline_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

namespace zandrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(DeadlineCall, ACallThatEndsInTimeGivesItsResult) {
  SharedCalls<std::string> calls;
  auto result = calls.call_until("key", Clock::now() + 60s, [] { return Result<std::string>("answer"); });
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->ok());
  EXPECT_EQ(result->value(), "answer");
}

// A result that reports when it is released.
struct Released {
  explicit Released(std::shared_ptr<std::promise<void>> on_release) : on_release(std::move(on_release)) {}
  ~Released() { on_release->set_value(); }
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
  SharedCalls<std::shared_ptr<Released>> calls;
  auto result = calls.call_until("key", Clock::now() + 50ms, [opened, released] {
    opened.wait();
    return Result<std::shared_ptr<Released>>(std::make_shared<Released>(released));
  });
  EXPECT_FALSE(result.has_value());

  // The late call still ends normally, into state that is still alive, and
  // its result is released once nobody needs it.
  gate->set_value();
  ASSERT_EQ(freed.wait_for(60s), std::future_status::ready) << "the late result was never released";
}

TEST(DeadlineCall, ADeadlineAlreadyPassedStartsNothing) {
  SharedCalls<int> calls;
  std::atomic<int> started{0};
  auto result = calls.call_until("key", Clock::now() - 1ms, [&started] {
    ++started;
    return Result<int>(1);
  });
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(started.load(), 0);
}

// A call that never ends in time holds one thread for its key, however many
// callers ask for that key meanwhile; each caller keeps its own deadline, and
// a caller still waiting when the call ends gets its result.
TEST(DeadlineCall, CallersOfARunningKeyWaitForItInsteadOfStartingAnother) {
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  auto started = std::make_shared<std::atomic<int>>(0);
  const auto call = [opened, started] {
    ++*started;
    opened.wait();
    return Result<int>(7);
  };
  SharedCalls<int> calls;
  for (int i = 0; i < 3; i++) EXPECT_FALSE(calls.call_until("host:80", Clock::now() + 20ms, call).has_value());
  // (The one thread may be slow to begin on a busy machine.)
  const Deadline begun_by = Clock::now() + 60s;
  while (started->load() == 0 && Clock::now() < begun_by) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(started->load(), 1);

  // Another key is another call.
  EXPECT_TRUE(calls.call_until("host:443", Clock::now() + 60s, [] { return Result<int>(8); }).has_value());

  auto waiting = std::async(std::launch::async, [&calls, call] {
    return calls.call_until("host:80", Clock::now() + 60s, call);
  });
  // The call ends only once the caller waits for it.
  const Deadline joined_by = Clock::now() + 60s;
  while (calls.callers_waiting("host:80") == 0) {
    ASSERT_LT(Clock::now(), joined_by) << "the caller never joined the running call";
    std::this_thread::sleep_for(1ms);
  }
  gate->set_value();
  const auto result = waiting.get();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->value(), 7);
  EXPECT_EQ(started->load(), 1);

  // Once it has ended, the next caller starts a fresh call.
  EXPECT_EQ(calls.call_until("host:80", Clock::now() + 60s, call)->value(), 7);
  EXPECT_EQ(started->load(), 2);
}

TEST(DeadlineCall, WhatTheCallThrowsIsItsFailure) {
  SharedCalls<int> calls;
  const auto failed = calls.call_until("a", Clock::now() + 60s, []() -> Result<int> {
    throw std::runtime_error("resolver library failed");
  });
  ASSERT_TRUE(failed.has_value());
  ASSERT_FALSE(failed->ok());
  EXPECT_EQ(failed->error().full(), "resolver library failed");

  const auto exhausted = calls.call_until("b", Clock::now() + 60s, []() -> Result<int> {
    throw std::bad_alloc();
  });
  ASSERT_TRUE(exhausted.has_value());
  EXPECT_EQ(exhausted->error().full(), "out of memory");
}

}  // namespace
}  // namespace zandrel::platform
