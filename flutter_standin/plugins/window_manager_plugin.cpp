// Stand-in of window_manager_plugin.dll. The application shows its main
// window through this plugin (the host never does), so the stand-in does
// real work: on the channel "window_manager" the methods "show", "hide"
// and "minimize" act on the top-level window that holds the engine's view,
// and answer success with null. Other methods are not implemented.
#include <window_manager/window_manager_plugin.h>

#include <flutter/encodable_value.h>
#include <flutter/standard_method_codec.h>
#include <flutter_windows.h>
#include <standin/control.h>

#include <memory>
#include <vector>

#include "method_call_reply.h"

namespace {

using standin_plugin::DecodeCallOrReply;
using standin_plugin::Reply;

constexpr char kChannel[] = "window_manager";

// The window that holds the view now: the view is parked elsewhere until
// the host embeds it, so this is looked up at each call.
HWND TopLevelWindow(FlutterDesktopPluginRegistrarRef registrar) {
  HWND view = FlutterDesktopViewGetHWND(
      FlutterDesktopPluginRegistrarGetView(registrar));
  return view != nullptr ? GetAncestor(view, GA_ROOT) : nullptr;
}

void HandleMessage(FlutterDesktopMessengerRef messenger,
                   const FlutterDesktopMessage* message,
                   void* user_data) {
  auto registrar = static_cast<FlutterDesktopPluginRegistrarRef>(user_data);
  const flutter::StandardMethodCodec& codec =
      flutter::StandardMethodCodec::GetInstance();
  auto call = DecodeCallOrReply(messenger, message, kChannel);
  if (!call) return;
  int show_command;
  const std::string& method = call->method_name();
  if (method == "show") {
    show_command = SW_SHOW;
  } else if (method == "hide") {
    show_command = SW_HIDE;
  } else if (method == "minimize") {
    show_command = SW_MINIMIZE;
  } else {
    Reply(messenger, message, nullptr);
    return;
  }
  HWND window = TopLevelWindow(registrar);
  if (window == nullptr) {
    auto error = codec.EncodeErrorEnvelope("no_window",
                                           "the engine has no view yet");
    Reply(messenger, message, error.get());
    return;
  }
  ShowWindow(window, show_command);
  auto success = codec.EncodeSuccessEnvelope();
  Reply(messenger, message, success.get());
}

}  // namespace

void WindowManagerPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "window_manager_plugin.dll");
  FlutterDesktopMessengerSetCallback(
      FlutterDesktopPluginRegistrarGetMessenger(registrar), kChannel,
      &HandleMessage, registrar);
}
