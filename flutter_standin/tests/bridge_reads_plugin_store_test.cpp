// The two programs' meeting point: a secure store written by the
// secure-storage stand-in is read by the real zandrel_mcp.exe, which then
// forwards a message to the stand-in application's endpoint.
#include <flutter_secure_storage_windows/flutter_secure_storage_windows_plugin.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "application_calls.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "standin/agent_application.h"
#include "standin/control.h"
#include "store_folder.h"
#include "tools/test_process.h"
#include "windows_error.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using zandrel::testing::ProcessOutcome;

constexpr char kChannel[] = "flutter_secure_storage";
constexpr char kPing[] = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr char kPong[] = R"({"jsonrpc":"2.0","id":1,"result":{}})";

class BridgeReadsPluginStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = std::make_unique<flutter::FlutterViewController>(
        400, 300, flutter::DartProject(L"data"));
    ASSERT_NE(controller_->view(), nullptr);
    engine_ = StandinEngineOfView(controller_->view()->GetNativeWindow());
    FlutterSecureStorageWindowsPluginRegisterWithRegistrar(
        controller_->engine()->GetRegistrarForPlugin("FlutterSecureStorageWindowsPlugin"));
  }

  void Store(const std::string& key, const std::string& value) {
    EncodableMap arguments = {{EncodableValue("key"), EncodableValue(key)},
                              {EncodableValue("value"), EncodableValue(value)}};
    ASSERT_EQ(standin_test::Call(engine_, kChannel, "write", EncodableValue(arguments)).kind,
              "success");
  }

  void StartApplication() {
    const char* error = nullptr;
    ASSERT_TRUE(StandinStartAgentApplication(engine_, 0, &port_, &error)) << error;
  }

  // The bridge, taking its token from the store, sends one ping.
  ProcessOutcome RunBridge() {
    zandrel::testing::EnvChanges env{
        {"ZANDREL_HTTP_URL", "http://127.0.0.1:" + std::to_string(port_) + "/api/v1/mcp"},
        {"ZANDREL_USE_KEYCHAIN", "1"},
        {"ZANDREL_TOKEN", std::nullopt},
        {"ZANDREL_SECURE_STORE_PATH", standin::ToUtf8(folder_.file())},
    };
    return zandrel::testing::run_process(
        zandrel::testing::own_folder() + "\\..\\bundle\\zandrel_mcp.exe", {}, env,
        std::string(kPing) + "\n");
  }

  standin_test::StoreFolder folder_;
  std::unique_ptr<flutter::FlutterViewController> controller_;
  FlutterDesktopEngineRef engine_ = nullptr;
  uint16_t port_ = 0;
};

TEST_F(BridgeReadsPluginStoreTest, TokenTheApplicationMadeReachesTheEndpoint) {
  StartApplication();
  ProcessOutcome run = RunBridge();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.out, std::string(kPong) + "\n");
}

TEST_F(BridgeReadsPluginStoreTest, StoredTokenAmongOtherEntriesIsReadExactly) {
  Store("an-earlier-secret", "\u00e4\"\\\n");
  // Spaces inside and in front survive as they are (HTTP itself drops
  // whitespace at a header value's end, so none stands there).
  Store("agent-api-token", "  spaced\ttoken");
  Store("z-later", "");
  StartApplication();
  ProcessOutcome run = RunBridge();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kPong) + "\n");
}

// Stores the application itself would not serve with; the bridge must still
// read them and fail only at the forward, each message answered with an
// error reply.
TEST_F(BridgeReadsPluginStoreTest, EmptyAndNonAsciiTokensAreReadAndFailTheForwardOnly) {
  struct Case {
    const char* name;
    std::string token;
    std::string reply_part;
  };
  const Case cases[] = {
      // The endpoint runs with a token of its own and refuses "Bearer ".
      {"empty", "", "backend http 401: missing or wrong bearer token"},
      // No header may carry it: the bridge refuses to send it at all.
      {"non-ASCII", "t\u00f6ken-\u6771", "bad header: invalid header 'authorization'"},
  };
  StartApplication();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store("agent-api-token", c.token);
    Store("other", "beside it");
    ProcessOutcome run = RunBridge();
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.out.rfind(R"({"error":{"code":-32000,"message":"zandrel-mcp forward error: )", 0),
              0u)
        << run.out;
    std::string lower = run.out;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find(c.reply_part), std::string::npos) << run.out;
    if (!c.token.empty()) {
      EXPECT_EQ(run.out.find(c.token), std::string::npos);
    }
  }
}

}  // namespace
