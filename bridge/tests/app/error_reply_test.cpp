/*
 * Checks the JSON-RPC error replies sent when a message can't be forwarded, both built as one
 * string and written in pieces through a callback. The tests compare whole replies byte for byte,
 * so key order, escaping and number format are all pinned. The id comes from the original message,
 * the text from an error or from a backend's status and body. For large bodies, the one-string
 * form serves as the reference for the pieces.
 */
#include "app/error_reply.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/utf8.h"

namespace zandrel {
namespace {

// Each error gets a cause that `expected` never includes, so a leaked cause breaks every exact
// comparison made through this helper.
std::string reply_for(const std::string& message, const std::string& error = "reading response body") {
  return build_error_reply(message, BridgeError(error).caused_by("hidden cause"));
}

// Both arguments are pasted in unchanged, so callers pass `id` as JSON and `text` already escaped.
std::string expected(const std::string& id, const std::string& text = "reading response body") {
  return "{\"error\":{\"code\":-32000,\"message\":\"zandrel-mcp forward error: " + text +
         "\"},\"id\":" + id + ",\"jsonrpc\":\"2.0\"}";
}

TEST(ErrorReply, EchoesTheIdOfAnyJsonTypeAsTheWriterPrintsIt) {
  // The id is parsed and printed again, not copied: object keys come out sorted, the last
  // duplicate wins, and `\/` loses its backslash. Integers stay exact up to 18446744073709551615,
  // the largest unsigned 64-bit value; one more becomes a floating-point number.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"x"})", "7"},
      {R"({"id":"abc"})", R"("abc")"},
      {R"({"id":null})", "null"},
      {R"({"id":true})", "true"},
      {R"({"id":-12})", "-12"},
      {R"({"id":18446744073709551615})", "18446744073709551615"},
      {R"({"id":-9223372036854775808})", "-9223372036854775808"},
      {R"({"id":18446744073709551616})", "1.8446744073709552e19"},
      {R"({"id":1.0})", "1.0"},
      {R"({"id":1.50})", "1.5"},
      {R"({"id":1e2})", "100.0"},
      {R"({"id":{"b":1,"a":[1,2]}})", R"({"a":[1,2],"b":1})"},
      {R"({"id":[]})", "[]"},
      {R"({"id":"a\/b\u00e9\n"})", "\"a/b\xC3\xA9\\n\""},
      {R"({"id":"\u0001"})", R"("\u0001")"},
      {R"({"id":1,"id":2})", "2"},
      {"  {\"id\":3}\t ", "3"},
  };
  for (const auto& [message, id] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(reply_for(message), expected(id));
  }
}

TEST(ErrorReply, UsesNullWhenThereIsNoSingleObjectWithAnId) {
  const std::string cases[] = {
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",  // notification
      R"([{"id":1},{"id":2}])",                                     // batch
      "not json at all",
      R"({"id":1} trailing)",
      R"("just a string")",
      "42",
      R"({"ID":5})",
      std::string(128, '[') + std::string(128, ']'),
  };
  for (const auto& message : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(reply_for(message), expected("null"));
  }
  // The object is one level and the arrays add 126. Finding the opening brackets after "id" shows
  // that the nested value was echoed rather than replaced by null.
  const std::string deep = "{\"id\":" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_NE(reply_for(deep).find("\"id\":[["), std::string::npos) << "127 levels are accepted";
}

TEST(ErrorReply, CarriesOnlyTheOutermostMessageEscapedOnOneLine) {
  // Line breaks in the text must come out as escapes, or the reply would span several lines.
  EXPECT_EQ(reply_for(R"({"id":1})", "backend HTTP 500: line one\nline \"two\"\r\n\ttab"),
            expected("1", "backend HTTP 500: line one\\nline \\\"two\\\"\\r\\n\\ttab"));
  EXPECT_EQ(reply_for(R"({"id":1})", "backend HTTP 404: caf\xC3\xA9 \xEF\xBF\xBD"),
            expected("1", "backend HTTP 404: caf\xC3\xA9 \xEF\xBF\xBD"));
  EXPECT_EQ(reply_for(R"({"id":1})").find("hidden cause"), std::string::npos);
}

// The reply to a refused forward, written in pieces as it is made, and the
// pieces it came in.
std::pair<std::string, std::vector<size_t>> refused_reply(const std::string& message, int status,
                                                          const std::string& body) {
  std::string out;
  std::vector<size_t> pieces;
  // Returning an ok Status asks for the next piece; the sizes are kept so that a test can check
  // their bounds.
  const Status written = write_refused_reply(message, status, body, [&](std::string_view piece) {
    out.append(piece);
    pieces.push_back(piece.size());
    return Status();
  });
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
  EXPECT_TRUE(written.ok());
  return {out, pieces};
}

TEST(RefusedReply, ShowsTheStatusAndTheBodysTrimmedText) {
  // A body that is empty or all whitespace drops the colon as well. Trimming covers U+00A0 and
  // U+3000 but not the control character U+0001, which stays and is escaped. Invalid bytes become
  // U+FFFD; the literal is split after \xFF because the hex escape would otherwise take in the
  // "b".
  const std::tuple<int, std::string, std::string> cases[] = {
      {401, "\n\n{\"e\":\"no\"}\n\n", "backend HTTP 401: {\\\"e\\\":\\\"no\\\"}"},
      {500, " \r\n\t", "backend HTTP 500"},
      {500, "", "backend HTTP 500"},
      {307, "temporary", "backend HTTP 307: temporary"},
      {404, "a\xFF" "b\xC3\n", "backend HTTP 404: a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {503, "\xC2\xA0\x01 \"x\"\r\ny\xE3\x80\x80", "backend HTTP 503: \\u0001 \\\"x\\\"\\r\\ny"},
  };
  for (const auto& [status, body, text] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(refused_reply(R"({"id":"r"})", status, body).first, expected("\"r\"", text));
  }
}

// A large body's reply comes in bounded pieces, and as the whole text would:
// escapes, multi-byte characters and invalid bytes that straddle the pieces'
// ends included.
TEST(RefusedReply, ALargeBodyComesInBoundedPiecesAsTheWholeTextWould) {
  std::string body = " \n";
  // The counter and the run of 0 to 12 x's vary the length of each round, so piece ends fall at
  // different places within the escapes and multi-byte characters.
  for (int i = 0; body.size() < size_t{600} * 1024; ++i) {
    body += "caf\xC3\xA9 \x01\"\\\n\xF0\x9F\x98\x80\xFF" + std::to_string(i) + std::string(i % 13, 'x');
  }
  // This whitespace must be trimmed although it arrives only after some 600 KiB of text.
  body += "\t\xE3\x80\x80";
  const auto [reply, pieces] = refused_reply(R"({"id":9})", 500, body);
  const std::string text = utf8_lossy(body);
  // The reference converts and trims the whole body first, then builds the reply in one go.
  EXPECT_EQ(reply, reply_for(R"({"id":9})", "backend HTTP 500: " + std::string(trim_unicode_whitespace(text))));
  EXPECT_GT(pieces.size(), 10u);
  for (size_t size : pieces) EXPECT_LE(size, 128u * 1024);
}

TEST(RefusedReply, AFailedWriteEndsTheReply) {
  int calls = 0;
  // With pieces of at most 128 KiB, a 1 MiB body would need at least eight calls, so a count of
  // one shows that nothing more is written after the failure, not even the closing part.
  const Status written = write_refused_reply("{}", 500, std::string(1 << 20, 'x'), [&](std::string_view) {
    ++calls;
    return Status(BridgeError("Broken pipe (os error 32)"));
  });
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().full(), "Broken pipe (os error 32)");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zandrel
