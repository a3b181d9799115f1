// The plugin DLLs: every register function records itself under its
// registrar, the window-manager stand-in shows, hides and minimises the
// window that holds the view, and the multi-window stand-in makes
// sub-windows with engines of their own and reports them to the callback.
#include <desktop_multi_window/desktop_multi_window_plugin.h>
#include <window_manager/window_manager_plugin.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "application_calls.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/method_channel.h"
#include "flutter/standard_method_codec.h"
#include "standin/control.h"

#include <desktop_drop/desktop_drop_plugin.h>
#include <url_launcher_windows/url_launcher_windows.h>

namespace {

using flutter::EncodableValue;
using standin_test::Call;

constexpr char kWindowManager[] = "window_manager";
constexpr char kMultiWindow[] = "mixin.one/flutter_multi_window";

// A main window as the host makes it: a hidden top-level window with the
// engine's view as its child.
class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The style lacks WS_VISIBLE, so the window starts hidden; the tests rely on that to tell a
    // "show" that worked from a window that was visible all along.
    top_ = CreateWindowExW(0, L"STATIC", L"Zandrel Notes", WS_OVERLAPPEDWINDOW,
                           10, 10, 400, 300, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(top_, nullptr);
    controller_ = std::make_unique<flutter::FlutterViewController>(
        400, 300, flutter::DartProject(L"data"));
    ASSERT_NE(controller_->view(), nullptr);
    // From here the view is a child of top_, so going up from the view's window ends at top_, the
    // window the plugin's calls are checked on.
    SetParent(controller_->view()->GetNativeWindow(), top_);
    engine_ = StandinEngineOfView(controller_->view()->GetNativeWindow());
  }

  void TearDown() override {
    // The controller goes first: DestroyWindow also destroys child windows, and would otherwise
    // take the view's window away while the controller still owns it.
    controller_.reset();
    DestroyWindow(top_);
  }

  HWND top_ = nullptr;
  std::unique_ptr<flutter::FlutterViewController> controller_;
  // Borrowed from controller_, which owns the engine; not to be used once the controller is reset.
  FlutterDesktopEngineRef engine_ = nullptr;
};

TEST_F(PluginsTest, RegisterFunctionsRecordTheirRegistrarAndDll) {
  flutter::FlutterEngine* engine = controller_->engine();
  DesktopDropPluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin("DesktopDropPlugin"));
  UrlLauncherWindowsRegisterWithRegistrar(
      engine->GetRegistrarForPlugin("UrlLauncherWindows"));
  // The name is deliberately not the plugin's own: the record keeps the name the registrar was
  // asked for, while the DLL follows from the function that was called.
  WindowManagerPluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin("AnyName"));

  // Each test has a fresh engine, so only the three calls above count. Registrations are indexed 0
  // to 2 in the order of the calls.
  ASSERT_EQ(StandinRegistrationCount(engine_), 3u);
  EXPECT_STREQ(StandinRegistrationName(engine_, 0), "DesktopDropPlugin");
  EXPECT_STREQ(StandinRegistrationPlugin(engine_, 0), "desktop_drop_plugin.dll");
  EXPECT_STREQ(StandinRegistrationName(engine_, 1), "UrlLauncherWindows");
  EXPECT_STREQ(StandinRegistrationPlugin(engine_, 1),
               "url_launcher_windows_plugin.dll");
  EXPECT_STREQ(StandinRegistrationName(engine_, 2), "AnyName");
  EXPECT_STREQ(StandinRegistrationPlugin(engine_, 2),
               "window_manager_plugin.dll");
  // An index just past the end gives null, not a stale or empty name.
  EXPECT_EQ(StandinRegistrationName(engine_, 3), nullptr);
}

TEST_F(PluginsTest, WindowManagerShowsHidesAndMinimisesTheHoldingWindow) {
  WindowManagerPluginRegisterWithRegistrar(
      controller_->engine()->GetRegistrarForPlugin("WindowManagerPlugin"));
  ASSERT_FALSE(IsWindowVisible(top_));

  EXPECT_EQ(Call(engine_, kWindowManager, "show").kind, "success");
  EXPECT_TRUE(IsWindowVisible(top_));
  EXPECT_EQ(Call(engine_, kWindowManager, "minimize").kind, "success");
  // A minimised window still counts as visible to IsWindowVisible, so only IsIconic shows this
  // step; the "hide" that follows then has a visible flag to clear.
  EXPECT_TRUE(IsIconic(top_));
  EXPECT_EQ(Call(engine_, kWindowManager, "hide").kind, "success");
  EXPECT_FALSE(IsWindowVisible(top_));

  // Method names match by exact case, and a refused call must leave the window as it was: still
  // hidden from the "hide" above.
  EXPECT_EQ(Call(engine_, kWindowManager, "Show").kind, "not implemented");
  EXPECT_EQ(Call(engine_, kWindowManager, "maximize").kind, "not implemented");
  EXPECT_FALSE(IsWindowVisible(top_));
}

// Uses no fixture, since the fixture's engine always has a view. Without one there is no window to
// act on, and the caller must get an error with a code, not a success.
TEST(WindowManagerWithoutViewTest, AnswersAnErrorWhenTheEngineHasNoView) {
  flutter::FlutterEngine engine(flutter::DartProject(L"data"));
  ASSERT_TRUE(engine.Run());
  WindowManagerPluginRegisterWithRegistrar(
      engine.GetRegistrarForPlugin("WindowManagerPlugin"));
  // With no view to look the engine up by, it is taken by position: the newest is last, so with
  // one engine alive the index is 0.
  FlutterDesktopEngineRef core = StandinEngineAt(StandinEngineCount() - 1);
  auto answer = Call(core, kWindowManager, "show");
  EXPECT_EQ(answer.kind, "error");
  EXPECT_EQ(answer.code, "no_window");
}

// What the window-created callback saw.
struct Created {
  int calls = 0;
  HWND root = nullptr;
  bool had_engine = false;
};
// At namespace scope because the callback is a plain function with no context argument; the test
// resets it before use.
Created created;

void OnCreated(void* flutter_view_controller) {
  auto* controller =
      static_cast<flutter::FlutterViewController*>(flutter_view_controller);
  ++created.calls;
  // Overwritten on each call, as is the root, so after two windows both describe the second; only
  // the count adds up.
  created.had_engine = controller->engine() != nullptr;
  created.root = GetAncestor(controller->view()->GetNativeWindow(), GA_ROOT);
  // As the host does: a channel on the sub-window's own engine.
  flutter::MethodChannel<EncodableValue> channel(
      controller->engine()->messenger(), "test/sub",
      &flutter::StandardMethodCodec::GetInstance());
  // The handler captures this window's handle by value. Reading created.root when called would
  // make the first sub-window answer with the second's handle, since the next creation overwrites
  // it.
  HWND root = created.root;
  channel.SetMethodCallHandler(
      [root](const flutter::MethodCall<EncodableValue>&,
             std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
        // The codec carries no pointers, so the handle travels as a 64-bit integer; the test
        // converts its own handle the same way to compare.
        result->Success(EncodableValue(static_cast<int64_t>(
            reinterpret_cast<intptr_t>(root))));
      });
}

TEST_F(PluginsTest, MultiWindowMakesSubWindowsWithTheirOwnEngines) {
  created = Created();
  // Set before the first "createWindow", or that window would go uncounted and its engine would
  // have no "test/sub" handler.
  DesktopMultiWindowSetWindowCreatedCallback(&OnCreated);
  DesktopMultiWindowPluginRegisterWithRegistrar(
      controller_->engine()->GetRegistrarForPlugin("DesktopMultiWindowPlugin"));
  // The baseline already includes the main window's engine: two sub-windows make it engines + 2,
  // the first close engines + 1, the second engines again.
  size_t engines = StandinEngineCount();

  auto first = Call(engine_, kMultiWindow, "createWindow", EncodableValue("{}"));
  // Must stop the test on failure, since std::get throws when the answer holds something other
  // than a 64-bit integer.
  ASSERT_EQ(first.kind, "success");
  int64_t id = std::get<int64_t>(first.value);
  auto second = Call(engine_, kMultiWindow, "createWindow");
  ASSERT_EQ(second.kind, "success");
  int64_t other = std::get<int64_t>(second.value);
  EXPECT_NE(id, other);

  EXPECT_EQ(created.calls, 2);
  EXPECT_TRUE(created.had_engine);
  EXPECT_EQ(StandinEngineCount(), engines + 2);
  HWND window = StandinSubWindow(id);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  FlutterDesktopEngineRef sub_engine = StandinSubWindowEngine(id);
  ASSERT_NE(sub_engine, nullptr);
  EXPECT_NE(sub_engine, engine_);
  // Registering on the main engine does not carry over: a sub-window's engine has just the plugins
  // its callback registers, and OnCreated registers none.
  EXPECT_EQ(StandinRegistrationCount(sub_engine), 0u);
  // The arguments are a fixed marker, the window's id as decimal text, and the string given to
  // "createWindow"; an id of 1 would arrive as "1".
  ASSERT_EQ(StandinEntrypointArgumentCount(sub_engine), 3u);
  EXPECT_STREQ(StandinEntrypointArgument(sub_engine, 0), "multi_window");
  EXPECT_EQ(StandinEntrypointArgument(sub_engine, 1), std::to_string(id));
  EXPECT_STREQ(StandinEntrypointArgument(sub_engine, 2), "{}");

  // Each engine has its own messenger: the callback's channel answers on
  // the sub-window's engine only, and with that sub-window.
  auto answer = Call(sub_engine, "test/sub", "m");
  ASSERT_EQ(answer.kind, "success");
  EXPECT_EQ(std::get<int64_t>(answer.value),
            static_cast<int64_t>(reinterpret_cast<intptr_t>(window)));
  EXPECT_EQ(Call(engine_, "test/sub", "m").kind, "no answer");

  EXPECT_EQ(Call(engine_, kMultiWindow, "show", EncodableValue(id)).kind,
            "success");
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(IsWindowVisible(StandinSubWindow(other)));

  EXPECT_EQ(Call(engine_, kMultiWindow, "close", EncodableValue(id)).kind,
            "success");
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(StandinSubWindowEngine(id), nullptr);
  EXPECT_EQ(StandinEngineCount(), engines + 1);
  // A closed id is no longer known, so closing twice is an error; a "show" without any id gets the
  // same code.
  EXPECT_EQ(Call(engine_, kMultiWindow, "close", EncodableValue(id)).code,
            "no_window");
  EXPECT_EQ(Call(engine_, kMultiWindow, "show").code, "no_window");

  // The sub-window keeps its view filling the client area and offers its
  // messages to its engine first.
  HWND other_window = StandinSubWindow(other);
  SetWindowPos(other_window, nullptr, 0, 0, 640, 480,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND other_view = GetWindow(other_window, GW_CHILD);
  RECT client;
  RECT view_client;
  GetClientRect(other_window, &client);
  GetClientRect(other_view, &view_client);
  // A client rectangle starts at 0,0, so equal right and bottom edges mean equal sizes. Both are
  // below 640 by 480, which is the outer size with the frame.
  EXPECT_EQ(view_client.right, client.right);
  EXPECT_EQ(view_client.bottom, client.bottom);
  StandinConsumeTopLevelMessage(WM_APP + 7, 99);
  // The default window procedure returns 0 for such a message, so 99 can come only from the engine
  // having been asked.
  EXPECT_EQ(SendMessageW(other_window, WM_APP + 7, 0, 0), 99);
  StandinConsumeTopLevelMessage(0, 0);

  // Closing from the window itself, as the user would, ends its engine too.
  SendMessageW(StandinSubWindow(other), WM_CLOSE, 0, 0);
  // SendMessageW returns after the window has handled the message, so the engine can be checked at
  // once, without waiting.
  EXPECT_EQ(StandinSubWindowEngine(other), nullptr);
  EXPECT_EQ(StandinEngineCount(), engines);
  DesktopMultiWindowSetWindowCreatedCallback(nullptr);
}

}  // namespace
