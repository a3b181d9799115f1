// The application file's sub-window entries, as a whole-program run uses
// them: the stand-in application opens a sub-window beside the main window
// through the multi-window plugin and calls the sub-window's channels.
#include <desktop_multi_window/desktop_multi_window_plugin.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/method_channel.h"
#include "flutter/standard_method_codec.h"
#include "standin/control.h"

namespace {

using flutter::EncodableValue;

// Opens "test/sub" on every new sub-window's engine, answering with the
// method's name, as a host's callback opens its channel.
void OpenTestChannel(void* flutter_view_controller) {
  auto* controller =
      static_cast<flutter::FlutterViewController*>(flutter_view_controller);
  flutter::MethodChannel<EncodableValue> channel(
      controller->engine()->messenger(), "test/sub",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [](const flutter::MethodCall<EncodableValue>& call,
         std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
        result->Success(EncodableValue(call.method_name()));
      });
}

std::wstring ReportPath() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"standin_sub_window_report_" +
         std::to_wstring(GetCurrentProcessId()) + L".txt";
}

std::string ReadAndDelete(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)),
                   std::istreambuf_iterator<char>());
  file.close();
  DeleteFileW(path.c_str());
  return text;
}

TEST(StartupSubWindow, OpensOneBesideTheMainWindowAndCallsItsChannels) {
  const std::wstring report = ReportPath();
  DeleteFileW(report.c_str());
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", report.c_str());
  SetEnvironmentVariableW(
      L"ZANDREL_STANDIN_STARTUP",
      L"sub-window test/sub early; open-sub-window ; sub-window test/sub ping;"
      L"sub-window no/such ping");
  DesktopMultiWindowSetWindowCreatedCallback(&OpenTestChannel);

  // The main window as the host makes it, with the multi-window plugin.
  HWND main_window = CreateWindowExW(
      0, L"STATIC", L"Zandrel Notes", WS_OVERLAPPEDWINDOW, 10, 10, 640, 360,
      nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main_window, nullptr);
  flutter::FlutterViewController controller(640, 360,
                                            flutter::DartProject(L"data"));
  ASSERT_NE(controller.view(), nullptr);
  SetParent(controller.view()->GetNativeWindow(), main_window);
  DesktopMultiWindowPluginRegisterWithRegistrar(
      controller.engine()->GetRegistrarForPlugin("DesktopMultiWindowPlugin"));
  ASSERT_EQ(StandinSubWindow(1), nullptr);  // nothing before the loop runs

  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STARTUP", nullptr);
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", nullptr);
  DesktopMultiWindowSetWindowCreatedCallback(nullptr);

  EXPECT_EQ(ReadAndDelete(report),
            "started\n"
            "call sub-window test/sub early -> no answer\n"
            "started [multi_window] [1] []\n"
            "call mixin.one/flutter_multi_window createWindow -> success\n"
            "call mixin.one/flutter_multi_window show -> success\n"
            "call sub-window test/sub ping -> success\n"
            "call sub-window no/such ping -> no answer\n"
            "ready\n");
  HWND sub_window = StandinSubWindow(1);
  ASSERT_NE(sub_window, nullptr);
  EXPECT_TRUE(IsWindowVisible(sub_window));
  EXPECT_FALSE(IsWindowVisible(main_window));  // the script did not show it
  RECT main_rect;
  RECT sub_rect;
  GetWindowRect(main_window, &main_rect);
  GetWindowRect(sub_window, &sub_rect);
  EXPECT_GT(sub_rect.left, main_rect.right);
  EXPECT_EQ(sub_rect.top, main_rect.top);
  // The shown sub-window stays for the process's end: destroying it would
  // wait for a window manager that Xvfb does not have.
  DestroyWindow(main_window);
}

}  // namespace
