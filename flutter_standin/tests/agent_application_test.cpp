// The stand-in application's agent side in a real engine with a view and
// the secure-storage plugin: its token from secure storage (made and stored
// when there is none), its endpoint, and the view that shows the notes.
#include "standin/agent_application.h"

#include <flutter_secure_storage_windows/flutter_secure_storage_windows_plugin.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application_calls.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "loopback_http.h"
#include "standin/control.h"
#include "store_folder.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using standin_test::Exchange;
using standin_test::McpPost;

constexpr char kChannel[] = "flutter_secure_storage";
constexpr char kPing[] = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// Each test gets a real engine whose view is a child of a visible top-level window, with the
// secure-storage plugin registered on it. Tests prepare the store with StoreToken or folder_, call
// Start, then look at the agent side from three directions: HTTP requests to port_, the store
// through the plugin's channel, and the lines the view painted.
class AgentApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExW(0, L"STATIC", L"Zandrel Notes", WS_OVERLAPPEDWINDOW, 10, 10, 600,
                           400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    controller_ = std::make_unique<flutter::FlutterViewController>(
        600, 400, flutter::DartProject(L"data"));
    ASSERT_NE(controller_->view(), nullptr);
    view_ = controller_->view()->GetNativeWindow();
    SetParent(view_, top_);
    // A view inside a hidden parent receives no WM_PAINT, so without this PaintedLines would find
    // nothing painted.
    ShowWindow(top_, SW_SHOW);
    engine_ = StandinEngineOfView(view_);
    // Has to come before Storage or Start is used: the plugin answers the calls on kChannel, and
    // Start takes its token from secure storage.
    FlutterSecureStorageWindowsPluginRegisterWithRegistrar(
        controller_->engine()->GetRegistrarForPlugin("FlutterSecureStorageWindowsPlugin"));
  }

  void TearDown() override {
    // The controller goes first because DestroyWindow also destroys child windows and would take
    // the view away while the controller still owns it. In a test that already reset the
    // controller this line does nothing.
    controller_.reset();
    DestroyWindow(top_);
  }

  // Port 0 lets the system choose a free port, which lands in port_. Without |error| a failed
  // start fails the test; with it the caller expects the failure and gets a copy of the reason,
  // whose original lasts only until the next call.
  bool Start(std::string* error = nullptr) {
    const char* reason = nullptr;
    bool started = StandinStartAgentApplication(engine_, 0, &port_, &reason);
    if (error != nullptr) *error = reason;
    EXPECT_TRUE(started || error != nullptr) << reason;
    return started;
  }

  standin_test::Answer Storage(const std::string& method, EncodableMap arguments) {
    return standin_test::Call(engine_, kChannel, method, EncodableValue(arguments));
  }
  // An answer that carries no value yields a null EncodableValue, so callers use
  // get_if<std::string> and check its result before touching the token.
  EncodableValue StoredToken() {
    return Storage("read", {{EncodableValue("key"), EncodableValue("agent-api-token")}}).value;
  }
  void StoreToken(const std::string& token) {
    ASSERT_EQ(Storage("write", {{EncodableValue("key"), EncodableValue("agent-api-token")},
                                {EncodableValue("value"), EncodableValue(token)}})
                  .kind,
              "success");
  }

  // Runs the window thread's queue dry and paints what is invalid.
  std::vector<std::string> PaintedLines() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // UpdateWindow sends WM_PAINT straight to the view, but only if part of it is still invalid.
    // If the loop above already painted it, nothing happens and the lines of that paint are read.
    UpdateWindow(view_);
    std::vector<std::string> lines;
    for (size_t i = 0; i < StandinAgentPaintedLineCount(engine_); ++i) {
      lines.push_back(StandinAgentPaintedLine(engine_, i));
    }
    return lines;
  }

  // Gives tests direct access to the store file, past the plugin. As the first member it is
  // destroyed after controller_.
  standin_test::StoreFolder folder_;
  HWND top_ = nullptr;
  HWND view_ = nullptr;
  std::unique_ptr<flutter::FlutterViewController> controller_;
  FlutterDesktopEngineRef engine_ = nullptr;
  uint16_t port_ = 0;
};

TEST_F(AgentApplicationTest, MakesAndStoresATokenWhenThereIsNoneAndServesWithIt) {
  ASSERT_TRUE(Start());
  EncodableValue stored = StoredToken();
  const auto* token = std::get_if<std::string>(&stored);
  ASSERT_NE(token, nullptr);
  // Base64url carries 6 bits per character: 32 bytes are 256 bits, 42 characters hold 252 of them
  // and a 43rd takes the last 4. Padding would make it 44.
  EXPECT_EQ(token->size(), 43u) << "32 random bytes in unpadded base64url";
  EXPECT_EQ(token->find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(Exchange(port_, McpPost(kPing, *token)).status, 200);
  EXPECT_EQ(Exchange(port_, McpPost(kPing, "guess")).status, 401);
}

TEST_F(AgentApplicationTest, UsesTheStoredTokenAndReplacesAnEmptyOne) {
  // The non-ASCII letter checks that the token comes through storage and the request header
  // unchanged.
  StoreToken("stored-t\u00f6ken");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Exchange(port_, McpPost(kPing, "stored-t\u00f6ken")).status, 200);
  EXPECT_EQ(StoredToken(), EncodableValue("stored-t\u00f6ken"));
  // Needed before the second Start below, since an engine whose agent side still runs refuses
  // another.
  StandinStopAgentApplication(engine_);

  // An empty token would admit any caller: a new one takes its place.
  StoreToken("");
  ASSERT_TRUE(Start());
  EncodableValue stored = StoredToken();
  const auto* token = std::get_if<std::string>(&stored);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->size(), 43u);
  EXPECT_EQ(Exchange(port_, McpPost(kPing, "")).status, 401);
  EXPECT_EQ(Exchange(port_, McpPost(kPing, *token)).status, 200);
}

TEST_F(AgentApplicationTest, DoesNotStartWhenSecureStorageCannotBeRead) {
  // Written past the plugin, so the store exists but cannot be decrypted. That must count as a
  // failure, not as a store without a token.
  folder_.WriteFile("not a DPAPI blob");
  std::string error;
  EXPECT_FALSE(Start(&error));
  // rfind from position 0 can match only at the very start, so this is a prefix test; the detail
  // after the prefix is left open.
  EXPECT_EQ(error.rfind("agent token from secure storage: read: store_unreadable: ", 0), 0u)
      << error;
  // The unreadable store must stay as it was: writing a fresh token over it would lose whatever
  // entries it held.
  EXPECT_EQ(folder_.ReadFile(), "not a DPAPI blob");
  EXPECT_EQ(StandinAgentPaintedLineCount(engine_), 0u);
}

TEST_F(AgentApplicationTest, ViewShowsTheNotesAndRepaintsWhenAnAgentAddsOne) {
  StoreToken("the-token");
  ASSERT_TRUE(Start());
  EXPECT_EQ(PaintedLines(), std::vector<std::string>{"Zandrel Notes (stand-in engine)"});
  std::string create =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_note","arguments":{"title":"Written by an agent \u2713"}}})";
  ASSERT_EQ(Exchange(port_, McpPost(create, "the-token")).status, 200);
  // Nothing in the test invalidates the view, so the new title can show up only if adding the note
  // caused a repaint.
  EXPECT_EQ(PaintedLines(), (std::vector<std::string>{"Zandrel Notes (stand-in engine)",
                                                      "Written by an agent \u2713"}));
}

TEST_F(AgentApplicationTest, StopsWithItsViewAndRefusesASecondStart) {
  StoreToken("the-token");
  ASSERT_TRUE(Start());
  // Copied because the second Start is handed port_ again as its output.
  uint16_t port = port_;
  std::string error;
  EXPECT_FALSE(Start(&error));
  EXPECT_EQ(error, "the agent side already runs on this engine");
  // No explicit stop call: destroying the controller, and the view with it, has to end the
  // listening on its own.
  controller_.reset();
  EXPECT_EQ(Exchange(port, McpPost(kPing, "the-token")).status, 0) << "nothing listens";
}

}  // namespace
