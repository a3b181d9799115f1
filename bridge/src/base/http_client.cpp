#include "base/http_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "base/base64.h"
#include "core/ascii.h"

namespace zandrel {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// The largest response head accepted; a longer one is a malformed response.
// A chunk's size line and the trailer of a chunked body have the same bound.
constexpr std::uint32_t kHeadLimit = 100 * 1024;
// Answers are read 64 KiB at a time: under Wine each read is a round trip
// to its server, and a 1 MiB answer took 5 ms longer in 16 KiB reads.
constexpr size_t kReadChunk = size_t{64} * 1024;

// The most of a body's announced length that is reserved before its bytes
// come.
constexpr std::uint64_t kBodyReservation = std::uint64_t{1024} * 1024;

// A response body as the parser reads it: its storage grows with the bytes
// that arrive. The length a response announces is trusted for no more than
// a small reservation (Beast's string body reserves all of it, so one answer
// announcing a terabyte ended the program). Running out of memory is the
// parser's failure not_enough_memory, not an exception.
struct GrowingBody {
  using value_type = platform::ByteBuffer;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    // What is announced is reserved up to kBodyReservation, which spares
    // an ordinary answer its growth steps; the rest grows as it comes.
    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      if (length) {
        (void)body_.reserve(static_cast<size_t>(std::min<std::uint64_t>(*length, kBodyReservation)));
      }
      ec = {};
    }

    template <class ConstBufferSequence>
    size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      size_t taken = 0;
      for (const auto b : beast::buffers_range_ref(buffers)) {
        if (!body_.append({static_cast<const char*>(b.data()), b.size()})) {
          ec = std::make_error_code(std::errc::not_enough_memory);
          return taken;
        }
        taken += b.size();
      }
      ec = {};
      return taken;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using ResponseParser = http::response_parser<GrowingBody>;

// Offers `bytes` to the parser: how many it took, its refusal in `ec`.
// Beast throws std::length_error for a field (in the head or the trailer)
// whose name or value passes 64 KiB, although the head may be longer; such
// a field is refused as a head over its bound is.
size_t put(ResponseParser& parser, std::string_view bytes, beast::error_code& ec) {
  try {
    return parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  } catch (const std::length_error&) {
    ec = http::error::header_limit;
    return 0;
  }
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii::to_lower(x) == ascii::to_lower(y);
         });
}

bool is_token_char(unsigned char c) {
  return ascii::is_alpha(c) || ascii::is_digit(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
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

// Whether a request header describes the request's content, and goes when a
// redirect turns the request into a GET without it: the list of RFC 9110,
// section 15.4.
bool describes_content(std::string_view name) {
  for (const std::string_view content :
       {"Content-Encoding", "Content-Language", "Content-Location", "Content-Type",
        "Content-Length", "Digest", "Last-Modified"}) {
    if (same_name(name, content)) return true;
  }
  return false;
}

const HttpHeader* find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (same_name(h.name, name)) return &h;
  }
  return nullptr;
}

// The stream's failure during the exchange with `url`.
BridgeError io_failure(const std::string& url, const BridgeError& error, const char* timed_out_text) {
  return transport_error(url, TransportKind::Io, {}, error.timed_out() ? timed_out_text : error.full());
}

// A parse failure of the response head from `url`: the status line or a
// header field. The parser takes nothing of a head before its status line is
// complete and valid, so once it has taken any byte of this head
// (`head_bytes_taken`), the fault lies in a header.
BridgeError head_failure(const std::string& url, const beast::error_code& ec, bool head_bytes_taken) {
  if (ec == http::error::header_limit) {
    return transport_error(url, TransportKind::BadHeader, "response head too large");
  }
  if (!head_bytes_taken) return transport_error(url, TransportKind::BadStatus, "malformed status line");
  return transport_error(url, TransportKind::BadHeader, "malformed header: " + ec.message());
}

// Why a head failed that the stream ended inside. Once it has had part of a
// head, the parser waits for the blank line that ends it before it looks
// further, so a head that is malformed and never ends would otherwise show
// as a cut connection or not, depending on how its bytes were split into
// reads; a fresh parser given the whole head at once finds the fault
// wherever it is. A head without one fails as `otherwise`.
BridgeError head_fault(const std::string& url, std::string_view head, BridgeError otherwise) {
  ResponseParser parser;
  parser.header_limit(kHeadLimit);
  beast::error_code ec;
  const size_t used = put(parser, head, ec);
  if (ec && ec != http::error::need_more) return head_failure(url, ec, used > 0);
  return otherwise;
}

// Why a head failed that passed its bound: what a fresh parser finds in its
// first kHeadLimit bytes, given at once (a malformed line there, or the
// length). Only those bytes are judged, so how much of the rest had arrived,
// and how the bytes were split into reads, makes no difference.
BridgeError oversized_head_fault(const std::string& url, std::string_view head) {
  return head_fault(url, head.substr(0, kHeadLimit),
                    head_failure(url, http::error::header_limit, true));
}

// Whether the head's Transfer-Encoding frames a body soundly, by the rule of
// RFC 9112 (section 6.3): the codings of all its Transfer-Encoding lines
// make one list, and a body is read as chunked when `chunked` is the final
// coding. `chunked` may be applied only once (section 6.1), and where it is
// not final a response would be read until the connection closes; so a
// list holding `chunked` anywhere but once, at its end, is refused. The
// parser reads each line alone: it refused `chunked` on two lines, yet read
// `chunked, chunked` on one line to the end of the connection.
template <class Fields>
bool sound_transfer_codings(const http::header<false, Fields>& head) {
  size_t chunked = 0;
  bool chunked_last = false;
  const auto lines = head.equal_range(http::field::transfer_encoding);
  for (auto line = lines.first; line != lines.second; ++line) {
    for (const auto coding : http::token_list(line->value())) {
      chunked_last = beast::iequals(coding, "chunked");
      if (chunked_last) ++chunked;
    }
  }
  return chunked == 0 || (chunked == 1 && chunked_last);
}

// A body up to this length goes out in the head's buffer: one write and, with
// no-delay, one segment, as the small messages of an MCP session are. A
// longer one is written from where it lies, after the head, never copied.
constexpr size_t kJoinedBodyLimit = size_t{16} * 1024;

// The request as it goes on the wire: request line, Host, User-Agent, Accept,
// the caller's headers in order, Content-Length, Basic credentials from the
// URL when `url_credentials` allows them, the blank line, then the body when
// it is short (kJoinedBodyLimit). Written by hand rather than with Beast's
// fields: those trim the ends of every value and cap its length, and the
// token must go out exactly as configured.
std::string serialise(const std::string& method, const Url& url,
                      const std::vector<HttpHeader>& headers,
                      std::optional<std::string_view> body, bool url_credentials) {
  const std::string_view joined =
      body && body->size() <= kJoinedBodyLimit ? *body : std::string_view();
  std::string out;
  out.reserve(512 + joined.size());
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
  out.append(joined);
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

// The open connection behind a response and the parser reading from it.
struct HttpResponse::Connection {
  std::unique_ptr<ByteStream> stream;
  // One parser per response head: an interim head is followed by another head
  // on the same stream, and a parser reads only one message.
  std::optional<ResponseParser> parser;
  std::string pending;  // bytes received but not yet parsed
  Deadline deadline;
  beast::error_code refusal;  // why the parser refused the bytes at the front of `pending`
  // While a head is read: every byte received for it, parsed or not, and
  // whether the parser has taken any of them.
  bool reading_head = false;
  std::string head;
  bool head_bytes_taken = false;
  // What of `pending` the parser was last offered and took none of: not 0
  // while it wants more than it has.
  size_t offered = 0;

  // Past the head, a parser that took nothing waits for a line to end (a
  // chunk's size line, the line end after its data, the trailer), and it
  // reads the waiting line again from its start each time it is offered
  // bytes: a chunk line trickled in a byte at a time cost time growing with
  // the square of its length. So it is offered bytes again once a line feed
  // has come, once what waits has doubled, or at the bound; the work then
  // grows with the length.
  bool worth_offering() const {
    return reading_head || offered == 0 || pending.size() >= 2 * offered ||
           pending.size() >= kHeadLimit ||
           std::memchr(pending.data() + offered, '\n', pending.size() - offered) != nullptr;
  }

  void start_head() {
    parser.emplace();
    parser->header_limit(kHeadLimit);
    parser->body_limit(boost::none);
    reading_head = true;
    head = pending;
    head_bytes_taken = false;
  }

  void end_head() {
    reading_head = false;
    head.clear();
  }

  // The parser (Boost 1.81) asserts when, having asked for more after the
  // last chunk "0\r\n" alone, it is given just one byte more. One byte
  // there can neither end the body nor make it malformed, so it waits for
  // the next.
  bool holds_last_chunk_and_one_byte() const {
    return !reading_head && offered > 0 && pending.size() == 4 &&
           pending.starts_with("0\r\n");
  }

  // Feeds the parser with what has come and what comes from the stream until
  // `ready()` holds: true then, false when the peer ends the stream first.
  // Fails with the stream's failure, or with the parser's refusal, which is
  // then also kept in `refusal`, the refused bytes left at the front of
  // `pending`.
  template <typename Ready>
  Result<bool> feed_until(Ready ready) {
    refusal = {};
    char buffer[kReadChunk];
    bool ended = false;  // the stream has ended: everything is offered once more
    for (;;) {
      if (ready()) return true;
      // A read checks the deadline only when it has to wait, and a peer
      // that sends without pause (interim heads, say, as fast as it can)
      // never makes it wait: the deadline is checked before each step.
      if (Clock::now() >= deadline) return deadline_passed();
      if (!pending.empty() && !holds_last_chunk_and_one_byte() && (ended || worth_offering())) {
        beast::error_code ec;
        const size_t used = put(*parser, pending, ec);
        head_bytes_taken = head_bytes_taken || used > 0;
        if (ec && ec != http::error::need_more) {
          refusal = ec;
          if (ec == std::errc::not_enough_memory) {
            return BridgeError(OUT_OF_MEMORY, ErrorKind::OutOfMemory);
          }
          return BridgeError(ec.message());
        }
        pending.erase(0, used);
        offered = used == 0 ? pending.size() : 0;
        if (used > 0) continue;
      }
      if (ended) return false;
      // Past the head, the parser holds back only a chunk's size line (with
      // its extensions) or the trailer, until it ends; neither may outgrow
      // the bound of a head. Reads fill `pending` up to the bound and no
      // further, so whether a line fits does not depend on how its bytes
      // were split into reads.
      size_t want = sizeof buffer;
      if (!reading_head) {
        if (pending.size() >= kHeadLimit) {
          return BridgeError("chunk line or trailer longer than " + std::to_string(kHeadLimit) +
                             " bytes");
        }
        want = std::min(want, kHeadLimit - pending.size());
      }
      auto read = stream->read_some(buffer, want, deadline);
      if (!read) return std::move(read).error();
      if (read.value() == 0) {
        ended = true;
        continue;
      }
      pending.append(buffer, read.value());
      if (reading_head) head.append(buffer, read.value());
    }
  }
};

HttpResponse::HttpResponse(int status, std::string url, std::string first_url,
                           std::unique_ptr<Connection> connection)
    : status_(status),
      url_(std::move(url)),
      first_url_(std::move(first_url)),
      connection_(std::move(connection)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

std::string HttpResponse::status_error_text() const {
  std::string out = url_;
  if (!first_url_.empty()) out += " (redirected from " + first_url_ + ")";
  return out + ": status code " + std::to_string(status_);
}

Result<platform::ByteBuffer> HttpResponse::read_body() {
  Connection& c = *connection_;
  c.parser->eager(true);
  auto fed = c.feed_until([&c] { return c.parser->is_done(); });
  if (!fed) {
    if (fed.error().timed_out()) return BridgeError("timed out reading response", ErrorKind::TimedOut);
    return std::move(fed).error();
  }
  if (!fed.value()) {
    // Without a length or chunks, the body ends with the stream.
    beast::error_code ec;
    c.parser->put_eof(ec);
    if (ec) return BridgeError("response body closed before all bytes were read");
  }
  return std::move(c.parser->get().body());
}

// One call of http_call: the request as it changes over redirects.
class HttpExchange {
 public:
  HttpExchange(const HttpRequest& request, const HttpOptions& options)
      : options_(options),
        method_(request.method),
        headers_(request.headers),
        body_(request.body),
        connector_(options.connector ? options.connector : tcp_tls_connector()) {}

  Result<HttpResponse> run(const std::string& url_text) {
    for (const auto& h : headers_) {
      if (!valid_header(h)) {
        return transport_error({}, TransportKind::BadHeader, "invalid header '" + h.name + "'");
      }
    }
    auto parsed = parse_url(url_text);
    if (!parsed) return bad_url(url_text, parsed.error());
    if (parsed->host_kind == HostKind::Empty) {
      return transport_error({}, TransportKind::InvalidUrl, "failed to parse URL: EmptyHost",
                             "empty host");
    }
    Url url = std::move(parsed).value();
    // Every failure once the request is under way names the URL first asked for.
    first_url_ = url.href_without_password();
    const Deadline deadline = Clock::now() + options_.timeout;
    std::vector<std::string> history;

    for (;;) {
      auto sent = send(url, deadline);
      if (!sent) return std::move(sent).error();
      auto& connection = sent.value();
      const int status = static_cast<int>(connection->parser->get().result_int());

      // Statuses 300 to 398 are redirects when they carry a Location.
      if (status < 300 || status > 398) return finish(status, url, history, std::move(connection));
      if (static_cast<int>(history.size()) + 1 >= options_.max_redirects) {
        return transport_error(first_url_, TransportKind::TooManyRedirects,
                               "reached max redirects (" + std::to_string(options_.max_redirects) + ")");
      }
      const auto& fields = connection->parser->get();
      const auto location_it = fields.find(http::field::location);
      if (location_it == fields.end()) return finish(status, url, history, std::move(connection));
      const std::string location(location_it->value());
      auto next = parse_url(location, &url);
      if (!next && next.error().kind() == ErrorKind::UnknownScheme) {
        return transport_error(first_url_, TransportKind::UnknownScheme, next.error().outermost());
      }
      if (!next) {
        return transport_error(first_url_, TransportKind::InvalidUrl,
                               "Bad redirection: " + strip_url_password(location));
      }
      bool became_get = false;
      if (status == 301 || status == 302 || status == 303) {
        became_get = method_ != "GET" && method_ != "HEAD";
        if (became_get) method_ = "GET";
      } else if (status == 307 || status == 308) {
        if (method_ != "GET" && method_ != "HEAD" && method_ != "OPTIONS" && method_ != "TRACE") {
          return finish(status, url, history, std::move(connection));
        }
      } else {
        return finish(status, url, history, std::move(connection));
      }
      // The redirected request carries no credentials, neither the caller's
      // nor the URL's (a relative location inherits the user information of
      // the URL it is resolved against, and an absolute one may bring its
      // own), and no body; one that became a GET carries none of the
      // headers that described the body either (RFC 9110, section 15.4).
      std::erase_if(headers_, [became_get](const HttpHeader& h) {
        return same_name(h.name, "Authorization") || same_name(h.name, "Content-Length") ||
               (became_get && describes_content(h.name));
      });
      body_.reset();
      url_credentials_ = false;
      history.push_back(url.href_without_password());
      url = std::move(next).value();
    }
  }

 private:
  static BridgeError bad_url(const std::string& text, const BridgeError& why) {
    switch (why.kind()) {
      case ErrorKind::UnknownScheme:
        // The URL parser takes http and https only; any other scheme is one
        // this client cannot speak, shown as it was given (less any password).
        return transport_error(strip_url_password(text), TransportKind::UnknownScheme,
                               why.outermost());
      case ErrorKind::RelativeUrlWithoutBase:
        // A text that parses against a base lacks only the scheme and host.
        return transport_error({}, TransportKind::InvalidUrl,
                               "failed to parse URL: RelativeUrlWithoutBase", why.outermost());
      default:
        return transport_error({}, TransportKind::InvalidUrl, "failed to parse URL");
    }
  }

  Result<HttpResponse> finish(int status, const Url& url, const std::vector<std::string>& history,
                              std::unique_ptr<HttpResponse::Connection> connection) {
    return HttpResponse(status, url.href_without_password(), history.empty() ? "" : history.front(),
                        std::move(connection));
  }

  // Connects, sends the request and reads the response head.
  Result<std::unique_ptr<HttpResponse::Connection>> send(const Url& url, Deadline deadline) {
    const std::string wire = serialise(method_, url, headers_, body_, url_credentials_);

    const Deadline connect_deadline = Clock::now() + options_.connect_timeout;
    auto connected = connector_(url, connect_deadline, deadline);
    if (!connected) {
      const BridgeError& failure = connected.error();
      const TransportKind kind = failure.kind() == ErrorKind::NameNotResolved
                                     ? TransportKind::Dns
                                     : TransportKind::ConnectionFailed;
      return transport_error(first_url_, kind, failure.outermost(), failure.causes());
    }

    auto connection = std::make_unique<HttpResponse::Connection>();
    connection->stream = std::move(connected).value();
    connection->deadline = deadline;

    Status written = connection->stream->write_all(wire, deadline);
    if (written && body_ && body_->size() > kJoinedBodyLimit) {
      written = connection->stream->write_all(*body_, deadline);
    }
    if (!written) {
      // An endpoint may answer before it has read the whole request (a 413
      // for a message too large, say) and close the connection: RFC 9112,
      // section 9.5. What it sent is read, within the same deadline, and
      // handled like any answer; only when no answer came is the failed
      // write the failure.
      if (written.error().kind() == ErrorKind::PeerClosed && read_head(*connection).ok()) {
        return connection;
      }
      return io_failure(first_url_, written.error(), "timed out writing request");
    }
    if (Status head = read_head(*connection); !head) return std::move(head).error();
    return connection;
  }

  // Reads heads until a final one. Interim heads (1xx, except 101, which
  // ends the exchange) only announce that the answer is coming; they are
  // passed over, however many there are.
  Status read_head(HttpResponse::Connection& c) const {
    const std::string& url = first_url_;
    c.start_head();
    for (;;) {
      auto fed = c.feed_until([&c] { return c.parser->is_header_done(); });
      // A head that failed with more bytes than its bound fails as a head
      // past the bound, whatever the parser met: given the bytes in larger
      // reads, it goes on to lines (or to the end of the stream) that in
      // smaller reads it never reaches.
      if (!fed && !c.refusal) return io_failure(url, fed.error(), "timed out reading response");
      if (!fed || !fed.value()) {  // refused, or the stream ended inside the head
        if (c.refusal == http::error::header_limit || c.head.size() > kHeadLimit) {
          return oversized_head_fault(url, c.head);
        }
        if (c.refusal) return head_failure(url, c.refusal, c.head_bytes_taken);
        return head_fault(url, c.head, transport_error(url, TransportKind::Io, {}, "Unexpected EOF"));
      }
      // The parser bounds a head only while it waits for the head's end: one
      // that arrives whole in a read passes, whatever its length. So the
      // head, now complete, is measured as a whole: what of it was consumed.
      if (c.head.size() - c.pending.size() > kHeadLimit) return oversized_head_fault(url, c.head);
      if (!sound_transfer_codings(c.parser->get())) {
        return head_failure(url, http::error::bad_transfer_encoding, true);
      }
      const int status = static_cast<int>(c.parser->get().result_int());
      if (status / 100 != 1 || status == 101) {
        c.end_head();
        return {};
      }
      c.start_head();
    }
  }

  const HttpOptions& options_;
  std::string method_;
  std::vector<HttpHeader> headers_;
  std::optional<std::string_view> body_;
  bool url_credentials_ = true;  // false once a redirect has been followed
  Connector connector_;
  std::string first_url_;  // the URL first asked for, normalised and without password
};

Result<HttpResponse> http_call(const HttpRequest& request, const HttpOptions& options) {
  return HttpExchange(request, options).run(request.url);
}

}  // namespace zandrel
