// The application's side of a method channel, for tests: encodes a call
// with the standard method codec, delivers it to a stand-in engine as the
// UI code would, and hands back the raw answer.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_CLIENT_H_
#define ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_CLIENT_H_

#include <flutter/encodable_value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flutter_windows.h"

// The encoded call of `method` with `arguments` (null: no arguments).
std::vector<uint8_t> EncodeMethodCall(
    const std::string& method,
    std::unique_ptr<flutter::EncodableValue> arguments = nullptr);

// The call of `method` whose arguments are `argument_bytes` as they are,
// well-formed or not.
std::vector<uint8_t> EncodeMethodCallWithArgumentBytes(
    const std::string& method, const std::vector<uint8_t>& argument_bytes);

// The encoded success answer carrying `value`.
std::vector<uint8_t> EncodeSuccess(const flutter::EncodableValue& value);

// Delivers `message` on `channel` of `engine`. The answer's bytes (empty:
// not implemented), or nothing when no handler answered exactly once.
std::optional<std::vector<uint8_t>> SendOnChannel(
    FlutterDesktopEngineRef engine, const char* channel,
    const std::vector<uint8_t>& message);

#endif  // ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_CLIENT_H_
