// A sub-window and its engine ended in either order. The multi-window
// plugin owns both and may keep an engine after its window is gone, or end
// the engine while its window stays; here the test plays that plugin, with
// a real window and a stand-in engine of its own.
#include "sub_window.h"

#include <gtest/gtest.h>

#include <flutter/dart_project.h>
#include <flutter/flutter_view_controller.h>

#include <memory>
#include <string>
#include <vector>

#include "channel_client.h"
#include "channel_tables.h"
#include "debug_log_capture.h"
#include "dwm_recorder.h"
#include "icon_probe.h"
#include "standin/control.h"
#include "sub_window_client.h"
#include "user_registry.h"

namespace {

HWND MakeWindow(const wchar_t* title) {
  return CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW, 100, 100,
                         800, 600, /*hWndParent=*/nullptr, /*hMenu=*/nullptr,
                         /*hInstance=*/nullptr, /*lpParam=*/nullptr);
}

// A sub-window as the plugin makes one: a top-level window, an engine with
// its view inside it, and the host's callback for it.
class PluginsSubWindow : public testing::Test {
 protected:
  void SetUp() override {
    window_ = MakeWindow(L"Zandrel Notes");
    ASSERT_NE(window_, nullptr);
    controller_ = std::make_unique<flutter::FlutterViewController>(
        800, 600, flutter::DartProject(L"data"));
    ASSERT_NE(controller_->view(), nullptr);
    view_ = controller_->view()->GetNativeWindow();
    SetParent(view_, window_);
    engine_ = StandinEngineOfView(view_);
    OnSubWindowCreated(controller_.get());
    big_ = IconOf(window_, ICON_BIG);
    small_ = IconOf(window_, ICON_SMALL);
    ASSERT_TRUE(IconIsAlive(big_));
    ASSERT_TRUE(IconIsAlive(small_));
  }

  void TearDown() override {
    controller_.reset();
    if (IsWindow(window_)) DestroyWindow(window_);
    if (holder_ != nullptr) DestroyWindow(holder_);
  }

  // The plugin destroys the window and keeps the engine: the view is
  // moved out first, so that it survives.
  void DestroyWindowKeepEngine() {
    holder_ = MakeWindow(L"holder");
    SetParent(view_, holder_);
    DestroyWindow(window_);
    ASSERT_FALSE(IsWindow(window_));
    ASSERT_TRUE(StandinHasHandler(engine_, kWindowChannelName));
  }

  HWND window_ = nullptr;
  HWND holder_ = nullptr;
  HWND view_ = nullptr;
  std::unique_ptr<flutter::FlutterViewController> controller_;
  FlutterDesktopEngineRef engine_ = nullptr;
  HICON big_ = nullptr;
  HICON small_ = nullptr;
};

TEST_F(PluginsSubWindow, CallsAfterItsWindowIsGoneActOnNothingAndAnswerAsEver) {
  DestroyWindowKeepEngine();

  // What an effect on a stale handle could still reach: the theme request
  // (which would go to the window manager with that handle) and this
  // thread's mouse capture (which the drag releases first).
  ScopedUserRegistry registry;
  registry.SetAppsUseLightTheme(0);
  HWND captured = MakeWindow(L"has the capture");
  SetCapture(captured);
  ASSERT_EQ(GetCapture(), captured);

  for (const ChannelTable::Method& method : kSubWindowTable.methods) {
    SCOPED_TRACE(method.name);
    DebugLogCapture log;
    DwmRecorder dwm;
    EXPECT_EQ(SendOnChannel(engine_, kWindowChannelName,
                            EncodeMethodCall(method.name)),
              EncodeSuccess(flutter::EncodableValue(true)));
    DispatchPendingMessages();
    std::vector<std::string> expected_log = {
        std::string(kSubWindowTable.called) + method.name};
    if (method.effect_line != nullptr) {
      expected_log.push_back(method.effect_line);
    }
    EXPECT_EQ(log.Lines(), expected_log);
    EXPECT_TRUE(dwm.Calls().empty());
    EXPECT_EQ(GetCapture(), captured);
    EXPECT_TRUE(IsWindow(captured));
  }
  EXPECT_EQ(SendOnChannel(engine_, kWindowChannelName,
                          EncodeMethodCall("Minimize")),
            std::vector<uint8_t>());
  ReleaseCapture();
  DestroyWindow(captured);
}

TEST_F(PluginsSubWindow, EngineEndingFirstTakesItsIconsBackFromTheWindow) {
  controller_.reset();
  ASSERT_TRUE(IsWindow(window_));

  // The window shows no dead icon: the host's icons were taken back
  // before they were destroyed.
  EXPECT_EQ(IconOf(window_, ICON_BIG), nullptr);
  EXPECT_EQ(IconOf(window_, ICON_SMALL), nullptr);
  EXPECT_FALSE(IconIsAlive(big_));
  EXPECT_FALSE(IconIsAlive(small_));
}

// The icon the application's WM_SETICON handed back is the application's
// now (it may show it elsewhere or destroy it itself): the host's release
// leaves it alive.
TEST_F(PluginsSubWindow, EngineEndingFirstLeavesAnIconTheApplicationGave) {
  HICON own = LoadIconW(/*hInstance=*/nullptr, IDI_APPLICATION);
  const auto handed_back = reinterpret_cast<HICON>(SendMessageW(
      window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(own)));
  ASSERT_EQ(handed_back, big_);

  controller_.reset();

  EXPECT_EQ(IconOf(window_, ICON_BIG), own);
  EXPECT_TRUE(IconIsAlive(own));
  EXPECT_TRUE(IconIsAlive(handed_back));
  EXPECT_EQ(IconOf(window_, ICON_SMALL), nullptr);
  EXPECT_FALSE(IconIsAlive(small_));
  DestroyIcon(handed_back);
}

}  // namespace
