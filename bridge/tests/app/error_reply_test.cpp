#include "app/error_reply.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

std::string reply_for(const std::string& message, const std::string& error = "reading response body") {
  return build_error_reply(message, BridgeError(error).caused_by("hidden cause"));
}

std::string expected(const std::string& id, const std::string& text = "reading response body") {
  return "{\"error\":{\"code\":-32000,\"message\":\"zandrel-mcp forward error: " + text +
         "\"},\"id\":" + id + ",\"jsonrpc\":\"2.0\"}";
}

TEST(ErrorReply, EchoesTheIdOfAnyJsonTypeAsTheWriterPrintsIt) {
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
  const std::string deep = "{\"id\":" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_NE(reply_for(deep).find("\"id\":[["), std::string::npos) << "127 levels are accepted";
}

TEST(ErrorReply, CarriesOnlyTheOutermostMessageEscapedOnOneLine) {
  EXPECT_EQ(reply_for(R"({"id":1})", "backend HTTP 500: line one\nline \"two\"\r\n\ttab"),
            expected("1", "backend HTTP 500: line one\\nline \\\"two\\\"\\r\\n\\ttab"));
  EXPECT_EQ(reply_for(R"({"id":1})", "backend HTTP 404: caf\xC3\xA9 \xEF\xBF\xBD"),
            expected("1", "backend HTTP 404: caf\xC3\xA9 \xEF\xBF\xBD"));
  EXPECT_EQ(reply_for(R"({"id":1})").find("hidden cause"), std::string::npos);
}

}  // namespace
}  // namespace zandrel
