// A small HTTP/1.1 client for the bridge: one request per call on a fresh
// connection, a deadline for the whole exchange, its own connection limit,
// redirects, and failure texts in one fixed vocabulary (transport_error.h).
//
// Nothing carries over between calls: each call connects anew and the
// connection ends with the returned response.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "base/transport_error.h"
#include "base/url.h"
#include "platform/byte_buffer.h"
#include "platform/byte_stream.h"
#include "platform/tls_client.h"

namespace zandrel {

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{30'000};
inline constexpr int MAX_REDIRECTS = 5;
inline constexpr const char* HTTP_USER_AGENT = "zandrel-http/1.0";

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string url;     // as configured; parsed by the client
  std::vector<HttpHeader> headers;
  // Sent with its Content-Length when present. Borrowed, not copied: a
  // message of many megabytes is held once, by the caller, who keeps it
  // until http_call() returns.
  std::optional<std::string_view> body;

  // Sets `name` to `value`, replacing any header of that name (compared
  // without regard to case). Headers go out in the order they were first set,
  // after Host, User-Agent and Accept.
  void set_header(std::string name, std::string value);
};

// Opens a byte stream to `url`'s host and port: TCP, with TLS on top for
// https. The connection step must end by `connect_deadline`; the TLS
// handshake by `exchange_deadline`. Fails with what failed (e.g. "Connect
// error") as the outermost message and the underlying error as its causes,
// of the kind ErrorKind::NameNotResolved when the host name gave no address;
// the client shows it as a "Dns Failed" or "Connection Failed" transport
// failure of the URL first asked for.
using Connector = std::function<Result<std::unique_ptr<ByteStream>>(
    const Url& url, Deadline connect_deadline, Deadline exchange_deadline)>;

// The system's connections: the host name resolved and each address tried
// over TCP (platform/socket.h), then for https a TLS handshake trusting the
// roots of `trust` (platform::start_tls()); the context must outlive the
// connector.
Connector tcp_tls_connector(const platform::TrustContext& trust);
// The default connector: tcp_tls_connector() with the built-in web roots.
Connector tcp_tls_connector();

struct HttpOptions {
  std::chrono::milliseconds timeout;  // the whole exchange, fixed when the call starts
  std::chrono::milliseconds connect_timeout = CONNECT_TIMEOUT;
  int max_redirects = MAX_REDIRECTS;
  Connector connector;  // empty: tcp_tls_connector()
};

class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const { return status_; }
  // The URL that gave this response, normalised and without password.
  const std::string& url() const { return url_; }

  // "{url}: status code {status}", {url} followed by " (redirected from
  // {first url})" when a redirect was followed: how the client describes a
  // status of 400 or more as a failure.
  std::string status_error_text() const;

  // Reads the whole body, however long; its storage grows with the bytes
  // that arrive, whatever length the response announces. Fails with the read
  // failure's text (e.g. "response body closed before all bytes were read",
  // OUT_OF_MEMORY, or a chunk line or trailer longer than a head may be).
  // Call once.
  Result<platform::ByteBuffer> read_body();

 private:
  friend class HttpExchange;
  struct Connection;  // the open connection and the parser reading from it
  HttpResponse(int status, std::string url, std::string first_url,
               std::unique_ptr<Connection> connection);

  int status_ = 0;
  std::string url_;
  std::string first_url_;  // empty unless a redirect was followed
  std::unique_ptr<Connection> connection_;
};

// Sends `request` and reads the response head, following redirects. Every
// status comes back as a response; only failures without a usable response
// fail, with a transport failure (transport_error.h) whose full form is the
// line "{url}: {kind}: {detail}: {cause}", its cause, when it has one, as
// its one cause.
Result<HttpResponse> http_call(const HttpRequest& request, const HttpOptions& options);

}  // namespace zandrel
