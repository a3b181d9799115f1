/*
 * Pins how the endpoint URL is chosen from an environment lookup, checked for its suffix and
 * turned into the status URL. The lookup result is passed in as a plain value, so the tests
 * neither read nor change the process environment. In the table tests, SCOPED_TRACE names the
 * input of a failing row.
 */
#include "app/config.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

using platform::EnvStatus;

TEST(Config, EndpointIsTheVariableWhenSetEvenEmptyElseTheDefault) {
  EXPECT_EQ(endpoint_url_from({EnvStatus::Set, "http://127.0.0.1:9721/api/v1/mcp"}),
            "http://127.0.0.1:9721/api/v1/mcp");
  // An empty value is kept rather than replaced by the default; the suffix check below then
  // rejects it.
  EXPECT_EQ(endpoint_url_from({EnvStatus::Set, ""}), "");
  EXPECT_EQ(endpoint_url_from({EnvStatus::Set, " http://h/api/v1/mcp"}), " http://h/api/v1/mcp");
  EXPECT_EQ(endpoint_url_from({EnvStatus::NotSet, ""}), DEFAULT_ENDPOINT_URL);
  EXPECT_EQ(endpoint_url_from({EnvStatus::NotUnicode, ""}), DEFAULT_ENDPOINT_URL);
}

TEST(Config, SuffixCheckComparesTheLastBytesExactly) {
  const std::string accepted[] = {DEFAULT_ENDPOINT_URL, "http://127.0.0.1:9721/api/v1/mcp", "/api/v1/mcp",
                                  "http://h/api/v1/mcp/x/api/v1/mcp"};
  for (const auto& url : accepted) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(check_endpoint_suffix(url).ok());
  }
  struct Rejected {
    std::string url;
    std::string shown;  // what the message repeats: the value less any password
  };
  // A trailing slash, a query or different case is enough to fail. The password goes together with
  // its colon, so an empty user name leaves a bare "@".
  const Rejected rejected[] = {
      {"http://h/api/v1/mcp/", "http://h/api/v1/mcp/"},
      {"http://h/api/v1/mcp?x=1", "http://h/api/v1/mcp?x=1"},
      {"http://h/API/v1/MCP", "http://h/API/v1/MCP"},
      {"", ""},
      {"http://user:secret@h/api/v1/mc", "http://user@h/api/v1/mc"},
      {"http://:secret@h/x", "http://@h/x"},
      {"http://user@h/x", "http://user@h/x"},
  };
  for (const auto& r : rejected) {
    SCOPED_TRACE(r.url);
    const Status s = check_endpoint_suffix(r.url);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().full(), "ZANDREL_HTTP_URL must end with /api/v1/mcp (got: " + r.shown + ")");
  }
}

TEST(Config, StatusUrlReplacesEveryEndpointSegment) {
  // Matches are whole "/api/v1/mcp" segments that don't overlap. In the last row the second
  // "api/v1/mcp" has no slash of its own before it, so it stays, and the credentials are kept too.
  const std::pair<std::string, std::string> cases[] = {
      {DEFAULT_ENDPOINT_URL, "http://localhost:9721/api/v1/status"},
      {"http://127.0.0.1:9721/api/v1/mcp", "http://127.0.0.1:9721/api/v1/status"},
      {"http://h/api/v1/mcp/x/api/v1/mcp", "http://h/api/v1/status/x/api/v1/status"},
      {"http://h/api/v1/mcp/api/v1/mcp", "http://h/api/v1/status/api/v1/status"},
      {"/api/v1/mcp", "/api/v1/status"},
      {"http://u:p@h/api/v1/mcpapi/v1/mcp", "http://u:p@h/api/v1/statusapi/v1/mcp"},
  };
  for (const auto& [endpoint, status] : cases) {
    SCOPED_TRACE(endpoint);
    EXPECT_EQ(status_url_for(endpoint), status);
  }
}

}  // namespace
}  // namespace zandrel
