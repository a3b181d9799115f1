// Stand-in of desktop_multi_window_plugin.dll. On the channel
// "mixin.one/flutter_multi_window" of the engine it is registered with:
//   "createWindow" (any arguments): makes a hidden top-level window with an
//     engine and a view of its own, from the bundle's "data" folder, calls
//     the window-created callback with the new view controller, and
//     answers the new window's id (int64, from 1).
//   "show" / "close" (argument: the id, int32 or int64): shows the window /
//     destroys it with its engine. Both answer success with null, or the
//     error "no_window" for an unknown id.
// Other methods are not implemented. Sub-window engines get no plugins.
#include <desktop_multi_window/desktop_multi_window_plugin.h>

#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/standard_method_codec.h>
#include <flutter_windows.h>
#include <standin/control.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "method_call_reply.h"

namespace {

using standin_plugin::DecodeCallOrReply;
using standin_plugin::Reply;

constexpr char kChannel[] = "mixin.one/flutter_multi_window";
constexpr wchar_t kWindowClass[] = L"ZANDREL_STANDIN_SUB_WINDOW";
constexpr int kWidth = 800;
constexpr int kHeight = 600;

WindowCreatedCallback window_created_callback = nullptr;

struct SubWindow {
  HWND window = nullptr;
  std::unique_ptr<flutter::FlutterViewController> controller;
};

// Never freed: sub-windows that are still open at exit are not torn down
// while the process unloads its libraries.
std::map<int64_t, SubWindow>& SubWindows() {
  static auto* windows = new std::map<int64_t, SubWindow>();
  return *windows;
}

int64_t next_id = 1;

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

SubWindow* FindSubWindow(HWND window) {
  for (auto& [id, sub_window] : SubWindows()) {
    if (sub_window.window == window) return &sub_window;
  }
  return nullptr;
}

LRESULT CALLBACK SubWindowProc(HWND window,
                               UINT message,
                               WPARAM wparam,
                               LPARAM lparam) noexcept {
  SubWindow* sub_window = FindSubWindow(window);
  if (sub_window != nullptr && sub_window->controller) {
    std::optional<LRESULT> consumed =
        sub_window->controller->HandleTopLevelWindowProc(window, message,
                                                         wparam, lparam);
    if (consumed) return *consumed;
  }
  switch (message) {
    case WM_SIZE:
      if (sub_window != nullptr && sub_window->controller) {
        RECT client;
        GetClientRect(window, &client);
        MoveWindow(sub_window->controller->view()->GetNativeWindow(), 0, 0,
                   client.right, client.bottom, TRUE);
      }
      return 0;
    case WM_DESTROY:
      for (auto it = SubWindows().begin(); it != SubWindows().end(); ++it) {
        if (it->second.window == window) {
          StandinForgetSubWindow(it->first);
          // Ends the view and the engine with all its handlers.
          std::unique_ptr<flutter::FlutterViewController> controller =
              std::move(it->second.controller);
          SubWindows().erase(it);
          controller.reset();
          break;
        }
      }
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool RegisterWindowClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW window_class = {};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &SubWindowProc;
    window_class.hInstance = ThisModule();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    registered = RegisterClassW(&window_class) != 0;
  }
  return registered;
}

std::string ArgumentText(const flutter::EncodableValue* arguments) {
  if (arguments != nullptr) {
    if (const auto* text = std::get_if<std::string>(arguments)) return *text;
  }
  return std::string();
}

// Returns the new window's id, or 0 when it could not be made.
int64_t CreateSubWindow(const flutter::EncodableValue* arguments) {
  if (!RegisterWindowClass()) return 0;
  HWND window = CreateWindowExW(
      0, kWindowClass, L"Zandrel Notes", WS_OVERLAPPEDWINDOW, 100, 100,
      kWidth, kHeight, /*hWndParent=*/nullptr, /*hMenu=*/nullptr,
      ThisModule(), /*lpParam=*/nullptr);
  if (window == nullptr) return 0;

  int64_t id = next_id++;
  flutter::DartProject project(L"data");
  project.set_dart_entrypoint_arguments(
      {"multi_window", std::to_string(id), ArgumentText(arguments)});
  RECT client;
  GetClientRect(window, &client);
  auto controller = std::make_unique<flutter::FlutterViewController>(
      client.right, client.bottom, project);
  if (!controller->engine() || !controller->view()) {
    DestroyWindow(window);
    return 0;
  }
  HWND view = controller->view()->GetNativeWindow();
  SetParent(view, window);
  MoveWindow(view, 0, 0, client.right, client.bottom, TRUE);

  SubWindow& sub_window = SubWindows()[id];
  sub_window.window = window;
  sub_window.controller = std::move(controller);
  StandinRecordSubWindow(id, window, StandinEngineOfView(view));
  if (window_created_callback != nullptr) {
    window_created_callback(sub_window.controller.get());
  }
  return id;
}

void HandleMessage(FlutterDesktopMessengerRef messenger,
                   const FlutterDesktopMessage* message,
                   void* /*user_data*/) {
  const flutter::StandardMethodCodec& codec =
      flutter::StandardMethodCodec::GetInstance();
  auto call = DecodeCallOrReply(messenger, message, kChannel);
  if (!call) return;
  const std::string& method = call->method_name();
  if (method == "createWindow") {
    const flutter::EncodableValue id(CreateSubWindow(call->arguments()));
    auto reply = std::get<int64_t>(id) != 0
                     ? codec.EncodeSuccessEnvelope(&id)
                     : codec.EncodeErrorEnvelope(
                           "create_failed",
                           "the sub-window's engine could not start");
    Reply(messenger, message, reply.get());
    return;
  }
  if (method != "show" && method != "close") {
    Reply(messenger, message, nullptr);
    return;
  }
  const flutter::EncodableValue* arguments = call->arguments();
  bool has_id = arguments != nullptr &&
                (std::holds_alternative<int32_t>(*arguments) ||
                 std::holds_alternative<int64_t>(*arguments));
  auto found = has_id ? SubWindows().find(arguments->LongValue())
                      : SubWindows().end();
  if (found == SubWindows().end()) {
    auto error = codec.EncodeErrorEnvelope("no_window", "no such window");
    Reply(messenger, message, error.get());
    return;
  }
  if (method == "show") {
    ShowWindow(found->second.window, SW_SHOW);
  } else {
    DestroyWindow(found->second.window);
  }
  auto success = codec.EncodeSuccessEnvelope();
  Reply(messenger, message, success.get());
}

}  // namespace

void DesktopMultiWindowPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "desktop_multi_window_plugin.dll");
  FlutterDesktopMessengerSetCallback(
      FlutterDesktopPluginRegistrarGetMessenger(registrar), kChannel,
      &HandleMessage, nullptr);
}

void DesktopMultiWindowSetWindowCreatedCallback(
    WindowCreatedCallback callback) {
  window_created_callback = callback;
}
