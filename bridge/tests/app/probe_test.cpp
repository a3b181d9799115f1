#include "app/probe.h"

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "support/loopback_server.h"

namespace zandrel {
namespace {

using testing::kRefused;
using testing::kUntilReleased;
using testing::LoopbackServer;
using namespace std::chrono_literals;

HttpOptions limits(std::chrono::milliseconds timeout) {
  HttpOptions o;
  o.timeout = timeout;
  return o;
}

TEST(Probe, PassesOnA200WithoutSendingAnythingOfItsOwn) {
  LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nnot all of it"}});
  const Status s = probe_application(server.url("/api/v1/status"), limits(5s));
  ASSERT_TRUE(s.ok()) << s.error().full();
  EXPECT_EQ(server.requests().at(0), "GET /api/v1/status HTTP/1.1\r\n"
                                      "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
                                      "User-Agent: " + std::string(HTTP_USER_AGENT) + "\r\n"
                                      "Accept: */*\r\n"
                                      "\r\n");
}

TEST(Probe, JudgesEveryOtherStatus) {
  struct Case {
    std::string reply;
    std::string chain_after_url;  // the chain with "{url}" for the status URL
  };
  const Case cases[] = {
      {"HTTP/1.1 204 No Content\r\n\r\n", "Zandrel Notes at {url} returned HTTP 204"},
      {"HTTP/1.1 304 Not Modified\r\n\r\n", "Zandrel Notes at {url} returned HTTP 304"},
      {"HTTP/1.1 399 Odd\r\nContent-Length: 0\r\n\r\n", "Zandrel Notes at {url} returned HTTP 399"},
      {"HTTP/1.1 401 No\r\nContent-Length: 0\r\n\r\n", "Zandrel Notes is not reachable at {url}: {url}: status code 401"},
      {"HTTP/1.1 404 No\r\nContent-Length: 0\r\n\r\n", "Zandrel Notes is not reachable at {url}: {url}: status code 404"},
      {"HTTP/1.1 503 No\r\nContent-Length: 0\r\n\r\n", "Zandrel Notes is not reachable at {url}: {url}: status code 503"},
      {"garbage\r\n\r\n", "Zandrel Notes is not reachable at {url}: {url}: Bad Status: malformed status line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    LoopbackServer server({{c.reply}});
    const std::string url = server.url("/api/v1/status");
    const Status s = probe_application(url, limits(5s));
    ASSERT_FALSE(s.ok());
    std::string expected = c.chain_after_url;
    for (size_t at; (at = expected.find("{url}")) != std::string::npos;) expected.replace(at, 5, url);
    EXPECT_EQ(s.error().full(), expected);
  }
}

TEST(Probe, ShowsTheUnderlyingErrorTwiceWhenThereIsOne) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::unused_port()) + "/api/v1/status";
  const Status s = probe_application(url, limits(5s));
  ASSERT_FALSE(s.ok());
  const std::string refused = platform::os_error_text(kRefused);
  EXPECT_EQ(s.error().full(), "Zandrel Notes is not reachable at " + url + ": " + url +
                                  ": Connection Failed: Connect error: " + refused + ": " + refused);

  const Status bad = probe_application("/api/v1/status", limits(5s));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().full(),
            "Zandrel Notes is not reachable at /api/v1/status: Bad URL: failed to parse URL: "
            "RelativeUrlWithoutBase: relative URL without a base: relative URL without a base");
}

TEST(Probe, ASilentApplicationFailsWithinTheLimit) {
  LoopbackServer server({{"HTTP/1.1 200 OK\r\n\r\n", kUntilReleased}});
  const std::string url = server.url("/api/v1/status");
  const Status s = probe_application(url, limits(2s));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().full(), "Zandrel Notes is not reachable at " + url + ": " + url +
                                  ": Network Error: timed out reading response: timed out reading response");
}

TEST(Probe, KeepsUrlPasswordsOutOfMessagesButSendsThem) {
  LoopbackServer server({{"HTTP/1.1 204 No Content\r\n\r\n"}});
  const std::string url = "http://me:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/api/v1/status";
  const Status s = probe_application(url, limits(5s));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().full(), "Zandrel Notes at http://me@127.0.0.1:" + std::to_string(server.port()) +
                                  "/api/v1/status returned HTTP 204");
  EXPECT_NE(server.requests().at(0).find("Authorization: Basic bWU6aHVudGVyMg==\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zandrel
