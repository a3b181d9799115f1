// The agent side's port from ZANDREL_STANDIN_AGENT_PORT.
#include "agent_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using standin_app::AgentSettingsFrom;

TEST(AgentSettingsTest, PortIsTheVariablesDecimalValueOr9721) {
  struct Case {
    std::optional<std::wstring> value;
    uint16_t port;
  };
  // Unset and empty both mean the default 9721, while "0" is a valid value of its own. Leading
  // zeros do not switch to octal: "00080" is 80.
  const Case accepted[] = {
      {std::nullopt, 9721}, {L"", 9721},     {L"0", 0},
      {L"9722", 9722},      {L"65535", 65535}, {L"00080", 80},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(testing::PrintToString(c.value.value_or(L"(not set)")));
    auto settings = AgentSettingsFrom(c.value);
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings.value().port, c.port);
  }
  // 65536 is one more than uint16_t holds and would wrap to 0 if merely cast. Signs, spaces, hex
  // prefixes and trailing letters are refused rather than skipped.
  for (const wchar_t* value : {L"65536", L"100000", L"-1", L" 9721", L"9721 ", L"0x10", L"97a"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
    auto settings = AgentSettingsFrom(std::wstring(value));
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error(), "ZANDREL_STANDIN_AGENT_PORT is not a port number");
  }
}

}  // namespace
