#include "base/http_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cctype>

#include "base/base64.h"

namespace zandrel {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// The largest response head accepted; a longer one is a malformed response.
constexpr std::uint32_t kHeadLimit = 100 * 1024;
constexpr size_t kReadChunk = 16 * 1024;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                std::string_view::npos;
}

bool valid_header(const HttpHeader& h) {
  if (h.name.empty()) return false;
  for (unsigned char c : h.name) {
    if (!is_token_char(c)) return false;
  }
  for (unsigned char c : h.value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

const HttpHeader* find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (same_name(h.name, name)) return &h;
  }
  return nullptr;
}

TransportError io_failure(const IoError& error, const char* timed_out_text) {
  return TransportError{TransportKind::Io, {}, {},
                        error.kind == IoError::Kind::TimedOut ? timed_out_text : error.text};
}

// A parse failure of the response head: the status line or a header field.
// The parser takes nothing of a head before its status line is complete and
// valid, so once it has taken any byte of this head (`status_line_read`),
// the fault lies in a header.
TransportError head_failure(const beast::error_code& ec, bool status_line_read) {
  if (ec == http::error::header_limit) {
    return TransportError{TransportKind::BadHeader, {}, "response head too large", {}};
  }
  if (!status_line_read) {
    return TransportError{TransportKind::BadStatus, {}, "malformed status line", {}};
  }
  return TransportError{TransportKind::BadHeader, {}, "malformed header: " + ec.message(), {}};
}

// The request as it goes on the wire: request line, Host, User-Agent, Accept,
// the caller's headers in order, Content-Length, Basic credentials from the
// URL when `url_credentials` allows them, the blank line, then the body, in
// one piece. Written by hand rather than with Beast's fields: those trim the
// ends of every value and cap its length, and the token must go out exactly
// as configured.
std::string serialise(const std::string& method, const Url& url,
                      const std::vector<HttpHeader>& headers,
                      const std::optional<std::string>& body, bool url_credentials) {
  std::string out;
  out.reserve(512 + (body ? body->size() : 0));
  const auto line = [&out](std::string_view name, std::string_view value) {
    out.append(name).append(": ").append(value).append("\r\n");
  };
  out.append(method).append(" ").append(url.request_target()).append(" HTTP/1.1\r\n");
  line("Host", url.port ? url.host + ":" + std::to_string(*url.port) : url.host);
  line("User-Agent", HTTP_USER_AGENT);
  line("Accept", "*/*");
  for (const auto& h : headers) line(h.name, h.value);
  if (body) line("Content-Length", std::to_string(body->size()));
  // Credentials written into the URL apply only when the caller brought no
  // Authorization of its own; they go after every other header.
  if (url_credentials && (!url.username.empty() || !url.password.empty()) &&
      !find_header(headers, "Authorization")) {
    line("Authorization", "Basic " + base64_encode(url.username + ":" + url.password));
  }
  out.append("\r\n");
  if (body) out.append(*body);
  return out;
}

}  // namespace

void HttpRequest::set_header(std::string name, std::string value) {
  for (auto& h : headers) {
    if (same_name(h.name, name)) {
      h = {std::move(name), std::move(value)};
      return;
    }
  }
  headers.push_back({std::move(name), std::move(value)});
}

struct HttpResponse::Body {
  std::unique_ptr<ByteStream> stream;
  // One parser per response head: an interim head is followed by another head
  // on the same stream, and a parser reads only one message.
  std::optional<http::response_parser<http::string_body>> parser;
  std::string pending;  // bytes received but not yet parsed
  // Every byte received for the head being read, whether parsed or not.
  std::string head;
  bool status_line_read = false;  // the parser has taken part of this head
  Deadline deadline;

  void start_head() {
    parser.emplace();
    parser->header_limit(kHeadLimit);
    parser->body_limit(boost::none);
    head = pending;
    status_line_read = false;
  }
};

namespace {

// Why the stream ended inside a head. Once it has had part of a head, the
// parser waits for the blank line that ends it before it looks further, so a
// head that is malformed and never ends would otherwise show as a cut
// connection or not, depending on how its bytes were split into reads; a
// fresh parser given the whole head at once finds the fault wherever it is.
TransportError head_cut_short(std::string_view head) {
  http::response_parser<http::string_body> parser;
  parser.header_limit(kHeadLimit);
  beast::error_code ec;
  const size_t used = parser.put(boost::asio::buffer(head.data(), head.size()), ec);
  if (ec && ec != http::error::need_more) return head_failure(ec, used > 0);
  return TransportError{TransportKind::Io, {}, {}, "Unexpected EOF"};
}

}  // namespace

HttpResponse::HttpResponse(int status, std::string url, std::string first_url,
                           std::unique_ptr<Body> body)
    : status_(status), url_(std::move(url)), first_url_(std::move(first_url)), body_(std::move(body)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

std::string HttpResponse::status_error_text() const {
  std::string out = url_;
  if (!first_url_.empty()) out += " (redirected from " + first_url_ + ")";
  return out + ": status code " + std::to_string(status_);
}

Result<std::string> HttpResponse::read_body() {
  Body& b = *body_;
  b.parser->eager(true);
  char buffer[kReadChunk];
  // The parser (Boost 1.81) asserts when, having asked for more after the
  // last chunk "0\r\n" alone, it is given just one byte more. One byte
  // there can neither end the body nor make it malformed, so it waits for
  // the next.
  bool wants_more = false;
  while (!b.parser->is_done()) {
    const bool last_chunk_and_one_byte =
        wants_more && b.pending.size() == 4 && b.pending.starts_with("0\r\n");
    if (!b.pending.empty() && !last_chunk_and_one_byte) {
      beast::error_code ec;
      const size_t used = b.parser->put(boost::asio::buffer(b.pending), ec);
      b.pending.erase(0, used);
      if (ec && ec != http::error::need_more) return BridgeError(ec.message());
      if (!ec && used > 0) {
        wants_more = false;
        continue;
      }
      wants_more = true;
    }
    auto read = b.stream->read_some(buffer, sizeof buffer, b.deadline);
    if (auto* error = std::get_if<IoError>(&read)) {
      return BridgeError(error->kind == IoError::Kind::TimedOut ? "timed out reading response"
                                                                : error->text);
    }
    const size_t n = std::get<size_t>(read);
    if (n == 0) {
      beast::error_code ec;
      b.parser->put_eof(ec);
      if (ec) return BridgeError("response body closed before all bytes were read");
      break;
    }
    b.pending.append(buffer, n);
  }
  return std::move(b.parser->get().body());
}

// One call of http_call: the request as it changes over redirects.
class HttpExchange {
 public:
  HttpExchange(const HttpRequest& request, const HttpOptions& options)
      : options_(options),
        method_(request.method),
        headers_(request.headers),
        body_(request.body),
        connector_(options.connector ? options.connector : socket_connector()) {}

  std::variant<HttpResponse, TransportError> run(const std::string& url_text) {
    for (const auto& h : headers_) {
      if (!valid_header(h)) {
        return TransportError{TransportKind::BadHeader, {}, "invalid header '" + h.name + "'", {}};
      }
    }
    UrlParseError why;
    auto parsed = parse_url(url_text, nullptr, &why);
    if (!parsed) return bad_url(url_text, why);
    if (parsed->host_kind == HostKind::Empty) {
      return {TransportError{TransportKind::InvalidUrl, {}, "failed to parse URL: EmptyHost",
                             "empty host"}};
    }
    Url url = std::move(*parsed);
    const std::string first_url = url.href_without_password();
    const Deadline deadline = Clock::now() + options_.timeout;
    std::vector<std::string> history;

    for (;;) {
      auto sent = send(url, deadline);
      if (auto* error = std::get_if<TransportError>(&sent)) return with_url(std::move(*error), first_url);
      auto& body = std::get<std::unique_ptr<HttpResponse::Body>>(sent);
      const int status = body->parser->get().result_int();

      // Statuses 300 to 398 are redirects when they carry a Location.
      if (status < 300 || status > 398) return finish(status, url, history, std::move(body));
      if (static_cast<int>(history.size()) + 1 >= options_.max_redirects) {
        return TransportError{TransportKind::TooManyRedirects, first_url,
                              "reached max redirects (" + std::to_string(options_.max_redirects) + ")",
                              {}};
      }
      const auto& fields = body->parser->get();
      const auto location_it = fields.find(http::field::location);
      if (location_it == fields.end()) return finish(status, url, history, std::move(body));
      const std::string location(location_it->value());
      UrlParseError redirect_why;
      auto next = parse_url(location, &url, &redirect_why);
      if (!next && redirect_why.kind == UrlParseError::Kind::UnknownScheme) {
        return unknown_scheme(first_url, redirect_why.scheme);
      }
      if (!next) {
        return TransportError{TransportKind::InvalidUrl, first_url,
                              "Bad redirection: " + strip_url_password(location), {}};
      }
      if (status == 301 || status == 302 || status == 303) {
        if (method_ != "GET" && method_ != "HEAD") method_ = "GET";
      } else if (status == 307 || status == 308) {
        if (method_ != "GET" && method_ != "HEAD" && method_ != "OPTIONS" && method_ != "TRACE") {
          return finish(status, url, history, std::move(body));
        }
      } else {
        return finish(status, url, history, std::move(body));
      }
      // The redirected request carries no credentials, neither the caller's
      // nor the URL's (a relative location inherits the user information of
      // the URL it is resolved against, and an absolute one may bring its
      // own), and no body.
      std::erase_if(headers_, [](const HttpHeader& h) {
        return same_name(h.name, "Authorization") || same_name(h.name, "Content-Length");
      });
      body_.reset();
      url_credentials_ = false;
      history.push_back(url.href_without_password());
      url = std::move(*next);
    }
  }

 private:
  static TransportError with_url(TransportError error, const std::string& url) {
    error.url = url;
    return error;
  }

  static TransportError bad_url(const std::string& text, const UrlParseError& why) {
    switch (why.kind) {
      case UrlParseError::Kind::UnknownScheme:
        // The URL parser takes http and https only; any other scheme is one
        // this client cannot speak, shown as it was given (less any password).
        return unknown_scheme(strip_url_password(text), why.scheme);
      case UrlParseError::Kind::RelativeWithoutBase:
        // A text that parses against a base lacks only the scheme and host.
        return {TransportKind::InvalidUrl, {}, "failed to parse URL: RelativeUrlWithoutBase",
                "relative URL without a base"};
      case UrlParseError::Kind::Invalid:
        break;
    }
    return {TransportKind::InvalidUrl, {}, "failed to parse URL", {}};
  }

  static TransportError unknown_scheme(std::string url, const std::string& scheme) {
    return {TransportKind::UnknownScheme, std::move(url), "unknown scheme '" + scheme + "'", {}};
  }

  std::variant<HttpResponse, TransportError> finish(int status, const Url& url,
                                                    const std::vector<std::string>& history,
                                                    std::unique_ptr<HttpResponse::Body> body) {
    return HttpResponse(status, url.href_without_password(), history.empty() ? "" : history.front(),
                        std::move(body));
  }

  // Connects, sends the request and reads the response head.
  std::variant<std::unique_ptr<HttpResponse::Body>, TransportError> send(const Url& url,
                                                                         Deadline deadline) {
    const std::string wire = serialise(method_, url, headers_, body_, url_credentials_);

    const Deadline connect_deadline = Clock::now() + options_.connect_timeout;
    auto connected = connector_(url, connect_deadline, deadline);
    if (auto* error = std::get_if<TransportError>(&connected)) return std::move(*error);

    auto body = std::make_unique<HttpResponse::Body>();
    body->stream = std::get<std::unique_ptr<ByteStream>>(std::move(connected));
    body->deadline = deadline;

    if (auto error = body->stream->write_all(wire, deadline)) {
      return io_failure(*error, "timed out writing request");
    }
    if (auto error = read_head(*body)) return std::move(*error);
    return body;
  }

  // Reads heads until a final one. Interim heads (1xx, except 101, which
  // ends the exchange) only announce that the answer is coming; they are
  // passed over, however many there are.
  static std::optional<TransportError> read_head(HttpResponse::Body& b) {
    char buffer[kReadChunk];
    b.start_head();
    for (;;) {
      if (!b.pending.empty()) {
        beast::error_code ec;
        const size_t used = b.parser->put(boost::asio::buffer(b.pending), ec);
        b.status_line_read = b.status_line_read || used > 0;
        if (ec && ec != http::error::need_more) return head_failure(ec, b.status_line_read);
        b.pending.erase(0, used);
        if (b.parser->is_header_done()) {
          const int status = b.parser->get().result_int();
          if (status / 100 != 1 || status == 101) return std::nullopt;
          b.start_head();
          continue;
        }
      }
      auto read = b.stream->read_some(buffer, sizeof buffer, b.deadline);
      if (auto* error = std::get_if<IoError>(&read)) return io_failure(*error, "timed out reading response");
      const size_t n = std::get<size_t>(read);
      if (n == 0) return head_cut_short(b.head);
      b.pending.append(buffer, n);
      b.head.append(buffer, n);
    }
  }

  const HttpOptions& options_;
  std::string method_;
  std::vector<HttpHeader> headers_;
  std::optional<std::string> body_;
  bool url_credentials_ = true;  // false once a redirect has been followed
  Connector connector_;
};

std::variant<HttpResponse, TransportError> http_call(const HttpRequest& request,
                                                     const HttpOptions& options) {
  return HttpExchange(request, options).run(request.url);
}

}  // namespace zandrel
