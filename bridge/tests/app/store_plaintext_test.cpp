/*
 * Checks the two steps that turn decrypted store bytes into a token: strict UTF-8 validation, then
 * a JSON lookup of one key. The tables feed most inputs through an exactly sized heap copy and
 * compare either the token or the full error chain. Bad UTF-8 is reported ahead of any JSON fault,
 * and error texts must not repeat what the store holds.
 */
#include "app/store_plaintext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace zandrel {
namespace {

// Runs `check` on a copy of `text` in a buffer of exactly its size, so that
// a sanitizer sees any read past the end.
template <class F>
auto on_exact_copy(std::string_view text, F check) {
  // Empty text gets a one-byte buffer, left unset, under a view of length 0.
  std::unique_ptr<char[]> buffer(new char[text.size() ? text.size() : 1]);
  std::copy(text.begin(), text.end(), buffer.get());
  // The buffer is freed on return, so `check` must give back something that does not point into
  // it; the callers return a status or a result that owns its string.
  return check(std::string_view(buffer.get(), text.size()));
}

// Makes test input readable in failure traces: the byte 0xC3 becomes the four characters `\xc3`. A
// backslash in the input is not escaped, so the output is for reading and cannot be turned back
// reliably.
std::string printable(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned because plain char may be signed; a byte such as 0xC3 would
  // then be negative and index outside `hex`.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

TEST(CheckUtf8, AcceptsStrictUtf8UpToTheLimits) {
  // These are C strings, so a case with a zero byte inside would be cut off there; such a case
  // needs a string_view with an explicit length.
  const char* accepted[] = {
      "",
      "plain ascii {\"a\":1}",
      "\x7F",                  // largest one-byte form
      "\xC2\x80",              // smallest two-byte form
      "\xDF\xBF",              // largest two-byte form
      "\xE0\xA0\x80",          // smallest three-byte form
      "\xED\x9F\xBF",          // just below the surrogates
      "\xEE\x80\x80",          // just above the surrogates
      "\xEF\xBB\xBF{}",        // byte-order mark: valid text (refused later as JSON)
      "\xEF\xBF\xBF",          // U+FFFF
      "\xF0\x90\x80\x80",      // smallest four-byte form
      "\xF4\x8F\xBF\xBF",      // U+10FFFF, the largest code point
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
  };
  for (const char* text : accepted) {
    SCOPED_TRACE(printable(text));
    Status status = on_exact_copy(text, [](std::string_view t) { return check_utf8(t); });
    EXPECT_TRUE(status.ok()) << status.error().full();
  }
}

TEST(CheckUtf8, NamesTheFirstBadSequenceAndWhereValidTextEnds) {
  struct Case {
    std::string_view text;
    std::string_view cause;
  };
  // The length reported is the number of bytes that still formed a valid start of a sequence, at
  // least 1. In `{"k":"` the six bytes take indexes 0 to 5, so F0 9F 98 starts at 6, and the quote
  // after it makes that 3 invalid bytes. Had the text ended there instead, the sequence would be
  // called incomplete, with no length.
  const Case rejected[] = {
      // A byte that starts no sequence.
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xBF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},   // overlong NUL
      {"\xC1\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},   // overlong
      {"\xF5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      // A first continuation byte outside the lead byte's range.
      {"\xE0\x9F\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF0\x8F\xBF\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"x\xC3(", "invalid utf-8 sequence of 1 bytes from index 1"},
      // A later continuation byte missing: the valid prefix counts.
      {"\xE2\x82(", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F(", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"{\"k\":\"\xF0\x9F\x98\"}", "invalid utf-8 sequence of 3 bytes from index 6"},
      // The text ends inside a sequence.
      {"\xC3", "incomplete utf-8 byte sequence from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xC3\xA9\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2"},
      {"\xE0", "incomplete utf-8 byte sequence from index 0"},
      // The first fault decides, even when a later one follows.
      {"\xC3\xA9\x80\xC3", "invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(printable(c.text));
    Status status = on_exact_copy(c.text, [](std::string_view t) { return check_utf8(t); });
    // An ASSERT, since the next line reads an error that exists only on failure.
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().full(), c.cause);
  }
}

TEST(TokenFromPlaintext, ReturnsTheStoredStringUnchanged) {
  struct Case {
    std::string_view plaintext;
    std::string_view token;
  };
  const Case cases[] = {
      {R"({"agent-api-token":"tok-123"})", "tok-123"},
      {R"({"agent-api-token":""})", ""},
      {R"({"agent-api-token":"  spaced\ttoken \n"})", "  spaced\ttoken \n"},
      {R"({"agent-api-token":"aGVsbG8="})", "aGVsbG8="},  // not decoded
      {R"({"agent-api-token":"caf\u00e9 \ud83d\ude00"})", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {R"({"agent-api-token":"first","agent-api-token":"last"})", "last"},
      {" \r\n\t{\"agent-api-token\":\"t\"} \n", "t"},
      {R"({"a":[1,{"b":null}],"agent-api-token":"t","z":{"y":[true,-1.5e3,"s"]}})", "t"},
      {R"({"Agent-Api-Token":1,"agent-api-token":"t","agent-api-token ":2})", "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.plaintext));
    Result<std::string> token =
        on_exact_copy(c.plaintext, [](std::string_view t) { return token_from_plaintext(t); });
    ASSERT_TRUE(token.ok()) << token.error().full();
    EXPECT_EQ(token.value(), c.token);
  }
}

TEST(TokenFromPlaintext, AcceptsOtherMembersNestedToTheDepthLimit) {
  // The top-level object is the first of the 127 levels allowed.
  std::string deepest = R"({"agent-api-token":"t","deep":)" + std::string(126, '[') +
                        std::string(126, ']') + "}";
  Result<std::string> token = token_from_plaintext(deepest);
  ASSERT_TRUE(token.ok()) << token.error().full();
  EXPECT_EQ(token.value(), "t");

  // One array more makes 128 levels. The token stands before the deep member, yet the call fails:
  // the whole document has to parse before a token is returned.
  std::string too_deep = R"({"agent-api-token":"t","deep":)" + std::string(127, '[') +
                         std::string(127, ']') + "}";
  Result<std::string> refused = token_from_plaintext(too_deep);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().outermost(), "secure-store JSON is not an object");
  EXPECT_TRUE(refused.error().full().find("recursion limit exceeded") != std::string::npos)
      << refused.error().full();
}

TEST(TokenFromPlaintext, ExplainsEveryRefusalWithoutShowingStoreContent) {
  struct Case {
    std::string_view plaintext;
    std::string_view chain;  // the whole chain, or its beginning when `prefix_only`
    // Set where the test leaves the text after the given beginning open.
    bool prefix_only = false;
  };
  // Positions count bytes. The opening brace, the quoted key, the colon and the quote fill indexes
  // 0 to 19, so the 0xFF after `s3cr` is at 24, and the sequence cut short after `s3cret` starts
  // at 26. JSON columns count from 1 on each line: in `"b" 1}` the `1` found instead of a colon is
  // column 5. When a string is followed by a duplicate key with a number, the number decides and
  // the lookup fails.
  const Case cases[] = {
      {"{}", "key 'agent-api-token' not found in secure store"},
      {R"({"agent-api-tokens":"s3cret"})", "key 'agent-api-token' not found in secure store"},
      {R"({"agent-api-token":424242})", "key 'agent-api-token' present but not a string"},
      {R"({"agent-api-token":null})", "key 'agent-api-token' present but not a string"},
      {R"({"agent-api-token":true})", "key 'agent-api-token' present but not a string"},
      {R"({"agent-api-token":["s3cret"]})", "key 'agent-api-token' present but not a string"},
      {R"({"agent-api-token":{"v":"s3cret"}})", "key 'agent-api-token' present but not a string"},
      {R"({"agent-api-token":"s3cret","agent-api-token":7})",
       "key 'agent-api-token' present but not a string"},
      {"\xEF\xBB\xBF{\"agent-api-token\":\"s3cret\"}",
       "secure-store JSON is not an object: expected value at line 1 column 1"},
      {"", "secure-store JSON is not an object: EOF while parsing a value at line 1 column 0"},
      {R"(["s3cret"])", "secure-store JSON is not an object: invalid type: sequence, expected a map",
       true},
      {R"("s3cret")", "secure-store JSON is not an object: invalid type: string, expected a map",
       true},
      {"424242", "secure-store JSON is not an object: invalid type: integer, expected a map", true},
      {"-4242.5", "secure-store JSON is not an object: invalid type: floating point, expected a map",
       true},
      {R"({"agent-api-token":"s3cret"} x)", "secure-store JSON is not an object: trailing characters",
       true},
      {R"({"agent-api-token":"s3cret"}{})", "secure-store JSON is not an object: trailing characters",
       true},
      {"{\"agent-api-token\":\"s3cret\",\n\"b\" 1}",
       "secure-store JSON is not an object: expected `:` at line 2 column 5"},
      {"{\"agent-api-token\":\"s3cr\xFF\"}",
       "DPAPI plaintext is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 24"},
      {"{\"agent-api-token\":\"s3cret\xE2\x82",
       "DPAPI plaintext is not valid UTF-8: incomplete utf-8 byte sequence from index 26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.plaintext));
    Result<std::string> token =
        on_exact_copy(c.plaintext, [](std::string_view t) { return token_from_plaintext(t); });
    ASSERT_FALSE(token.ok());
    std::string chain = token.error().full();
    if (c.prefix_only) {
      // A chain shorter than the expected beginning fails the comparison, as substr stops at its
      // end.
      EXPECT_EQ(chain.substr(0, c.chain.size()), c.chain) << chain;
    } else {
      EXPECT_EQ(chain, c.chain);
    }
    // The markers are shorter than the planted values so that they also match a part of one:
    // `s3cr` covers the value broken off by 0xFF, and `4242` covers both 424242 and -4242.5.
    EXPECT_EQ(chain.find("s3cr"), std::string::npos) << chain;
    EXPECT_EQ(chain.find("4242"), std::string::npos) << chain;
  }
}

}  // namespace
}  // namespace zandrel
