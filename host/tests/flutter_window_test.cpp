#include "flutter_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "channel_client.h"
#include "debug_log_capture.h"
#include "dwm_recorder.h"
#include "standin/control.h"
#include "stderr_capture.h"
#include "user_registry.h"

namespace {

constexpr LogicalPoint kOrigin{10, 10};
constexpr LogicalSize kSize{1280, 720};

// The application bundle the build puts beside the test programs.
const flutter::DartProject kBundle(L"data");

// A FlutterWindow whose protected operations a test may call.
class TestFlutterWindow : public FlutterWindow {
 public:
  using FlutterWindow::FlutterWindow;
  void RunOnDestroy() { OnDestroy(); }
};

SIZE ClientSize(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return {client.right - client.left, client.bottom - client.top};
}

// Consumes nothing again when the test ends.
struct ConsumedTopLevelMessage {
  ConsumedTopLevelMessage(UINT message, LRESULT result) {
    StandinConsumeTopLevelMessage(message, result);
  }
  ~ConsumedTopLevelMessage() { StandinConsumeTopLevelMessage(0, 0); }
};

TEST(FlutterWindowCreate, RunsTheEngineInsideTheStillHiddenWindow) {
  DebugLogCapture log;
  StderrCapture error_output;
  TestFlutterWindow window(kBundle);
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  // The host's lines go to the debugger only.
  EXPECT_EQ(error_output.Finish(), "");
  HWND handle = window.GetWindowHandle();

  EXPECT_FALSE(IsWindowVisible(handle));
  ASSERT_EQ(StandinEngineCount(), 1u);
  FlutterDesktopEngineRef engine = StandinEngineAt(0);

  // The view is the one child, filling the client area.
  HWND view = GetWindow(handle, GW_CHILD);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(StandinEngineOfView(view), engine);
  const SIZE client = ClientSize(handle);
  const SIZE filled = ClientSize(view);
  EXPECT_EQ(filled.cx, client.cx);
  EXPECT_EQ(filled.cy, client.cy);
  EXPECT_EQ(GetFocus(), view);

  EXPECT_TRUE(StandinHasHandler(engine, "zandrel/window_native"));
  EXPECT_EQ(StandinRegistrationCount(engine), 13u);
  // A frame is scheduled once, so the view paints without waiting for input.
  EXPECT_EQ(StandinRedrawCount(StandinControllerOfEngine(engine)), 1);
  const std::vector<std::string> expected_log = {
      "[C++] FlutterWindow::OnCreate() called",
      "[C++] MethodChannel registered on zandrel/window_native",
  };
  EXPECT_EQ(log.Lines(), expected_log);
}

TEST(FlutterWindowCreate, LeavesShowingTheWindowToTheApplication) {
  TestFlutterWindow window(kBundle);
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND handle = window.GetWindowHandle();
  ASSERT_FALSE(IsWindowVisible(handle));

  // The application shows it through the window-manager plugin that the
  // host registered with the engine.
  ASSERT_TRUE(SendOnChannel(StandinEngineAt(0), "window_manager",
                            EncodeMethodCall("show"))
                  .has_value());
  EXPECT_TRUE(IsWindowVisible(handle));
}

TEST(FlutterWindowCreate, FailsWithoutPluginsOrChannelWhenEngineCannotStart) {
  DebugLogCapture log;
  StderrCapture error_output;
  TestFlutterWindow window(flutter::DartProject(L"no_such_bundle"));

  EXPECT_FALSE(window.Create(L"Zandrel Notes", kOrigin, kSize));

  EXPECT_NE(error_output.Finish().find("Failed to create view controller."),
            std::string::npos);
  const std::vector<std::string> expected_log = {
      "[C++] FlutterWindow::OnCreate() called"};
  EXPECT_EQ(log.Lines(), expected_log);
  // No engine is left to hold plugins or a channel.
  EXPECT_EQ(StandinEngineCount(), 0u);
  HWND handle = window.GetWindowHandle();
  ASSERT_TRUE(IsWindow(handle));
  EXPECT_EQ(GetWindow(handle, GW_CHILD), nullptr);
  EXPECT_FALSE(IsWindowVisible(handle));

  // The window keeps its failed controller until it goes. The engine would
  // not survive a message or a font reload passed to it (the stand-in
  // ends the process then); they reach only the window.
  for (UINT message : {WM_FONTCHANGE, WM_SIZE, WM_ACTIVATE, WM_SETFOCUS,
                       WM_DWMCOLORIZATIONCOLORCHANGED}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(SendMessageW(handle, message, 0, 0), 0);
  }
  SetWindowPos(handle, nullptr, 20, 20, 300, 200, SWP_NOZORDER);
  EXPECT_TRUE(IsWindow(handle));
}

// A main window made with its engine running, under a user registry whose
// app theme is dark.
class RunningWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    registry_.SetAppsUseLightTheme(0);
    ASSERT_TRUE(window_.Create(L"Zandrel Notes", kOrigin, kSize));
    handle_ = window_.GetWindowHandle();
    engine_ = StandinEngineAt(0);
  }

  ScopedUserRegistry registry_;
  TestFlutterWindow window_{kBundle};
  HWND handle_ = nullptr;
  FlutterDesktopEngineRef engine_ = nullptr;
};
using FlutterWindowMessages = RunningWindowTest;
using FlutterWindowDestroy = RunningWindowTest;

// A font change reloads the fonts and a colour change applies the theme,
// but only when the engine leaves the message: what it takes goes no
// further and answers with the engine's result.
TEST_F(FlutterWindowMessages, ReachTheWindowOnlyWhenTheEngineLeavesThem) {
  struct Case {
    UINT message;
    bool consumed;
    LRESULT result;
    int font_reloads;
    size_t theme_calls;
  };
  const Case cases[] = {
      {WM_FONTCHANGE, true, 7, 0, 0},
      {WM_DWMCOLORIZATIONCOLORCHANGED, true, 42, 0, 0},
      {WM_FONTCHANGE, false, 0, 1, 0},
      {WM_DWMCOLORIZATIONCOLORCHANGED, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message
                                    << (c.consumed ? ", consumed" : ", left"));
    std::optional<ConsumedTopLevelMessage> consumed;
    if (c.consumed) consumed.emplace(c.message, c.result);
    DwmRecorder dwm;
    const int reloads = StandinFontReloadCount(engine_);

    EXPECT_EQ(SendMessageW(handle_, c.message, 0, 0), c.result);
    EXPECT_EQ(StandinFontReloadCount(engine_), reloads + c.font_reloads);
    EXPECT_EQ(dwm.Calls().size(), c.theme_calls);
  }
}

TEST_F(FlutterWindowDestroy, EndsTheEngineAndMayRunAgain) {
  window_.RunOnDestroy();
  EXPECT_EQ(StandinEngineCount(), 0u);
  EXPECT_EQ(GetWindow(handle_, GW_CHILD), nullptr);
  // The channel's handler went with the engine.
  EXPECT_FALSE(SendOnChannel(engine_, "zandrel/window_native",
                             EncodeMethodCall("focusWindow"))
                   .has_value());

  // Without an engine, messages go straight to the window.
  EXPECT_EQ(SendMessageW(handle_, WM_FONTCHANGE, 0, 0), 0);
  DwmRecorder dwm;
  EXPECT_EQ(SendMessageW(handle_, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
  EXPECT_EQ(dwm.Calls().size(), 1u);

  window_.RunOnDestroy();
  EXPECT_TRUE(IsWindow(handle_));

  // Destroying the window runs it twice more, nested.
  window_.Destroy();
  EXPECT_FALSE(IsWindow(handle_));
}

TEST(FlutterWindowCreate, SecondCreateReplacesWindowAndEngine) {
  TestFlutterWindow window(kBundle);
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND first = window.GetWindowHandle();
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));

  EXPECT_FALSE(IsWindow(first));
  ASSERT_EQ(StandinEngineCount(), 1u);
  FlutterDesktopEngineRef engine = StandinEngineAt(0);
  EXPECT_EQ(StandinEngineOfView(GetWindow(window.GetWindowHandle(), GW_CHILD)),
            engine);
  EXPECT_EQ(StandinRegistrationCount(engine), 13u);
  EXPECT_TRUE(StandinHasHandler(engine, "zandrel/window_native"));
}

}  // namespace
