// The agent endpoint over real 127.0.0.1 sockets: what it serves, what it
// refuses, and that it stops cleanly with connections open.
#include "agent_endpoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "loopback_http.h"
#include "mcp_server.h"
#include "notes_model.h"

namespace {

using standin_app::AgentEndpoint;
using standin_app::EndpointSettings;
using standin_app::IsLoopbackOrigin;
using standin_test::Exchange;
using standin_test::HttpAnswer;
using standin_test::McpPost;

constexpr char kToken[] = "Zq3-test_token-0123456789abcdefghijklmnopq";
// Exactly 40 bytes long, a number the hand-written requests below repeat as their Content-Length;
// change them together.
constexpr char kPing[] = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr char kPong[] = R"({"jsonrpc":"2.0","id":1,"result":{}})";

// Runs a real endpoint on a free loopback port for each test. A request sent with Send passes the
// endpoint's checks first, then handle_message hands its body to server_, which works on notes_;
// the answer returns over the same socket.
class AgentEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EndpointSettings settings;
    settings.port = 0;
    settings.token = kToken;
    // The handler captures the fixture, so server_ has to outlive the endpoint that calls it.
    settings.handle_message = [this](std::string_view message) {
      return server_.Handle(message);
    };
    auto started = AgentEndpoint::Start(std::move(settings));
    ASSERT_TRUE(started.ok()) << started.error();
    endpoint_ = std::move(started.value());
    ASSERT_NE(endpoint_->port(), 0);
  }

  HttpAnswer Send(const std::string& request) {
    return Exchange(endpoint_->port(), request);
  }

  // The order matters: server_ is built from notes_, and endpoint_, whose handler uses server_,
  // comes last so that it is destroyed first.
  standin_app::NotesModel notes_;
  standin_app::McpServer server_{notes_};
  std::unique_ptr<AgentEndpoint> endpoint_;
};

TEST_F(AgentEndpointTest, AnswersMessagesWithTheTokenAndNotificationsWith204) {
  HttpAnswer answer = Send(McpPost(kPing, kToken));
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.head.find("Content-Type: application/json"), std::string::npos)
      << answer.head;
  EXPECT_EQ(answer.body, kPong);

  // Without an "id" the message is a JSON-RPC notification, which gets no reply; HTTP still needs
  // an answer, hence 204 with an empty body.
  answer = Send(McpPost(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", kToken));
  EXPECT_EQ(answer.status, 204);
  EXPECT_EQ(answer.body, "");

  // Same-site origins (the machine's own loopback) are welcome.
  for (const char* origin : {"http://localhost:3000", "http://127.0.0.1", "https://[::1]:8443"}) {
    SCOPED_TRACE(origin);
    answer = Send(McpPost(kPing, kToken, std::string("Origin: ") + origin + "\r\n"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kPong);
  }
}

TEST_F(AgentEndpointTest, RefusesRequestsItMustNotServe) {
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string body;  // the body exactly, when not empty
  };
  // The id is null because a body that cannot be parsed yields no id to repeat.
  const std::string parse_error =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
  // Each case departs from a good request in one respect, so the status shows which check refused
  // it. The Origin cases on the message route carry the right token, yet get 403. The token cases
  // try one character too many as well as a mere prefix, since only an exact match may pass. In
  // the path cases, replace(5, 11, ...) skips "POST " (5 characters) and swaps the 11 of
  // "/api/v1/mcp", showing that a trailing slash or a query makes it a different route.
  const Case cases[] = {
      {"no token",
       "POST /api/v1/mcp HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
       "Connection: close\r\nContent-Length: 40\r\n\r\n" + std::string(kPing),
       401, "missing or wrong bearer token"},
      {"another token", McpPost(kPing, std::string(kToken) + "x"), 401, ""},
      {"a prefix of the token", McpPost(kPing, std::string(kToken).substr(0, 10)), 401, ""},
      {"an empty token", McpPost(kPing, ""), 401, ""},
      {"another scheme",
       "POST /api/v1/mcp HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + std::string(kToken) +
           "\r\nConnection: close\r\nContent-Length: 40\r\n\r\n" + kPing,
       401, ""},
      {"another site's Origin", McpPost(kPing, kToken, "Origin: https://evil.example\r\n"), 403,
       "requests from web pages are not accepted"},
      {"a look-alike Origin", McpPost(kPing, kToken, "Origin: http://localhost.evil.example\r\n"),
       403, ""},
      {"the opaque Origin", McpPost(kPing, kToken, "Origin: null\r\n"), 403, ""},
      {"another Origin on the status route",
       "GET /api/v1/status HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\n"
       "Connection: close\r\n\r\n",
       403, ""},
      {"a body that is not JSON", McpPost("{not json", kToken), 400, parse_error},
      {"an empty body", McpPost("", kToken), 400, parse_error},
      {"a batch", McpPost(std::string("[") + kPing + "]", kToken), 400,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {"GET on the message route",
       "GET /api/v1/mcp HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + std::string(kToken) +
           "\r\nConnection: close\r\n\r\n",
       405, ""},
      {"POST on the status route",
       "POST /api/v1/status HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
       405, ""},
      {"another path", McpPost(kPing, kToken).replace(5, 11, "/api/v1/mcp/"), 404, ""},
      {"a query", McpPost(kPing, kToken).replace(5, 11, "/api/v1/mcp?x"), 404, ""},
      {"not HTTP", "HELLO\r\n\r\n", 400, "malformed request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpAnswer answer = Send(c.request);
    EXPECT_EQ(answer.status, c.status) << answer.head;
    if (!c.body.empty()) {
      EXPECT_EQ(answer.body, c.body);
    }
  }
  EXPECT_TRUE(notes_.All().empty());
}

TEST_F(AgentEndpointTest, StatusAnswers200WithoutToken) {
  // No Authorization header: this route needs no token, though a foreign Origin is refused here
  // too, as the table above shows.
  HttpAnswer answer = Send("GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "User-Agent: t\r\nAccept: */*\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"status":"running"})");
}

TEST_F(AgentEndpointTest, ServesSeveralMessagesOnOneKeptAliveConnection) {
  SOCKET s = standin_test::ConnectLoopback(endpoint_->port());
  ASSERT_NE(s, INVALID_SOCKET);
  std::string kept = McpPost(kPing, kToken);
  // The 17 characters replaced are "Connection: close". With keep-alive the endpoint leaves the
  // socket open, so the end of an answer must be found from the answer itself, not from the
  // connection closing.
  kept.replace(kept.find("Connection: close"), 17, "Connection: keep-alive");
  // Repeating on one socket shows that no bytes of a request or answer are left over to spoil the
  // next exchange.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(standin_test::SendAll(s, kept));
    HttpAnswer answer = standin_test::ReadOneAnswer(s);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kPong);
  }
  closesocket(s);
}

TEST_F(AgentEndpointTest, StopEndsOpenConnectionsAndFreesThePort) {
  uint16_t port = endpoint_->port();
  // One kept-alive connection that served a message and waits for the
  // next, one idle from the start, and one with half a request.
  SOCKET served = standin_test::ConnectLoopback(port);
  std::string kept = McpPost(kPing, kToken);
  kept.replace(kept.find("Connection: close"), 17, "Connection: keep-alive");
  ASSERT_TRUE(standin_test::SendAll(served, kept));
  // Reading the whole answer first puts this connection in the state wanted here: served, and
  // waiting for another request.
  ASSERT_EQ(standin_test::ReadOneAnswer(served).status, 200);
  SOCKET idle = standin_test::ConnectLoopback(port);
  SOCKET half = standin_test::ConnectLoopback(port);
  ASSERT_NE(idle, INVALID_SOCKET);
  // Breaks off inside the Host header, so the endpoint is still waiting for the rest when Stop is
  // called.
  ASSERT_TRUE(standin_test::SendAll(half, "POST /api/v1/mcp HTTP/1.1\r\nHost:"));
  endpoint_->Stop();
  char byte;
  // recv gives 0 after an orderly close and SOCKET_ERROR (-1) after a reset. Either one means the
  // connection ended; a positive result would be unexpected data.
  EXPECT_LE(recv(served, &byte, 1, 0), 0);
  EXPECT_LE(recv(idle, &byte, 1, 0), 0);
  EXPECT_LE(recv(half, &byte, 1, 0), 0);
  closesocket(served);
  closesocket(idle);
  closesocket(half);
  EXPECT_EQ(Send(McpPost(kPing, kToken)).status, 0) << "nothing listens any more";
  endpoint_->Stop();  // again: nothing happens
}

TEST_F(AgentEndpointTest, SecondEndpointOnTheSamePortFailsToStart) {
  EndpointSettings settings;
  // The fixture's endpoint is already listening on this port.
  settings.port = endpoint_->port();
  settings.token = kToken;
  settings.handle_message = [](std::string_view) { return standin_app::McpAnswer(); };
  auto second = AgentEndpoint::Start(std::move(settings));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().rfind("listening on 127.0.0.1:" + std::to_string(endpoint_->port()), 0), 0u)
      << second.error();
}

TEST(AgentEndpointStartTest, RefusesAnEmptyToken) {
  // The token keeps its default while a handler is supplied, so a missing handler cannot be the
  // reason for the refusal.
  EndpointSettings settings;
  settings.handle_message = [](std::string_view) { return standin_app::McpAnswer(); };
  auto started = AgentEndpoint::Start(std::move(settings));
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "the agent endpoint needs a token");
}

TEST(LoopbackOriginTest, AcceptsOnlyThisMachinesLoopbackHosts) {
  // Scheme and host match in any letter case, and the port is optional.
  for (const char* origin : {"http://localhost", "http://LOCALHOST:9721", "https://127.0.0.1:1",
                             "http://[::1]", "HTTP://[::1]:65535"}) {
    EXPECT_TRUE(IsLoopbackOrigin(origin)) << origin;
  }
  for (const char* origin :
       {"", "null", "localhost", "file://", "http://", "http://localhost.", "http://localhost:",
        "http://localhost:abc", "http://localhost:123456", "http://127.0.0.2",
        "http://evil.example", "http://localhost@evil.example", "http://evil.example#localhost",
        "ftp://localhost", "http://[::1]x", "http://localhost/"}) {
    EXPECT_FALSE(IsLoopbackOrigin(origin)) << origin;
  }
}

}  // namespace
