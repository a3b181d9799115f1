#include "platform/tls_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "base/tls.h"
#include "base/web_roots.h"
#include "os_trusted_root.h"
#include "platform/socket.h"

// These tests run inside tests/tls_servers.mjs, which makes a test authority and
// its certificates, starts the servers named below on 127.0.0.1 and hands
// their ports and the authority in through the environment.

namespace zandrel {
namespace {

using namespace std::chrono_literals;

struct Servers {
  std::string authority_der;
  std::map<std::string, uint16_t> ports;
};

// Two digits make one byte: "3082" becomes 0x30, 0x82. An odd last digit is dropped, and a pair
// such as "zz" makes std::stoi throw.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Read once, at the first call. When either variable is unset the result stays empty, which SetUp
// reports.
const Servers& servers() {
  static const Servers loaded = [] {
    Servers s;
    const char* authority = std::getenv("ZANDREL_TEST_TLS_CA");
    const char* ports = std::getenv("ZANDREL_TEST_TLS_PORTS");
    if (!authority || !ports) return s;
    s.authority_der = from_hex(authority);
    std::string list = ports;
    size_t start = 0;
    // For "good=4433,old=4434" the first comma is at 9, so the entry is "good=4433", its '=' is at
    // 4 and the next start is 10. The last entry has no comma, so end becomes the size, 18, and
    // start 19 ends the loop.
    while (start < list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      std::string entry = list.substr(start, end - start);
      size_t eq = entry.find('=');
      s.ports[entry.substr(0, eq)] = static_cast<uint16_t>(std::stoi(entry.substr(eq + 1)));
      start = end + 1;
    }
    return s;
  }();
  return loaded;
}

// Fixes the limit as a point in time, so steps that are handed the same result share one limit.
Deadline in(std::chrono::milliseconds time) { return Clock::now() + time; }

// The built-in web roots and the test authority, trusted together.
const TrustContext& with_test_authority() {
  // The authority goes in as a pointer and a size into the static that servers() owns. That static
  // is complete before this one, so it is destroyed after it and the bytes outlive the trust
  // context.
  static const TrustContext trust([] {
    std::vector<platform::DerCertificate> roots;
    for (const WebRoot& root : web_roots()) roots.push_back(root.der);
    const std::string& der = servers().authority_der;
    roots.push_back({reinterpret_cast<const unsigned char*>(der.data()), der.size()});
    return roots;
  }());
  return trust;
}

// Connects to the named server and runs the handshake for `host`.
Result<std::unique_ptr<ByteStream>> connect_to(const std::string& server, const std::string& host,
                                               Deadline deadline,
                                               const TrustContext& trust = with_test_authority()) {
  auto addresses = platform::resolve("127.0.0.1", servers().ports.at(server), deadline);
  // The added context keeps a failed TCP connection from passing for the TLS failure a test
  // expects, since the tests compare the outermost text.
  if (!addresses) return std::move(addresses).error().context("test cannot connect");
  auto tcp = platform::connect_any(*addresses, deadline);
  if (!tcp) return std::move(tcp).error().context("test cannot connect");
  // The TCP stream's ownership moves into the handshake.
  return platform::start_tls(std::move(tcp).value(), host, trust, deadline);
}

// Sends `request` and reads until the server ends the stream, `chunk`
// bytes at most per read.
std::string exchange(ByteStream& stream, const std::string& request, size_t chunk) {
  // One limit for the whole exchange, however many reads it takes.
  const Deadline deadline = in(20s);
  Status written = stream.write_all(request, deadline);
  EXPECT_TRUE(written.ok()) << written.error().full();
  std::string reply;
  std::string buffer(chunk, '\0');
  for (;;) {
    auto got = stream.read_some(buffer.data(), buffer.size(), deadline);
    if (!got) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
      // what has arrived so far is returned.
      ADD_FAILURE() << "read failed: " << got.error().full();
      return reply;
    }
    size_t n = got.value();
    // A read of 0 bytes is the server's end of the stream, which completes the reply.
    if (n == 0) return reply;
    EXPECT_LE(n, chunk);
    reply.append(buffer.data(), n);
  }
}

// The 4 skips the blank line's own characters. A reply whose headers never end gives an empty
// body, which then fails the comparison with the upload.
std::string body_of(const std::string& reply) {
  size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// A full TLS record holds 16384 bytes, and 16384 % 26 is 4, so each full record starts four
// letters further on than the one before. Records lost or swapped therefore change the text, which
// a single repeated letter would hide.
std::string alphabet(size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char>('a' + i % 26));
  return out;
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (servers().ports.empty()) {
      // A fatal failure in SetUp keeps the test's body from running, so the port lookups further
      // down do not throw.
      GTEST_FAIL() << "run through tests/tls_servers.mjs (ctest does), which starts the servers";
    }
  }
};

TEST_F(TlsTest, CarriesHttpBothWaysOverAVerifiedConnection) {
  // A body far larger than one TLS record each way, read in pieces from one
  // byte to more than a record, so records split across reads and reads
  // across records.
  const std::string upload = alphabet(300'000);
  // The two hosts also take the two ways of matching a certificate, by DNS name and by IP address.
  struct Case {
    std::string host;
    size_t chunk;
  } cases[] = {{"localhost", 1}, {"localhost", 7}, {"127.0.0.1", size_t{64} * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE("host " + c.host + ", reads of " + std::to_string(c.chunk));
    auto connected = connect_to("good", c.host, in(20s));
    ASSERT_TRUE(connected.ok()) << connected.error().full();
    auto& stream = *connected.value();

    // "Connection: close" makes the server end the stream after its reply, which exchange waits
    // for. The upload of 300,000 bytes needs at least 19 records.
    std::string reply = exchange(stream,
                                 "POST /echo HTTP/1.1\r\nHost: " + c.host +
                                     "\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(upload.size()) + "\r\n\r\n" + upload,
                                 c.chunk);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply.substr(0, 100);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two bodies of 300,000
    // bytes.
    EXPECT_TRUE(body_of(reply) == upload) << "echoed body of " << body_of(reply).size()
                                          << " bytes differs";
  }
}

TEST_F(TlsTest, RefusesCertificatesThatFailACheck) {
  // The flag picks the trusted roots. "good" for localhost, refused here without the test
  // authority, is accepted with it in the test above, so the roots alone make that difference.
  struct Case {
    std::string server;
    std::string host;
    bool trust_test_authority;
    std::string detail;  // which check failed, in words
  } cases[] = {
      {"good", "localhost", false, "untrusted certificate"},
      // The chain is judged before the dates: an unknown authority's expired
      // certificate is untrusted first.
      {"expired", "localhost", false, "untrusted certificate"},
      {"expired", "localhost", true, "expired certificate"},
      {"other", "localhost", true, "certificate is not valid for 'localhost'"},
      {"other", "127.0.0.1", true, "certificate is not valid for '127.0.0.1'"},
      // An IP host matches the certificate's IP addresses exactly.
      {"good", "127.0.0.2", true, "certificate is not valid for '127.0.0.2'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server + " server as " + c.host +
                 (c.trust_test_authority ? ", test authority trusted" : ""));
    auto connected = connect_to(c.server, c.host, in(20s),
                                c.trust_test_authority ? with_test_authority() : web_trust());
    ASSERT_FALSE(connected.ok()) << "the handshake succeeded";
    const BridgeError& failure = connected.error();
    SCOPED_TRACE("failure: " + failure.full());
    // A refused certificate must not look like a time-out, which a caller could take for a slow
    // server.
    EXPECT_FALSE(failure.timed_out());
    EXPECT_EQ(failure.outermost(), c.detail);
    // Which check failed, then why.
    ASSERT_EQ(failure.chain().size(), 2u);
    EXPECT_FALSE(failure.chain()[1].empty());
  }
}

TEST_F(TlsTest, IgnoresAuthoritiesThatOnlyTheSystemTrusts) {
  if (std::string why = testing::OsTrustedRoot::unavailable_because(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  testing::OsTrustedRoot os_root(servers().authority_der);
  ASSERT_EQ(os_root.error(), "");
  // The control: without it, the refusal below could merely mean that the system's store never
  // took the authority.
  ASSERT_TRUE(os_root.system_trusts_it()) << "the system's own store did not take the authority";

  // web_trust() is needed here, because with_test_authority() would accept the server by itself
  // and prove nothing about the system's store. os_root must stay alive until the handshake is
  // over.
  auto connected = connect_to("good", "localhost", in(20s), web_trust());
  ASSERT_FALSE(connected.ok()) << "the handshake trusted the system's store";
  EXPECT_EQ(connected.error().outermost(), "untrusted certificate") << connected.error().full();
}

TEST_F(TlsTest, HandshakeFailuresSayWhatHappened) {
  struct Case {
    std::string server;
    std::chrono::milliseconds limit;
    bool timed_out;
    std::string detail;
  } cases[] = {
      {"plain", 20s, false, "TLS handshake failed"},
      // TLS 1.2 is the oldest version spoken.
      {"old", 20s, false, "TLS handshake failed"},
      // Connecting must fit in the limit for the handshake's own time-out
      // to be the one seen: seconds, on however busy a machine.
      {"silent", 3s, true, "timed out during TLS handshake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server + " server");
    // The TCP connection and the handshake draw on the same limit.
    const Deadline deadline = in(c.limit);
    auto connected = connect_to(c.server, "localhost", deadline);
    ASSERT_FALSE(connected.ok()) << "the handshake succeeded";
    const BridgeError& failure = connected.error();
    SCOPED_TRACE("failure: " + failure.full());
    EXPECT_EQ(failure.timed_out(), c.timed_out);
    EXPECT_EQ(failure.outermost(), c.detail);
    // A failed handshake carries a second link that says why. For the time-out, just the outermost
    // text is checked.
    if (!c.timed_out) {
      ASSERT_EQ(failure.chain().size(), 2u);
      EXPECT_FALSE(failure.chain()[1].empty());
    }
  }
}

TEST_F(TlsTest, HttpClientSpeaksHttpsWithTheSameRules) {
  const std::string base = "https://localhost:" + std::to_string(servers().ports.at("good"));
  HttpRequest request{"POST", base + "/echo", {}, "{\"jsonrpc\":\"2.0\"}"};
  HttpOptions options;
  options.timeout = 20s;
  // The connector carries the trust into http_call, so the request itself says nothing about
  // certificates.
  options.connector = tcp_tls_connector(with_test_authority());
  auto result = http_call(request, options);
  ASSERT_TRUE(result.ok()) << result.error().full();
  auto& response = result.value();
  EXPECT_EQ(response.status(), 200);
  auto body = response.read_body();
  ASSERT_TRUE(body.ok()) << body.error().full();
  EXPECT_EQ(*body, "{\"jsonrpc\":\"2.0\"}");

  // Without the test authority the same exchange fails with a transport
  // text that starts with the URL and says why.
  options.connector = nullptr;  // the default: the built-in web roots alone
  // The same request and options, with just the connector changed, so the trusted roots explain
  // the different outcome.
  auto refused = http_call(request, options);
  ASSERT_FALSE(refused.ok());
  const std::string text = refused.error().full();
  // rfind from position 0 can match only at the start, so this checks a prefix without searching
  // the rest of the text.
  EXPECT_EQ(text.rfind(base + "/echo: Connection Failed: ", 0), 0u) << text;
  EXPECT_NE(text.find("untrusted certificate"), std::string::npos) << text;
}

TEST_F(TlsTest, RedirectsCrossBetweenHttpAndHttpsWithoutTheToken) {
  const std::string https_base = "https://localhost:" + std::to_string(servers().ports.at("good"));
  const std::string http_base = "http://127.0.0.1:" + std::to_string(servers().ports.at("plain"));
  struct Case {
    std::string from;
    std::string to;
  } cases[] = {{https_base, http_base}, {http_base, https_base}};
  // Both directions are tried, from HTTPS down to HTTP and back up, and the host changes each time
  // between localhost and 127.0.0.1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " to " + c.to);
    HttpRequest request{"POST", c.from + "/redirect?to=" + c.to + "/headers", {}, "{}"};
    request.set_header("Authorization", "Bearer secret-token");
    request.set_header("Content-Type", "application/json");
    HttpOptions options;
    options.timeout = 20s;
    options.connector = tcp_tls_connector(with_test_authority());
    auto result = http_call(request, options);
    ASSERT_TRUE(result.ok()) << result.error().full();
    auto& response = result.value();
    EXPECT_EQ(response.status(), 200);
    // The response's URL is the redirect's target, which shows that the redirect was followed.
    EXPECT_EQ(response.url(), c.to + "/headers");
    auto body = response.read_body();
    ASSERT_TRUE(body.ok()) << body.error().full();
    const std::string_view headers = body->view();
    // "host: " proves that the body really lists the request's headers; without it, the two
    // searches below would also pass on an empty or unrelated body.
    EXPECT_NE(headers.find("host: "), std::string::npos) << headers;
    EXPECT_EQ(headers.find("authorization"), std::string::npos) << headers;
    // The value is searched for as well as the name, in case the token travels under another
    // header.
    EXPECT_EQ(headers.find("secret-token"), std::string::npos) << headers;
  }
}

}  // namespace
}  // namespace zandrel
