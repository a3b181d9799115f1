/*
 * Plays the UI code's part in opening a sub-window: one call creates it, the returned id leads to
 * its window and engine, and a second call shows it. Both answers pass through DecodeSuccess,
 * which turns a reply into an optional value.
 */
#include "sub_window_client.h"

#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>

#include <memory>

#include "channel_client.h"
#include "standin/control.h"

namespace {

constexpr char kMultiWindowChannel[] = "mixin.one/flutter_multi_window";

}  // namespace

std::optional<OpenedSubWindow> OpenSubWindow(
    FlutterDesktopEngineRef main_engine) {
  std::optional<std::vector<uint8_t>> created =
      SendOnChannel(main_engine, kMultiWindowChannel,
                    EncodeMethodCall("createWindow"));
  if (!created) return std::nullopt;
  std::optional<flutter::EncodableValue> id = DecodeSuccess(*created);
  // The type must match exactly: an id encoded as a 32-bit integer would be refused here.
  if (!id || !std::holds_alternative<int64_t>(*id)) return std::nullopt;

  OpenedSubWindow opened;
  opened.id = std::get<int64_t>(*id);
  opened.window = StandinSubWindow(opened.id);
  opened.engine = StandinSubWindowEngine(opened.id);
  std::optional<std::vector<uint8_t>> shown = SendOnChannel(
      main_engine, kMultiWindowChannel,
      EncodeMethodCall("show",
                       std::make_unique<flutter::EncodableValue>(opened.id)));
  // Only success counts here; the value that "show" answers with is ignored, even if it is null.
  if (!shown || !DecodeSuccess(*shown)) return std::nullopt;
  return opened;
}

std::optional<flutter::EncodableValue> DecodeSuccess(
    const std::vector<uint8_t>& reply) {
  std::optional<flutter::EncodableValue> value;
  flutter::MethodResultFunctions<flutter::EncodableValue> result(
      [&value](const flutter::EncodableValue* success) {
        // A success without a value becomes a null EncodableValue, so the optional is still
        // engaged. An error answer finds no handler and leaves it empty.
        value = success != nullptr ? *success : flutter::EncodableValue();
      },
      nullptr, nullptr);
  if (!flutter::StandardMethodCodec::GetInstance()
           .DecodeAndProcessResponseEnvelope(reply.data(), reply.size(),
                                             &result)) {
    return std::nullopt;
  }
  return value;
}

void DispatchPendingMessages() {
  MSG message;
  // PeekMessageW returns at once when the queue is empty, where GetMessageW would block. Messages
  // posted during a dispatch are handled too, as the loop runs until none is left.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
