#include "agent_endpoint.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace standin_app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr char kMcpPath[] = "/api/v1/mcp";
constexpr char kStatusPath[] = "/api/v1/status";
// Far above any message an agent sends; a larger body is refused (413).
constexpr uint64_t kBodyLimit = uint64_t{8} * 1024 * 1024;
// Beast reports a larger head as header_limit, which OnRead answers with 413, as it does an
// oversized body.
constexpr uint32_t kHeadLimit = 64 * 1024;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, on both sides. It tests a prefix, so a caller that needs equality has
// to compare the sizes too.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

// Equal contents, in a time that depends on the lengths only, so a caller
// cannot find the token byte by byte by timing the refusals.
bool SameSecret(std::string_view given, std::string_view expected) {
  size_t length = std::max(given.size(), expected.size());
  // The length mismatch is recorded up front because the loop pads the shorter text with zeros:
  // "ab" against "ab" plus a zero byte would otherwise count as equal.
  unsigned difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < length; ++i) {
    unsigned char a = i < given.size() ? given[i] : 0;
    unsigned char b = i < expected.size() ? expected[i] : 0;
    // Bits are only ever added, so one differing byte decides the result without leaving the loop
    // early.
    difference |= a ^ b;
  }
  return difference == 0;
}

// Copies the version and keep-alive wish of the request; the session's write handler later reads
// keep_alive from the response to choose between another Read and Close.
Response Reply(const Request& request, http::status status,
               std::string body = {},
               const char* content_type = "text/plain; charset=utf-8") {
  Response response(status, request.version());
  response.keep_alive(request.keep_alive());
  // HTTP allows a 204 neither content nor a Content-Length, so both are left out and a given body
  // is dropped.
  if (status != http::status::no_content) {
    response.set(http::field::content_type, content_type);
    response.body() = std::move(body);
    response.content_length(response.body().size());
  }
  return response;
}

}  // namespace

bool IsLoopbackOrigin(std::string_view origin) {
  std::string_view rest;
  if (StartsWithNoCase(origin, "http://")) {
    rest = origin.substr(7);
  } else if (StartsWithNoCase(origin, "https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  std::string_view host = rest;
  std::string_view port;
  size_t colon = rest.rfind(':');
  // A colon inside brackets belongs to the IPv6 address. In "[::1]" a ']' follows the last colon,
  // so nothing is split off; in "[::1]:80" none does, and the host becomes "[::1]".
  if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    // Digits only, so that a longer host cannot pass as a port: "localhost:80.a" fails at the dot.
    for (char c : port) {
      if (c < '0' || c > '9') return false;
    }
  }
  for (std::string_view loopback : {"localhost", "127.0.0.1", "[::1]"}) {
    // Equal sizes turn the prefix test into a whole match; without them "localhost.example.com"
    // would count as loopback.
    if (host.size() == loopback.size() && StartsWithNoCase(host, loopback)) {
      return true;
    }
  }
  return false;
}

// Handlers reach this object through plain references and pointers, so it must stay at one address
// and outlive the runner thread. The acceptor and the sessions are declared after io and so are
// destroyed before it, as their sockets require.
struct AgentEndpoint::State {
  // One connection: read a request, write its answer, and again while the
  // client keeps the connection alive. Its handlers hold it alive.
  class Session : public std::enable_shared_from_this<Session> {
   public:
    Session(tcp::socket socket, State& state)
        : socket_(std::move(socket)), state_(state) {}

    // A parser takes a single message, hence a new one each round. The buffer is kept, since it
    // may already hold the start of the next request. The session must be owned by a shared_ptr
    // before this is called, or shared_from_this throws.
    void Read() {
      parser_.emplace();
      parser_->header_limit(kHeadLimit);
      parser_->body_limit(kBodyLimit);
      http::async_read(socket_, buffer_, *parser_,
                       [self = shared_from_this()](
                           boost::system::error_code error, size_t) {
                         self->OnRead(error);
                       });
    }

    // May run twice for one session: closing the socket aborts a pending read or write, whose
    // handler then calls Close again. The second round finds nothing to shut down or erase.
    void Close() {
      boost::system::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_both, ignored);
      socket_.close(ignored);
      state_.sessions.erase(shared_from_this());
    }

   private:
    void OnRead(boost::system::error_code error) {
      if (error) {
        // A malformed or oversized request gets an answer; a closed or
        // broken connection does not.
        bool refused =
            error.category() ==
                http::make_error_code(http::error::bad_target).category() &&
            error != http::error::end_of_stream &&
            error != http::error::partial_message;
        // Errors of the socket itself, such as a reset or the abort after Close, have another
        // category than Beast's HTTP errors and end here.
        if (!refused) return Close();
        bool too_large = error == http::error::body_limit ||
                         error == http::error::header_limit;
        // No complete request exists here, so an empty one supplies the version, which Beast
        // defaults to HTTP/1.1.
        response_ = Reply(Request(), too_large ? http::status::payload_too_large
                                               : http::status::bad_request,
                          too_large ? "request too large" : "malformed request");
        // After a failed parse the start of the next request is unknown, so the connection ends
        // once this answer is written.
        response_.keep_alive(false);
      } else {
        response_ = state_.Answer(parser_->get());
      }
      // The write refers to response_ until it completes, which is why the response is a member
      // and the next Read waits for the handler.
      http::async_write(socket_, response_,
                        [self = shared_from_this()](
                            boost::system::error_code error, size_t) {
                          if (error || !self->response_.keep_alive()) {
                            return self->Close();
                          }
                          self->Read();
                        });
    }

    tcp::socket socket_;
    State& state_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
  };

  EndpointSettings settings;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  // The port really bound, which differs from settings.port when that is 0.
  uint16_t port = 0;
  bool stopped = false;  // touched by Stop() only
  std::thread runner;
  // Open connections; touched on the runner thread only.
  std::set<std::shared_ptr<Session>> sessions;

  Response Answer(const Request& request) const {
    std::string_view target = request.target();
    // The whole target is compared, query included: "/api/v1/status?x=1" gets 404.
    bool mcp = target == kMcpPath;
    if (!mcp && target != kStatusPath) {
      return Reply(request, http::status::not_found, "no such route");
    }
    // Looking a field up yields only its first value, so a repeated Origin is refused outright. A
    // request without one passes, as programs other than browsers usually send none.
    if (request.count(http::field::origin) > 1 ||
        (request.count(http::field::origin) == 1 &&
         !IsLoopbackOrigin(request[http::field::origin]))) {
      return Reply(request, http::status::forbidden,
                   "requests from web pages are not accepted");
    }
    if (!mcp) {
      if (request.method() != http::verb::get) {
        Response response =
            Reply(request, http::status::method_not_allowed, "use GET");
        // HTTP requires a 405 to name the permitted methods, as it requires a 401 to carry
        // WWW-Authenticate.
        response.set(http::field::allow, "GET");
        return response;
      }
      return Reply(request, http::status::ok, R"({"status":"running"})",
                   "application/json");
    }
    if (request.method() != http::verb::post) {
      Response response =
          Reply(request, http::status::method_not_allowed, "use POST");
      response.set(http::field::allow, "POST");
      return response;
    }
    if (!Authorised(request)) {
      Response response = Reply(request, http::status::unauthorized,
                                "missing or wrong bearer token");
      response.set(http::field::www_authenticate, "Bearer");
      return response;
    }
    McpAnswer answer = settings.handle_message(request.body());
    if (!answer.response) return Reply(request, http::status::no_content);
    return Reply(request,
                 answer.refused ? http::status::bad_request : http::status::ok,
                 std::move(*answer.response), "application/json");
  }

  // Requires exactly one Authorization field. The scheme matches in any case and the token
  // exactly: "bearer abc" offers "abc".
  bool Authorised(const Request& request) const {
    if (request.count(http::field::authorization) != 1) return false;
    std::string_view value = request[http::field::authorization];
    constexpr std::string_view kScheme = "Bearer ";
    if (!StartsWithNoCase(value, kScheme)) return false;
    return SameSecret(value.substr(kScheme.size()), settings.token);
  }

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code error,
                                 tcp::socket socket) {
      // Stop closes the acceptor, which completes this wait with an error. Returning without a new
      // accept lets the io_context run out of work.
      if (!acceptor.is_open()) return;
      if (!error) {
        socket.set_option(tcp::no_delay(true), error);
        auto session = std::make_shared<Session>(std::move(socket), *this);
        sessions.insert(session);
        session->Read();
      }
      // Also reached after a failed accept, so one bad connection does not end the service.
      Accept();
    });
  }
};

standin::Result<std::unique_ptr<AgentEndpoint>> AgentEndpoint::Start(
    EndpointSettings settings) {
  if (settings.token.empty()) {
    return standin::Failure{"the agent endpoint needs a token"};
  }
  // On the heap, so that its address survives the move into the AgentEndpoint while handlers point
  // at it.
  auto state = std::make_unique<State>();
  state->settings = std::move(settings);
  // No address reuse: the port is this endpoint's alone while it runs.
  tcp::endpoint where(asio::ip::address_v4::loopback(), state->settings.port);
  boost::system::error_code error;
  state->acceptor.open(where.protocol(), error);
  // Each step runs only if the one before succeeded, so error keeps the first failure.
  if (!error) state->acceptor.bind(where, error);
  if (!error) {
    state->acceptor.listen(asio::socket_base::max_listen_connections, error);
  }
  if (error) {
    return standin::Failure{"listening on 127.0.0.1:" +
                            std::to_string(state->settings.port) + ": " +
                            error.message()};
  }
  state->port = state->acceptor.local_endpoint(error).port();
  // Has to come before the thread starts: io.run() returns at once when no work is queued.
  state->Accept();
  State* raw = state.get();
  state->runner = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<AgentEndpoint>(new AgentEndpoint(std::move(state)));
}

AgentEndpoint::AgentEndpoint(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

AgentEndpoint::~AgentEndpoint() { Stop(); }  // NOLINT(bugprone-exception-escape): Stop() throws only when memory runs out or the runner cannot be joined, and then ending at once is right

uint16_t AgentEndpoint::port() const { return state_->port; }

// Must not be called from the message handler, because the runner thread cannot join itself.
void AgentEndpoint::Stop() {
  State& state = *state_;
  if (state.stopped) return;
  state.stopped = true;
  // On the runner thread, as everything else: closing the acceptor and the
  // sockets ends their pending operations, and with no work left the
  // runner returns.
  asio::post(state.io, [&state] {
    boost::system::error_code ignored;
    state.acceptor.close(ignored);
    // Close erases from state.sessions, so the loop walks a copy to keep its iterators valid.
    auto sessions = state.sessions;
    for (const auto& session : sessions) session->Close();
  });
  state.runner.join();
}

}  // namespace standin_app
