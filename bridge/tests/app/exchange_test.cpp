#include "app/exchange.h"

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

BridgeConfig config_for(const LoopbackServer& server, std::string token = "tok-123") {
  return {server.url("/api/v1/mcp"), server.url("/api/v1/status"), std::move(token)};
}

TEST(ForwardMessage, PostsTheMessageByteForByteAndReturnsTheBodyUnchanged) {
  LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n{\"id\":1,\"r\"}"}});
  const std::string message = "  {\"id\":1,\"m\":\"caf\xC3\xA9\"}";
  auto outcome = forward_message(config_for(server), message, limits(5s));
  ASSERT_TRUE(outcome.ok()) << outcome.error().full();
  EXPECT_EQ(outcome.value().kind, ForwardOutcome::Kind::Reply);
  EXPECT_EQ(outcome.value().body, "{\"id\":1,\"r\"}");
  EXPECT_EQ(server.requests().at(0),
            "POST /api/v1/mcp HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
            "User-Agent: " + std::string(HTTP_USER_AGENT) + "\r\n"
            "Accept: */*\r\n"
            "Authorization: Bearer tok-123\r\n"
            "Content-Type: application/json\r\n"
            "Content-Length: " + std::to_string(message.size()) + "\r\n"
            "\r\n" + message);
}

TEST(ForwardMessage, TurnsEachStatusIntoItsOutcome) {
  struct Case {
    std::string reply;
    bool ok;
    ForwardOutcome::Kind kind;
    std::string text;  // the body as it came, or the error's outermost message
  };
  // A refusal's body is kept as it came: its error reply makes the text.
  const Case cases[] = {
      {"HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", true, ForwardOutcome::Kind::NoReply, ""},
      {"HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n", true, ForwardOutcome::Kind::Reply, ""},
      {"HTTP/1.1 299 Odd\r\nContent-Length: 2\r\n\r\n{}", true, ForwardOutcome::Kind::Reply, "{}"},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 14\r\n\r\n\n\n{\"e\":\"no\"}\n\n", true, ForwardOutcome::Kind::Refused, "\n\n{\"e\":\"no\"}\n\n"},
      {"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n", true, ForwardOutcome::Kind::Refused, ""},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\na\xFF" "b\xC3\n", true, ForwardOutcome::Kind::Refused, "a\xFF" "b\xC3\n"},
      {"HTTP/1.1 307 Temporary\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", true, ForwardOutcome::Kind::Refused, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", false, {}, "reading response body"},
      {"HTTP/1.1 500 Oops\r\nContent-Length: 9\r\n\r\nshort", false, {}, "reading response body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    LoopbackServer server({{c.reply}});
    auto outcome = forward_message(config_for(server), "{\"id\":1}", limits(5s));
    ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? std::string(outcome.value().body.view()) : outcome.error().full());
    if (c.ok) {
      EXPECT_EQ(outcome.value().kind, c.kind);
      EXPECT_EQ(outcome.value().status, std::stoi(c.reply.substr(9, 3)));
      EXPECT_EQ(outcome.value().body, c.text);
    } else {
      EXPECT_EQ(outcome.error().outermost(), c.text);
    }
  }
}

TEST(ForwardMessage, AFoundRedirectBecomesAGetWithoutBodyOrToken) {
  LoopbackServer target({{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n{\"a\":1}"}});
  LoopbackServer server({{"HTTP/1.1 302 Found\r\nLocation: " + target.url("/moved") + "\r\nContent-Length: 0\r\n\r\n"}});
  auto outcome = forward_message(config_for(server), "{\"id\":1}", limits(5s));
  ASSERT_TRUE(outcome.ok()) << outcome.error().full();
  EXPECT_EQ(outcome.value().body, "{\"a\":1");
  const std::string get = target.requests().at(0);
  EXPECT_EQ(get.rfind("GET /moved HTTP/1.1\r\n", 0), 0u) << get;
  EXPECT_EQ(get.find("tok-123"), std::string::npos);
  EXPECT_EQ(get.find("Content-Length"), std::string::npos);
  EXPECT_EQ(get.substr(get.size() - 4), "\r\n\r\n");
}

TEST(ForwardMessage, ConnectionRefusedIsATransportErrorNamingTheEndpoint) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::unused_port()) + "/api/v1/mcp";
  auto outcome = forward_message({url, "", "tok"}, "{}", limits(5s));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().full(), "HTTP error: " + url + ": Connection Failed: Connect error: " +
                                        platform::os_error_text(kRefused));
}

// The endpoint stays silent until the client has given up, so only the
// phase it was in can be named, on a machine of any speed.
TEST(ForwardMessage, TheDeadlineBoundsTheHeadAndTheBody) {
  {
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", kUntilReleased}});
    auto outcome = forward_message(config_for(server), "{}", limits(2s));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().full(),
              "HTTP error: " + server.url("/api/v1/mcp") + ": Network Error: timed out reading response");
  }
  {
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", 0ms, "{}", kUntilReleased}});
    auto outcome = forward_message(config_for(server), "{}", limits(2s));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().full(), "reading response body: timed out reading response");
  }
}

TEST(ForwardMessage, AnUnsendableTokenIsNeverShown) {
  for (const std::string token : {"tok\nen", "t\xC3\xB6ken"}) {
    auto outcome = forward_message({"http://127.0.0.1:1/api/v1/mcp", "", token}, "{}", limits(5s));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().full(), "HTTP error: Bad Header: invalid header 'Authorization'");
  }
}

}  // namespace
}  // namespace zandrel
