#include "base/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "support/process_memory.h"

namespace zandrel {
namespace {

// An in-memory connection: hands out `incoming` in pieces of at most `piece`
// bytes, then `forever` again and again when it is not empty, and records
// what is written. Operation number `fail_at` (counting writes and reads
// from 0) fails with `fail_kind`. `on_drained` runs at each read that finds
// nothing more to hand out.
struct Script {
  std::string incoming;
  size_t piece = SIZE_MAX;
  int fail_at = -1;
  ErrorKind fail_kind = ErrorKind::Failed;
  std::string forever = {};
  std::function<void()> on_drained;
};

class MemoryStream final : public ByteStream {
 public:
  MemoryStream(Script script, std::shared_ptr<std::string> written)
      : script_(std::move(script)), written_(std::move(written)) {}

  Status write_all(std::string_view data, Deadline) override {
    if (ops_++ == script_.fail_at) return failure();
    written_->append(data);
    return {};
  }

  Result<size_t> read_some(char* buffer, size_t size, Deadline) override {
    if (ops_++ == script_.fail_at) return failure();
    if (offset_ == script_.incoming.size() && !script_.forever.empty()) {
      script_.incoming = script_.forever;
      offset_ = 0;
    }
    if (offset_ == script_.incoming.size() && script_.on_drained) script_.on_drained();
    const size_t n = std::min({size, script_.piece, script_.incoming.size() - offset_});
    std::copy_n(script_.incoming.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }

 private:
  BridgeError failure() const {
    if (script_.fail_kind == ErrorKind::TimedOut) return deadline_passed();
    return BridgeError("Connection reset by peer (os error 104)", script_.fail_kind);
  }

  Script script_;
  std::shared_ptr<std::string> written_;
  size_t offset_ = 0;
  int ops_ = 0;
};

// Serves one scripted connection per connect, in order, and keeps what each
// connection was sent and which URL it was opened for.
class Connections {
 public:
  explicit Connections(std::vector<Script> scripts) : scripts_(scripts.begin(), scripts.end()) {}

  HttpOptions options(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    HttpOptions o;
    o.timeout = timeout;
    o.connector = [this](const Url& url, Deadline, Deadline)
        -> Result<std::unique_ptr<ByteStream>> {
      urls.push_back(url.href());
      sent.push_back(std::make_shared<std::string>());
      if (scripts_.empty()) {
        return BridgeError("Connect error").caused_by("no script left");
      }
      Script script = scripts_.front();
      scripts_.pop_front();
      return std::unique_ptr<ByteStream>(
          std::make_unique<MemoryStream>(std::move(script), sent.back()));
    };
    return o;
  }

  std::vector<std::string> urls;
  std::vector<std::shared_ptr<std::string>> sent;

 private:
  std::deque<Script> scripts_;
};

// `body` is borrowed by the request, as the bridge's message is.
HttpRequest post(std::string url, std::string_view body = "{\"id\":1}") {
  HttpRequest r{"POST", std::move(url), {}, body};
  r.set_header("Authorization", "Bearer s3cret");
  r.set_header("Content-Type", "application/json");
  return r;
}

const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST(HttpClientRequest, WritesHeadersInFixedOrderAndBodyInOnePiece) {
  struct Case {
    std::string url;
    std::string host;
    std::string target;
  };
  const Case cases[] = {
      {"http://localhost:9721/api/v1/mcp", "localhost:9721", "/api/v1/mcp"},
      {"http://127.0.0.1:80/api/v1/mcp", "127.0.0.1", "/api/v1/mcp"},
      {"http://example.test/a/./b/../api/v1/mcp?x=1#frag", "example.test", "/a/api/v1/mcp?x=1"},
      {"http://[::1]:9721/api/v1/mcp", "[::1]:9721", "/api/v1/mcp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Connections conns({{kOk}});
    auto result = http_call(post(c.url), conns.options());
    ASSERT_TRUE(result.ok()) << result.error().full();
    EXPECT_EQ(*conns.sent[0], "POST " + c.target + " HTTP/1.1\r\n"
                              "Host: " + c.host + "\r\n"
                              "User-Agent: " + HTTP_USER_AGENT + "\r\n"
                              "Accept: */*\r\n"
                              "Authorization: Bearer s3cret\r\n"
                              "Content-Type: application/json\r\n"
                              "Content-Length: 8\r\n"
                              "\r\n"
                              "{\"id\":1}");
  }
}

TEST(HttpClientRequest, SendsHeaderValuesExactlyAsSet) {
  for (const std::string token : {"", "  spaced  ", "\ttabbed\t"}) {
    SCOPED_TRACE("[" + token + "]");
    Connections conns({{kOk}});
    HttpRequest r = post("http://h/api/v1/mcp");
    r.set_header("Authorization", "Bearer " + token);
    ASSERT_TRUE(http_call(r, conns.options()).ok());
    EXPECT_NE(conns.sent[0]->find("\r\nAuthorization: Bearer " + token + "\r\n"), std::string::npos)
        << *conns.sent[0];
  }
}

TEST(HttpClientRequest, SettingAHeaderAgainReplacesItWhateverTheCase) {
  HttpRequest r{"POST", "http://h/api", {}, "x"};
  r.set_header("Authorization", "Bearer a");
  r.set_header("Content-Type", "text/plain");
  r.set_header("authorization", "Bearer b");
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[0].name, "authorization");
  EXPECT_EQ(r.headers[0].value, "Bearer b");
}

TEST(HttpClientRequest, UrlCredentialsBecomeBasicAuthorizationLastUnlessOneIsSet) {
  Connections conns({{kOk}, {kOk}});
  ASSERT_TRUE(http_call({"GET", "http://user:p%40ss@h:9721/api/v1/status", {}, std::nullopt},
                        conns.options()).ok());
  EXPECT_EQ(*conns.sent[0], "GET /api/v1/status HTTP/1.1\r\n"
                            "Host: h:9721\r\n"
                            "User-Agent: " + std::string(HTTP_USER_AGENT) + "\r\n"
                            "Accept: */*\r\n"
                            "Authorization: Basic dXNlcjpwJTQwc3M=\r\n"  // "user:p%40ss"
                            "\r\n");
  ASSERT_TRUE(http_call(post("http://user:pw@h/api/v1/mcp"), conns.options()).ok());
  EXPECT_EQ(conns.sent[1]->find("Basic"), std::string::npos);
}

TEST(HttpClientRequest, RefusesHeaderValuesOutsideVisibleAsciiWithoutShowingThem) {
  const std::string bad_tokens[] = {"abc\ndef", "abc\rdef", "caf\xC3\xA9", std::string("a\0b", 3), "a\x7F"};
  for (const std::string& token : bad_tokens) {
    SCOPED_TRACE(token);
    Connections conns({});
    HttpRequest r = post("http://h/api/v1/mcp");
    r.set_header("Authorization", "Bearer " + token);
    auto result = http_call(r, conns.options());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full(), "Bad Header: invalid header 'Authorization'");
    EXPECT_TRUE(conns.urls.empty()) << "nothing may be sent";
  }
  Connections conns({{kOk}});
  HttpRequest r = post("http://h/api/v1/mcp");
  r.set_header("Authorization", "Bearer \tall ~printable!");
  EXPECT_TRUE(http_call(r, conns.options()).ok());
}

TEST(HttpClientRequest, UnusableUrlsFailBeforeConnecting) {
  struct Case {
    std::string url;
    std::string text;
  };
  const Case cases[] = {
      {"/api/v1/mcp", "Bad URL: failed to parse URL: RelativeUrlWithoutBase: relative URL without a base"},
      {"ftp://u:pw@h/api/v1/mcp", "ftp://u@h/api/v1/mcp: Unknown Scheme: unknown scheme 'ftp'"},
      {"http://h:99999/api/v1/mcp", "Bad URL: failed to parse URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Connections conns({});
    auto result = http_call(post(c.url), conns.options());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full(), c.text);
    EXPECT_TRUE(conns.urls.empty());
  }
}

// What the connector says went wrong becomes a "Dns Failed" or a "Connection
// Failed" failure of the URL first asked for, the connector's causes as the
// failure's cause.
TEST(HttpClientRequest, ConnectFailuresAreShownWithTheirKindAndTheFirstUrl) {
  struct Case {
    BridgeError failure;
    std::string text;
  };
  const Case cases[] = {
      {BridgeError("resolve dns name 'h:80'", ErrorKind::NameNotResolved).caused_by("no such host"),
       "http://h/api/v1/mcp: Dns Failed: resolve dns name 'h:80': no such host"},
      {BridgeError("No ip address for h", ErrorKind::NameNotResolved),
       "http://h/api/v1/mcp: Dns Failed: No ip address for h"},
      {BridgeError("Connect error").caused_by("Connection refused (os error 111)"),
       "http://h/api/v1/mcp: Connection Failed: Connect error: Connection refused (os error 111)"},
      {BridgeError("tls connection init failed")
           .caused_by("timed out during TLS handshake")
           .caused_by("deadline passed"),
       "http://h/api/v1/mcp: Connection Failed: tls connection init failed: "
       "timed out during TLS handshake: deadline passed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HttpOptions options;
    options.timeout = std::chrono::seconds(5);
    options.connector = [&c](const Url&, Deadline, Deadline) -> Result<std::unique_ptr<ByteStream>> {
      return c.failure;
    };
    auto result = http_call(post("http://h/api/v1/mcp"), options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full(), c.text);
  }
  // The connection to where a redirect points fails: the text names where
  // the request began.
  Connections conns({{"HTTP/1.1 302 Found\r\nLocation: http://g:81/next\r\nContent-Length: 0\r\n\r\n"}});
  auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full(), "http://h/api/v1/mcp: Connection Failed: Connect error: no script left");
  EXPECT_EQ(conns.urls.back(), "http://g:81/next");
}

TEST(HttpClientResponse, ReadsEveryBodyFramingInAnySplit) {
  struct Case {
    const char* name;
    std::string reply;
    std::string body;
  };
  const Case cases[] = {
      {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", "hello"},
      {"chunked, empty", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", ""},
      {"chunked, empty, trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: y\r\n\r\n", ""},
      {"close-delimited", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", "hello"},
      {"http/1.0 close-delimited", "HTTP/1.0 200 OK\r\n\r\nhello", "hello"},
      {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"carriage return kept", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\rb", "a\rb"},
      // A content coding before the final chunked is not decoded.
      {"chunked last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", "hi"},
      {"chunked last, two lines", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", "hi"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Connections conns({{c.reply, piece}});
      auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
      ASSERT_TRUE(result.ok()) << result.error().full();
      auto& response = result.value();
      EXPECT_EQ(response.status(), 200);
      auto body = response.read_body();
      ASSERT_TRUE(body.ok()) << body.error().full();
      EXPECT_EQ(body.value(), c.body);
    }
  }
}

TEST(HttpClientResponse, ALargeBodyHasNoLimit) {
  const std::string big(3 * 1024 * 1024 + 17, 'x');
  Connections conns({{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big}});
  auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
  ASSERT_TRUE(result.ok());
  auto body = result.value().read_body();
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(body.value(), big);
}

// A body that ends before its length or its last chunk fails as one cut
// short. What a response announces reserves nothing: a length no memory
// holds reads the bytes that came, then fails the same way.
TEST(HttpClientResponse, ABodyCutShortFailsToReadWhateverItAnnounced) {
  const std::string cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
      "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n{\"a\"",
      "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n{\"a\"",
      "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n{\"a\"",
  };
  for (const std::string& reply : cases) {
    SCOPED_TRACE(reply);
    Connections conns({{reply}});
    auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
    ASSERT_TRUE(result.ok());
    auto body = result.value().read_body();
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().full(), "response body closed before all bytes were read");
  }
}

TEST(HttpClientResponse, MalformedChunkedBodiesFailTheSameInAnySplit) {
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"3\r\na\n0\r\n\r\n", "bad chunk"},
      {"3\r\nabc\r\n\r\n", "bad chunk"},
      {"x\r\n", "bad chunk"},
      {"0\r\nX\r\n\r\n", "bad field"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {SIZE_MAX, size_t{1}, size_t{2}, size_t{7}}) {
      SCOPED_TRACE(c.body + " in pieces of " + std::to_string(piece));
      Connections conns({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body, piece}});
      auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
      ASSERT_TRUE(result.ok());
      auto body = result.value().read_body();
      ASSERT_FALSE(body.ok());
      EXPECT_EQ(body.error().full(), c.error);
    }
  }
}

// A chunk's size line and the trailer are bounded like a head, 100 KiB
// (102,400 bytes), counted from the end of the chunk data before them: one
// byte more fails, however the bytes were split into reads.
TEST(HttpClientResponse, AChunkLineOrTrailerLongerThanAHeadFailsInAnySplit) {
  const size_t limit = size_t{100} * 1024;
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // "\r\n" of the chunk data + "3;e=" + padding + "\r\n": the line as bounded.
  const auto chunk_line = [](size_t length) {
    return "3\r\nabc\r\n3;e=" + std::string(length - 2 - 4 - 2, 'e') + "\r\ndef\r\n0\r\n\r\n";
  };
  // "0\r\n", two fields (none may pass 64 KiB) and "\r\n": the last chunk with
  // its trailer.
  const auto trailer = [](size_t length) {
    return "3\r\nabc\r\n0\r\nX-A: " + std::string(50000, 'a') + "\r\nX-B: " +
           std::string(length - 2 - 3 - (5 + 50000 + 2) - (5 + 2) - 2, 'b') + "\r\n\r\n";
  };
  const Case cases[] = {
      {"chunk line at the bound", chunk_line(limit), true},
      {"chunk line past the bound", chunk_line(limit + 1), false},
      {"trailer at the bound", trailer(limit), true},
      {"trailer past the bound", trailer(limit + 1), false},
  };
  for (const Case& c : cases) {
    for (size_t piece : {SIZE_MAX, size_t{4096}, size_t{65537}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Connections conns({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body, piece}});
      auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
      ASSERT_TRUE(result.ok());
      auto body = result.value().read_body();
      ASSERT_EQ(body.ok(), c.ok) << (body.ok() ? "" : body.error().full());
      if (!c.ok) {
        EXPECT_EQ(body.error().full(), "chunk line or trailer longer than 102400 bytes");
      }
    }
  }
}

// A head is bounded at 100 KiB (102,400 bytes), status line to blank line:
// one byte more is refused, whether the head came whole in one read or in
// pieces. A redirect's long Location is no exception. Of a head past the
// bound only what lies within it is judged: a malformed line there (also one
// found bad before its end) is the fault, however far the rest had come; one
// beyond it is not looked at.
TEST(HttpClientResponse, AHeadLongerThanItsBoundFailsTheSameInAnySplit) {
  const size_t limit = size_t{100} * 1024;
  // `start`, then `field` with a value that brings the head to `length`;
  // a 40,000-byte field ahead of it keeps each field under what the parser
  // holds of one.
  const auto head = [](const std::string& start, const std::string& field, size_t length) {
    const std::string lead = start + "X-Pad: " + std::string(40000, 'p') + "\r\n" + field;
    return lead + std::string(length - lead.size() - 4, 'a') + "\r\n\r\n";
  };
  const std::string too_large = "http://h/api/v1/mcp: Bad Header: response head too large";
  struct Case {
    const char* name;
    std::string reply;
    std::string error;  // empty: the head is taken
  };
  const Case cases[] = {
      {"200 at the bound", head("HTTP/1.1 200 OK\r\n", "X-Long: ", limit), ""},
      {"200 past the bound", head("HTTP/1.1 200 OK\r\n", "X-Long: ", limit + 1), too_large},
      {"302 past the bound", head("HTTP/1.1 302 Found\r\n", "Location: /", limit + 30), too_large},
      {"a bad line within the bound",
       head("HTTP/1.1 200 OK\r\n", "no colon here\r\nX-Long: ", limit + 30),
       "http://h/api/v1/mcp: Bad Header: malformed header: bad field"},
      {"a bad line across the bound",
       head("HTTP/1.1 302 Found\r\n", "Location: /" + std::string(2949, 'a') + "\r\n", limit + 42),
       too_large},
      {"a bad character in a line that runs past the bound",
       head("HTTP/1.1 302 Found\r\n", "Location: /x\r\naaaa\xaf", limit + 42),
       "http://h/api/v1/mcp: Bad Header: malformed header: bad field"},
      {"a bad line beyond the bound",
       head("HTTP/1.1 200 OK\r\n", "X-Long: " + std::string(62400, 'a') + "\r\nno colon here\r\nX: ",
            limit + 100),
       too_large},
  };
  for (const Case& c : cases) {
    for (size_t piece : {SIZE_MAX, size_t{2}, size_t{4096}, size_t{65537}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Connections conns({{c.reply, piece}, {kOk}});
      auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
      if (c.error.empty()) {
        ASSERT_TRUE(result.ok()) << result.error().full();
        EXPECT_EQ(result.value().status(), 200);
      } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().full(), c.error);
        EXPECT_EQ(conns.urls.size(), 1u);
      }
    }
  }
}

const char kBadCodings[] = "http://h/api/v1/mcp: Bad Header: malformed header: bad Transfer-Encoding";

TEST(HttpClientResponse, MalformedHeadsAreTransportErrors) {
  struct Case {
    std::string reply;
    std::string prefix;
  };
  const Case cases[] = {
      {"HTTX/1.1 200 OK\r\n\r\n", "http://h/api/v1/mcp: Bad Status"},
      {"HTTP/1.1 2000 OK\r\n\r\n", "http://h/api/v1/mcp: Bad Status"},
      {"HTTP/1.1 abc OK\r\n\r\n", "http://h/api/v1/mcp: Bad Status"},
      {"SMTP ready\r\n\r\n", "http://h/api/v1/mcp: Bad Status"},
      {"HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", "http://h/api/v1/mcp: Bad Header"},
      {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", "http://h/api/v1/mcp: Bad Header"},
      {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", "http://h/api/v1/mcp: Bad Header"},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(size_t{200} * 1024, 'a') + "\r\n\r\n", "http://h/api/v1/mcp: Bad Header"},
      // Within the head's bound, but one field longer than the parser holds.
      {"HTTP/1.1 200 OK\r\nX: " + std::string(size_t{70} * 1024, 'a') + "\r\n\r\n", "http://h/api/v1/mcp: Bad Header"},
      // A bad line ending is the status line's fault only on the status line.
      {"HTTP/1.1 200 OK\n\r\n", "http://h/api/v1/mcp: Bad Status"},
      {"HTTP/1.1 200 OK\rX\n\r\n", "http://h/api/v1/mcp: Bad Status"},
      {"HTTP/1.1 302 Found\r\nLocation: /x\r\xff\xff\xff\nA: b\r\n\r\n", "http://h/api/v1/mcp: Bad Header"},
      {"HTTP/1.1 200 OK\r\nA: b\r\nC: d\n\r\n", "http://h/api/v1/mcp: Bad Header"},
      // Transfer codings whose body could only be read to the end of the
      // connection: `chunked` twice, on one line or on two, or not last;
      // or beside a length.
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", kBadCodings},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", kBadCodings},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked,chunked\r\n\r\n0\r\n\r\n", kBadCodings},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\nabc", kBadCodings},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\nabc", kBadCodings},
      {"HTTP/1.1 500 Oops\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc", kBadCodings},
      {"HTTP/1.1 100 Continue\r\nTransfer-Encoding: CHUNKED, chunked\r\n\r\n" + std::string(kOk), kBadCodings},
      {"", "http://h/api/v1/mcp: Network Error: Unexpected EOF"},
      {"HTTP/1.1 200 OK\r\nContent-Le", "http://h/api/v1/mcp: Network Error: Unexpected EOF"},
  };
  for (const Case& c : cases) {
    // However the head is split into reads, the same part of it is at fault.
    for (size_t piece : {SIZE_MAX, size_t{1}, size_t{2}, size_t{7}}) {
      SCOPED_TRACE(c.reply.substr(0, 60) + " in pieces of " + std::to_string(piece));
      Connections conns({{c.reply, piece}});
      auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().full().rfind(c.prefix, 0), 0u)
          << result.error().full();
    }
  }
}

TEST(HttpClientResponse, A204IsReturnedWithoutTouchingItsBody) {
  // The stream fails on any read after the head: reading the body would show.
  Connections conns({{"HTTP/1.1 204 No Content\r\nContent-Length: 50\r\n\r\n", SIZE_MAX, 2}});
  auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().status(), 204);
}

TEST(HttpClientResponse, InterimHeadsAreSkippedUntilTheFinalOne) {
  struct Case {
    std::string reply;
    int status;
    std::string body;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone";
  const Case cases[] = {
      {"HTTP/1.1 100 Continue\r\n\r\n" + ok, 200, "done"},
      {"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" + ok, 200, "done"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
       "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone",
       404, "gone"},
      // 101 is final: the exchange ends there, whatever follows.
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + ok, 101, ""},
  };
  for (const Case& c : cases) {
    for (size_t piece : {SIZE_MAX, size_t{1}}) {
      SCOPED_TRACE(c.reply.substr(0, 40) + " in pieces of " + std::to_string(piece));
      Connections conns({{c.reply, piece}});
      auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
      ASSERT_TRUE(result.ok()) << result.error().full();
      auto& response = result.value();
      EXPECT_EQ(response.status(), c.status);
      EXPECT_EQ(response.read_body().value(), c.body);
    }
  }
}

// Interim heads that come without pause never make a read wait for bytes,
// yet the exchange ends by its deadline, as when they come slowly.
TEST(HttpClientResponse, InterimHeadsWithoutEndFailByTheDeadline) {
  for (size_t piece : {SIZE_MAX, size_t{7}}) {
    SCOPED_TRACE(piece);
    Connections conns({{"", piece, -1, ErrorKind::Failed, "HTTP/1.1 100 Continue\r\n\r\n"}});
    auto result = http_call(post("http://h/api/v1/mcp"), conns.options(std::chrono::milliseconds(200)));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full(), "http://h/api/v1/mcp: Network Error: timed out reading response");
  }
}

TEST(HttpClientResponse, AnInterimHeadBeforeARedirectLeavesTheRedirectFollowed) {
  Connections conns({{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 303 See Other\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"},
                     {"HTTP/1.1 103 Early Hints\r\n\r\n" + std::string(kOk)}});
  auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().status(), 200);
  EXPECT_EQ(result.value().url(), "http://h/next");
}

TEST(HttpClientResponse, FailingAtEveryOperationGivesAnErrorNeverAResult) {
  const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
  // One write, then one read per byte: every operation can fail.
  for (int fail_at = 0; fail_at <= static_cast<int>(reply.size()); ++fail_at) {
    for (auto kind : {ErrorKind::Failed, ErrorKind::TimedOut}) {
      SCOPED_TRACE("fail at " + std::to_string(fail_at));
      Connections conns({{reply, 1, fail_at, kind}});
      auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
      std::string failure;
      if (!result.ok()) {
        failure = result.error().full();
      } else {
        auto body = result.value().read_body();
        ASSERT_FALSE(body.ok()) << "operation " << fail_at << " failed unnoticed";
        failure = body.error().full();
      }
      if (kind == ErrorKind::Failed) {
        EXPECT_NE(failure.find("Connection reset by peer (os error 104)"), std::string::npos) << failure;
      } else if (fail_at == 0) {
        EXPECT_EQ(failure, "http://h/api/v1/mcp: Network Error: timed out writing request");
      } else {
        EXPECT_NE(failure.find("timed out reading response"), std::string::npos) << failure;
      }
    }
  }
}

// The endpoint may answer before it has read the whole request and close
// the connection; the write then fails as closed by the peer, and what the
// endpoint sent is the answer. A body longer than 16 KiB is written after
// the head rather than joined to it, so the second write can be the one
// that fails.
TEST(HttpClientRequest, AnAnswerSentBeforeTheRequestWasReadIsTheAnswer) {
  const std::string too_big = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 7\r\n\r\ntoo big";
  const std::string large(size_t{64} * 1024, 'x');
  struct Case {
    const char* name;
    std::string_view body;
    int fail_at;
    ErrorKind kind;
    std::string incoming;
    std::string outcome;
  };
  const Case cases[] = {
      {"the head's write", "{}", 0, ErrorKind::PeerClosed, too_big, "413 too big"},
      {"the body's write", large, 1, ErrorKind::PeerClosed, too_big, "413 too big"},
      {"a redirect", "{}", 0, ErrorKind::PeerClosed,
       "HTTP/1.1 303 See Other\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n", "200 ok"},
      {"no answer", large, 1, ErrorKind::PeerClosed, "",
       "http://h/api/v1/mcp: Network Error: Connection reset by peer (os error 104)"},
      {"half a head", "{}", 0, ErrorKind::PeerClosed, "HTTP/1.1 413 Pay",
       "http://h/api/v1/mcp: Network Error: Connection reset by peer (os error 104)"},
      {"another failure", "{}", 0, ErrorKind::Failed, too_big,
       "http://h/api/v1/mcp: Network Error: Connection reset by peer (os error 104)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connections conns({{c.incoming, SIZE_MAX, c.fail_at, c.kind}, {kOk}});
    auto result = http_call(post("http://h/api/v1/mcp", c.body), conns.options());
    std::string outcome;
    if (result.ok()) {
      auto body = result.value().read_body();
      ASSERT_TRUE(body.ok()) << body.error().full();
      outcome = std::to_string(result.value().status()) + " " + std::string(body.value().view());
    } else {
      outcome = result.error().full();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST(HttpClientRequest, ALargeBodyIsWrittenAfterTheHeadAsItIs) {
  const std::string large(size_t{64} * 1024, 'x');
  Connections conns({{kOk}});
  ASSERT_TRUE(http_call(post("http://h/api/v1/mcp", large), conns.options()).ok());
  EXPECT_EQ(*conns.sent[0], "POST /api/v1/mcp HTTP/1.1\r\n"
                            "Host: h\r\n"
                            "User-Agent: " + std::string(HTTP_USER_AGENT) + "\r\n"
                            "Accept: */*\r\n"
                            "Authorization: Bearer s3cret\r\n"
                            "Content-Type: application/json\r\n"
                            "Content-Length: 65536\r\n"
                            "\r\n" + large);
}

// An announced length that memory could hold is still trusted for no more
// than a small reservation: on Windows a reservation is committed memory,
// so a server announcing 256 MiB would otherwise take that much before it
// sent a byte of it.
TEST(HttpClientResponse, AnAnnouncedLengthReservesNoMoreThanAMebibyte) {
  constexpr size_t kMiB = size_t{1024} * 1024;
  const size_t before = testing::held_memory_bytes();
  size_t held = 0;  // while the body is read, at the end of what came
  Script script{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(256 * kMiB) + "\r\n\r\n{\"a\""};
  script.on_drained = [&held] { held = std::max(held, testing::held_memory_bytes()); };
  Connections conns({script});
  auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
  ASSERT_TRUE(result.ok());
  auto body = result.value().read_body();
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().full(), "response body closed before all bytes were read");
  ASSERT_GT(held, 0u);
  EXPECT_LT(held, before + 32 * kMiB) << "held " << (held - before) / kMiB << " MiB more while the body was read";
}

// The GET carries no body and none of the headers that described it.
TEST(HttpClientRedirect, SeeOtherTurnsThePostIntoABareGet) {
  for (int status : {301, 302, 303}) {
    SCOPED_TRACE(status);
    Connections conns({{"HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: /next?q=1\r\nContent-Length: 0\r\n\r\n"},
                       {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"}});
    HttpRequest request = post("http://h:81/api/v1/mcp");
    request.set_header("content-language", "en");
    request.set_header("X-Kept", "1");
    auto result = http_call(request, conns.options());
    ASSERT_TRUE(result.ok());
    auto& response = result.value();
    EXPECT_EQ(response.url(), "http://h:81/next?q=1");
    EXPECT_EQ(response.read_body().value(), "done");
    EXPECT_EQ(*conns.sent[1], "GET /next?q=1 HTTP/1.1\r\n"
                              "Host: h:81\r\n"
                              "User-Agent: " + std::string(HTTP_USER_AGENT) + "\r\n"
                              "Accept: */*\r\n"
                              "X-Kept: 1\r\n"
                              "\r\n");
  }
}

TEST(HttpClientRedirect, NoAuthorizationOfAnyOriginReachesARedirectedRequest) {
  struct Case {
    HttpRequest request;
    std::string location;
  };
  const Case cases[] = {
      // The URL's own credentials, carried over by a relative location.
      {{"GET", "http://user:pw@h/api/v1/status", {}, std::nullopt}, "/next"},
      // The caller's bearer token.
      {post("http://h/api/v1/mcp"), "/next"},
      // Both at once.
      {post("http://user:pw@h/api/v1/mcp"), "/next"},
      // Credentials written into the location itself.
      {{"GET", "http://h/api/v1/status", {}, std::nullopt}, "http://other:pw2@g/next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.url + " -> " + c.location);
    Connections conns({{"HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\nContent-Length: 0\r\n\r\n"},
                       {kOk}});
    auto result = http_call(c.request, conns.options());
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(conns.sent.size(), 2u);
    EXPECT_EQ(conns.sent[1]->find("Authorization"), std::string::npos) << *conns.sent[1];
  }
}

TEST(HttpClientRedirect, TemporaryAndPermanentRedirectsAreFinalForPostOnly) {
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nLocation: http://other/x\r\nContent-Length: 0\r\n\r\n";
    Connections posted({{reply}});
    auto result = http_call(post("http://h/api/v1/mcp"), posted.options());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().status(), status);
    EXPECT_EQ(posted.urls.size(), 1u);

    Connections got({{reply}, {kOk}});
    result = http_call({"GET", "http://h/api/v1/status", {}, std::nullopt}, got.options());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().status(), 200);
    EXPECT_EQ(got.urls.back(), "http://other/x");
  }
}

TEST(HttpClientRedirect, OtherRedirectStatusesAndMissingLocationsAreFinal) {
  const std::string replies[] = {
      "HTTP/1.1 300 Multiple\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 304 Not Modified\r\nLocation: /x\r\n\r\n",
      "HTTP/1.1 399 Odd\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    Connections conns({{reply}});
    auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(conns.urls.size(), 1u);
  }
}

TEST(HttpClientRedirect, TheFifthRedirectIsRefused) {
  const std::string hop = "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n";
  Connections four({{hop}, {hop}, {hop}, {hop}, {kOk}});
  auto result = http_call(post("http://h/api/v1/mcp"), four.options());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().status(), 200);

  // The fifth 3xx fails even without a Location.
  Connections five({{hop}, {hop}, {hop}, {hop}, {"HTTP/1.1 398 X\r\nContent-Length: 0\r\n\r\n"}});
  result = http_call(post("http://user:pw@h/api/v1/mcp"), five.options());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full(),
            "http://user@h/api/v1/mcp: Too Many Redirects: reached max redirects (5)");
}

// A Location that cannot be followed ends the call at the first server,
// without the Location's password.
TEST(HttpClientRedirect, ALocationThatCannotBeFollowedIsRefused) {
  struct Case {
    std::string location;
    std::string text;
  } cases[] = {
      {"ftp://elsewhere/x", "http://h/api/v1/mcp: Unknown Scheme: unknown scheme 'ftp'"},
      {"http://[oops/", "http://h/api/v1/mcp: Bad URL: Bad redirection: http://[oops/"},
      {"http:\\\\u:pw@[oops/", "http://h/api/v1/mcp: Bad URL: Bad redirection: http:\\\\u@[oops/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    Connections conns({{"HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\nContent-Length: 0\r\n\r\n"}});
    auto result = http_call(post("http://h/api/v1/mcp"), conns.options());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full(), c.text);
    EXPECT_EQ(conns.urls.size(), 1u);
  }
}

TEST(HttpClientStatus, DescribesAFailedStatusWithItsRedirectHistory) {
  Connections direct({{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}});
  auto result = http_call({"GET", "http://u:pw@h/api/v1/status", {}, std::nullopt}, direct.options());
  EXPECT_EQ(result.value().status_error_text(), "http://u@h/api/v1/status: status code 404");

  Connections redirected({{"HTTP/1.1 302 Found\r\nLocation: http://u:pw@g/s\r\nContent-Length: 0\r\n\r\n"},
                          {"HTTP/1.1 401 No\r\nContent-Length: 0\r\n\r\n"}});
  result = http_call({"GET", "http://h/api/v1/status", {}, std::nullopt}, redirected.options());
  EXPECT_EQ(result.value().status_error_text(),
            "http://u@g/s (redirected from http://h/api/v1/status): status code 401");
}

}  // namespace
}  // namespace zandrel
