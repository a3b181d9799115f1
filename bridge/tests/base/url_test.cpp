#include "base/url.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <vector>

#include "url_test_data.h"

namespace zandrel {
namespace {

// Parses from a buffer of exactly the input's size, so that the sanitizers
// catch any read past its end.
Result<Url> parse_exact(std::string_view input, const Url* base = nullptr) {
  std::vector<char> buffer(input.begin(), input.end());
  return parse_url(std::string_view(buffer.data(), buffer.size()), base);
}

std::string port_text(const Url& url) {
  return url.port ? std::to_string(*url.port) : std::string();
}

// --- Normalised form ----------------------------------------------------------

TEST(UrlParse, NormalisedFormOfAcceptedInputs) {
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      // Case, default ports, dot segments (also percent-encoded ones).
      {"HTTP://LocalHost:80/api/v1/../v1/./mcp", "http://localhost/api/v1/mcp"},
      {"https://Example.COM:443", "https://example.com/"},
      {"http://h:9721/a/%2e/b/%2E%2e/c/.%2e", "http://h:9721/a/"},
      {"http://h:0080/", "http://h/"},
      {"http://h:65535/", "http://h:65535/"},
      {"http://h:/x", "http://h/x"},
      // Backslashes, tabs and newlines, trimmed controls and spaces.
      {"http:\\\\h\\a\\b", "http://h/a/b"},
      {"\x01 \thttp://h/a\nb\r/c\t \x1f", "http://h/ab/c"},
      {"http:h/x", "http://h/x"},
      {"http:////h/x", "http://h/x"},
      {"http:///h/x", "http://h/x"},
      // IPv4 in all its forms.
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://127.0.0.1./", "http://127.0.0.1/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://1.2.65535/", "http://1.2.255.255/"},
      {"http://%31%32%37.1/", "http://127.0.0.1/"},
      // IPv6: compressed, first longest zero run, embedded IPv4.
      {"http://[0:0:0:0:0:0:0:1]:9721/", "http://[::1]:9721/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[1:0:0:2:3:0:0:4]/", "http://[1::2:3:0:0:4]/"},
      {"http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[ABCD::]/", "http://[abcd::]/"},
      // User information and the percent-encode sets.
      {"http://us er:p@ss@h/", "http://us%20er:p%40ss@h/"},
      {"http://:@h/", "http://h/"},
      {"http://u:@h/", "http://u@h/"},
      {"http://h/a b\"<>`{}^|", "http://h/a%20b%22%3C%3E%60%7B%7D^|"},
      {"http://h/?a b'\"<>`", "http://h/?a%20b%27%22%3C%3E`"},
      {"http://h/#a b\"<>`'", "http://h/#a%20b%22%3C%3E%60'"},
      {"http://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://h/%C3%A9?%C3%A9#%C3%A9"},
      // Bytes that are no UTF-8 are kept, encoded; 0xFF is no end of input.
      {"http://h/\xFF\xFE?\xFF#\xFF", "http://h/%FF%FE?%FF#%FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = parse_exact(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(c.href, url->href());
  }
}

TEST(UrlParse, RefusesInvalidInputs) {
  const char* const cases[] = {
      "",
      "   ",
      "http:",
      "http://",
      "http://u:p@/x",
      "http://@/x",
      "/api/v1/mcp",   // relative, and no base
      "api/v1/mcp",
      "http://h:65536/",
      "http://h:99999999999999999999/",
      "http://h:8a/",
      "http://h:-1/",
      "http://:80/",
      "http://4294967296/",
      "http://1.2.3.256/",
      "http://256.1.1.1/",
      "http://1.2.65536/",
      "http://1.2.3.4.5/",
      "http://1..2/",
      "http://0x100000000/",
      "http://09.1/",           // 9 is no octal digit
      "http://example.0x/",     // ends in a number, so must be an address
      "http://example.123/",
      "http://[::1/",
      "http://[::1]x/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[1::2::3]/",
      "http://[::1.2.3]/",
      "http://[::01.2.3.4]/",
      "http://[::256.0.0.1]/",
      "http://[g::]/",
      "http://h<x/",
      "http://h%00x/",
      "http://h%25x/",
      "http://a^b/",
      "http://h x/",
      "http://xn--z/",          // punycode cut short
      "http://xn--ab_c/",       // no punycode digit
      "http://xn--abc-/",       // decodes to plain ASCII
      "http://xn--a/",          // decodes to a control character
      "http://xn--zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz/",  // past the last code point
      "http://\xC3\xA9xample/", // non-ASCII host
      "http://%C3%A9xample/",
      "http://h\xFF/",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    Result<Url> url = parse_exact(input);
    EXPECT_FALSE(url) << "parsed as " << url->href();
  }
}

TEST(UrlParse, RefusesOtherSchemesAndNamesThem) {
  struct Case {
    const char* input;
    std::optional<std::string> scheme;
    bool parsed;
  };
  const Case cases[] = {
      {"http://h/", "http", true},
      {" HTTPS://h/", "https", true},
      {"ftp://h/", "ftp", false},
      {"ws://h/", "ws", false},
      {"wss://h/", "wss", false},
      {"file:///etc/passwd", "file", false},
      {"FILE://h/x", "file", false},
      {"javascript:alert(1)", "javascript", false},
      {"mailto:a@b", "mailto", false},
      {"localhost:9721/api/v1/mcp", "localhost", false},
      {"h\tt\ntp://x/", "http", true},
      {"/api/v1/mcp", std::nullopt, false},
      {"1http://h/", std::nullopt, false},
      {"http//h/", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.scheme, url_scheme_of(c.input));
    EXPECT_EQ(c.parsed, parse_exact(c.input).ok());
  }
}

TEST(UrlParse, PartsForConnectingAndRequesting) {
  struct Case {
    const char* input;
    HostKind kind;
    const char* connect_host;
    uint16_t port;
    const char* target;
  };
  const Case cases[] = {
      {"http://localhost:9721/api/v1/mcp", HostKind::Domain, "localhost", 9721, "/api/v1/mcp"},
      {"https://h/a?b=c#frag", HostKind::Domain, "h", 443, "/a?b=c"},
      {"http://127.1/?", HostKind::Ipv4, "127.0.0.1", 80, "/?"},
      {"http://[::1]:8080#x", HostKind::Ipv6, "::1", 8080, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = parse_exact(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(c.kind, url->host_kind);
    EXPECT_EQ(c.connect_host, url->host_for_connect());
    EXPECT_EQ(c.port, url->port_or_default());
    EXPECT_EQ(c.target, url->request_target());
    EXPECT_TRUE(url->is_special());
  }
}

TEST(UrlParse, SaysWhyATextIsNoUrl) {
  const Result<Url> base = parse_url("http://h:9721/api/v1/mcp");
  ASSERT_TRUE(base);
  struct Case {
    const char* input;
    bool with_base;
    ErrorKind kind;
    const char* scheme;
  } cases[] = {
      {"ftp://example.org/", false, ErrorKind::UnknownScheme, "ftp"},
      {"MailTo:someone@example.org", false, ErrorKind::UnknownScheme, "mailto"},
      // A host and port without a scheme read as a scheme of their own.
      {"localhost:9721/api/v1/mcp", false, ErrorKind::UnknownScheme, "localhost"},
      {"ftp://example.org/", true, ErrorKind::UnknownScheme, "ftp"},
      {"/api/v1/mcp", false, ErrorKind::RelativeUrlWithoutBase, ""},
      {"", false, ErrorKind::RelativeUrlWithoutBase, ""},
      // Relative, but no URL against any base either.
      {"//[::1/api", false, ErrorKind::Failed, ""},
      {"http://", false, ErrorKind::Failed, ""},
      {"http://h:99999/", true, ErrorKind::Failed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("input: '") + c.input + "'" + (c.with_base ? " with a base" : ""));
    Result<Url> url = parse_url(c.input, c.with_base ? &*base : nullptr);
    ASSERT_FALSE(url) << url->href();
    EXPECT_EQ(url.error().kind(), c.kind);
    if (c.kind == ErrorKind::UnknownScheme) {
      EXPECT_EQ(url.error().outermost(), "unknown scheme '" + std::string(c.scheme) + "'");
    }
  }
}

TEST(UrlParse, ResolvesAgainstBase) {
  Result<Url> base = parse_url("http://u:p@h:9721/api/v1/mcp?q#f");
  ASSERT_TRUE(base);
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"", "http://u:p@h:9721/api/v1/mcp?q"},
      {"status", "http://u:p@h:9721/api/v1/status"},
      {"../x", "http://u:p@h:9721/api/x"},
      {"../../../../x", "http://u:p@h:9721/x"},
      {"/x?y", "http://u:p@h:9721/x?y"},
      {"\\x", "http://u:p@h:9721/x"},
      {"?z", "http://u:p@h:9721/api/v1/mcp?z"},
      {"#g", "http://u:p@h:9721/api/v1/mcp?q#g"},
      {"//other/x", "http://other/x"},
      {"\\\\other\\x", "http://other/x"},
      {"http:x", "http://u:p@h:9721/api/v1/x"},
      {"http://other", "http://other/"},
      {"https:x", "https://x/"},
      {"HTTPS://other:443/x", "https://other/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = parse_exact(c.input, &*base);
    ASSERT_TRUE(url);
    EXPECT_EQ(c.href, url->href());
  }
  EXPECT_FALSE(parse_exact("//", &*base));
  EXPECT_FALSE(parse_exact("file:x", &*base));
  EXPECT_FALSE(parse_exact("ftp://other/", &*base));
}

TEST(UrlHref, WithoutPasswordLeavesOutPasswordAndItsColon) {
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"http://user:secret@h:9721/api/v1/mcp", "http://user@h:9721/api/v1/mcp"},
      {"http://:secret@h/", "http://h/"},
      {"http://user@h/", "http://user@h/"},
      {"http://user:@h/", "http://user@h/"},
      {"http://a:b:c@h/p?q:r@s#t", "http://a@h/p?q:r@s#t"},
      {"http://h/", "http://h/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = parse_exact(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(c.href, url->href_without_password());
  }
}

// --- Password removal from message texts --------------------------------------

TEST(StripUrlPassword, RemovesOnlyThePasswordAndItsColon) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"http://h:9721/api/v1/mcp", "http://h:9721/api/v1/mcp"},
      {"http://user@h/api/v1/mcp", "http://user@h/api/v1/mcp"},
      {"http://user:secret@h:9721/api/v1/mcp", "http://user@h:9721/api/v1/mcp"},
      {"http://user:@h/", "http://user@h/"},
      {"http://:secret@h/", "http://@h/"},
      {"http://h/a@b:c?d:e@f#g:h@i", "http://h/a@b:c?d:e@f#g:h@i"},
      {"http://h?x:y@z", "http://h?x:y@z"},
      {"http://user:se@cr:et@h/", "http://user@h/"},
      {"http://user:secret@h", "http://user@h"},
      {"HTTP://USER:secret@h\\x", "HTTP://USER@h\\x"},
      {"not a url: user:secret@h", "not a url: user:secret@h"},
      {"user:secret@h/api/v1/mcp", "user:secret@h/api/v1/mcp"},
      {"/api/v1/mcp", "/api/v1/mcp"},
      {"", ""},
      {" ht tp://u:p@h/ and more", " ht tp://u@h/ and more"},
      // Every spelling of the same URL that the parser takes.
      {"http:\\\\user:secret@h/api/v1/mcp", "http:\\\\user@h/api/v1/mcp"},
      {"http:/user:secret@h/api/v1/mcp", "http:/user@h/api/v1/mcp"},
      {"http:user:secret@h/api/v1/mcp", "http:user@h/api/v1/mcp"},
      {"https:\\/\\user:secret@h", "https:\\/\\user@h"},
      {"http:////user:secret@h/", "http:////user@h/"},
      {"HtTpS:user:secret@h", "HtTpS:user@h"},
      {" \x01http://user:secret@h/api/v1/mcp \x1f", " \x01http://user@h/api/v1/mcp \x1f"},
      {"ht\ttp:/\n/us\rer:se\tcret@h/", "ht\ttp:/\n/us\rer@h/"},
      {"http://user:secret@h\\x:y@z/", "http://user@h\\x:y@z/"},
      {"http://h\\x:y@z/", "http://h\\x:y@z/"},
      {"http:user@h:9721/", "http:user@h:9721/"},
      {"http:?x:y@z", "http:?x:y@z"},
      {"ftp:\\\\user:secret@h/", "ftp:\\\\user@h/"},
      // Values that fail the suffix check but still carry a password.
      {"HTTP:\\\\user:secret@h/api/v1/mcp/", "HTTP:\\\\user@h/api/v1/mcp/"},
      {"http:user:secret@h/api/v1/MCP", "http:user@h/api/v1/MCP"},
      {"//user:secret@h/api/v1/mcp", "//user@h/api/v1/mcp"},
      {"\\\\user:secret@h/api/v1/mcp", "\\\\user@h/api/v1/mcp"},
      {"user:secret@h/api/v1/mcp", "user:secret@h/api/v1/mcp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> buffer(c.text, c.text + std::string_view(c.text).size());
    const std::string shown = strip_url_password(std::string_view(buffer.data(), buffer.size()));
    EXPECT_EQ(c.shown, shown);
    // Where the parser takes the text, it finds no password left in what is shown.
    if (auto url = parse_url(c.text)) {
      auto again = parse_url(shown);
      ASSERT_TRUE(again);
      EXPECT_EQ("", again->password);
      EXPECT_EQ(url->username, again->username);
      EXPECT_EQ(url->href_without_password(), again->href());
    }
  }
}

TEST(StripUrlPassword, LeavesNoPasswordInAnyWebPlatformTableEntry) {
  std::string error;
  auto cases = testing::load_url_test_data(URL_TEST_DATA, &error);
  ASSERT_TRUE(cases) << error << " (the table comes with librust-url-dev)";
  const auto base = parse_url("http://user:base-pw@example.org/");
  for (const testing::UrlTestCase& c : *cases) {
    Result<Url> url = parse_url(c.input);
    if (!url) url = parse_url(c.input, &*base);
    if (!url || url->password.empty() || url->password == base->password) continue;
    SCOPED_TRACE("input: " + c.input);
    const std::string shown = strip_url_password(c.input);
    Result<Url> again = parse_url(shown);
    if (!again) again = parse_url(shown, &*base);
    ASSERT_TRUE(again) << shown;
    EXPECT_EQ("", again->password) << shown;
  }
}

// --- The web-platform URL test table ------------------------------------------

// Entries of the table's http and https part where we knowingly differ.
// Hosts that are not ASCII would need the international domain name mapping
// tables (width folding, ideographic full stops, characters mapped to
// nothing, case folding beyond ASCII, normalisation), which we do not carry:
// we refuse them rather than guess a host. For "xn--" labels we check that
// they are well-formed punycode of non-ASCII text but cannot check the
// decoded characters against those tables, so the circled numbers below pass.
struct KnownDeviation {
  const char* input;
  bool we_parse;  // what we do instead of what the table expects
};
const KnownDeviation kKnownDeviations[] = {
    {"http://GOO\xE2\x80\x8B\xE2\x81\xA0\xEF\xBB\xBFgoo.com", false},  // ignorable characters
    {"http://www.foo\xE3\x80\x82" "bar.com", false},                   // ideographic full stop
    {"http://\xEF\xBC\xA7\xEF\xBD\x8F.com", false},                    // fullwidth letters
    {"http://\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", false},  // CJK name
    {"https://fa\xC3\x9F.ExAmPlE/", false},                            // sharp s
    {"http://\xEF\xBC\x90\xEF\xBC\xB8\xEF\xBD\x83\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90"
     "\xEF\xBC\x92\xEF\xBC\x95\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x91",
     false},                                                           // fullwidth address
    {"https://%e2%98%83", false},                                      // encoded snowman
    {"http://a.b.c.xn--pokxncvks", true},
    {"http://10.0.0.xn--pokxncvks", true},
    {"http://a.b.c.XN--pokxncvks", true},
    {"http://a.b.c.Xn--pokxncvks", true},
    {"http://10.0.0.XN--pokxncvks", true},
    {"http://10.0.0.xN--pokxncvks", true},
};

std::optional<std::string> governing_scheme(const testing::UrlTestCase& c) {
  if (auto scheme = url_scheme_of(c.input)) return scheme;
  if (c.base) return url_scheme_of(*c.base);
  return std::nullopt;
}

// Compares every component the table gives; returns whether all matched.
bool matches_expected(const Url& url, const std::map<std::string, std::string>& e) {
  std::string search = url.query && !url.query->empty() ? "?" + *url.query : "";
  std::string hash = url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
  std::string host = url.host;
  if (url.port) host.append(":").append(port_text(url));
  const std::pair<const char*, std::string> actual[] = {
      {"href", url.href()},
      {"protocol", url.scheme + ":"},
      {"username", url.username},
      {"password", url.password},
      {"host", host},
      {"hostname", url.host},
      {"port", port_text(url)},
      {"pathname", url.path},
      {"search", search},
      {"hash", hash},
  };
  bool all = true;
  for (const auto& [field, value] : actual) {
    EXPECT_EQ(e.at(field), value) << field;
    all = all && e.at(field) == value;
  }
  return all;
}

TEST(UrlWebPlatformTable, HttpAndHttpsEntriesParseAsExpected) {
  std::string error;
  auto cases = testing::load_url_test_data(URL_TEST_DATA, &error);
  ASSERT_TRUE(cases) << error << " (the table comes with librust-url-dev)";

  std::map<std::string, bool> deviations;
  for (const KnownDeviation& d : kKnownDeviations) deviations[d.input] = d.we_parse;

  int in_scope = 0, passed = 0, deviating = 0;
  for (const testing::UrlTestCase& c : *cases) {
    auto scheme = governing_scheme(c);
    if (!scheme || (*scheme != "http" && *scheme != "https")) continue;
    ++in_scope;
    SCOPED_TRACE("input: " + c.input + "  base: " + c.base.value_or("(none)"));

    std::optional<Url> base;
    if (c.base) {
      if (auto parsed = parse_url(*c.base)) base = std::move(parsed).value();
    }
    Result<Url> url = parse_exact(c.input, base ? &*base : nullptr);

    if (auto d = deviations.find(c.input); d != deviations.end()) {
      EXPECT_EQ(d->second, url.ok());
      ++deviating;
      deviations.erase(d);
    } else if (c.failure) {
      EXPECT_FALSE(url) << "parsed as " << url->href();
      if (!url) ++passed;
    } else if (!url) {
      ADD_FAILURE() << "refused, expected " << c.expected.at("href");
    } else if (matches_expected(*url, c.expected)) {
      ++passed;
    }
  }
  for (const auto& [input, unused] : deviations) {
    ADD_FAILURE() << "known deviation no longer in the table: " << input;
  }
  std::cout << "http/https entries: " << in_scope << ", passed " << passed
            << ", known deviations " << deviating << "\n";
}

}  // namespace
}  // namespace zandrel
