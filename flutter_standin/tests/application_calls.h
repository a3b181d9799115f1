// Test helpers that speak as the application: encode a method call, send
// it to an engine's channel through the test control, and decode the
// answer.
#ifndef FLUTTER_STANDIN_TESTS_APPLICATION_CALLS_H_
#define FLUTTER_STANDIN_TESTS_APPLICATION_CALLS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flutter/encodable_value.h"
#include "flutter/method_result_functions.h"
#include "flutter/standard_method_codec.h"
#include "standin/control.h"

namespace standin_test {

struct Answer {
  // "no answer" (no handler, or not exactly one answer), "undecodable",
  // "success", "error" or "not implemented".
  std::string kind = "no answer";
  flutter::EncodableValue value;  // success value or error details
  std::string code;
};

inline std::vector<uint8_t> EncodeCall(
    const std::string& method,
    const flutter::EncodableValue& arguments = flutter::EncodableValue()) {
  return *flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(
      flutter::MethodCall<flutter::EncodableValue>(
          method, std::make_unique<flutter::EncodableValue>(arguments)));
}

inline Answer SendBytes(FlutterDesktopEngineRef engine,
                        const std::string& channel,
                        const std::vector<uint8_t>& message) {
  Answer answer;
  const uint8_t* reply = nullptr;
  size_t reply_size = 0;
  if (!StandinSendPlatformMessage(engine, channel.c_str(), message.data(),
                                  message.size(), &reply, &reply_size)) {
    return answer;
  }
  flutter::MethodResultFunctions<flutter::EncodableValue> result(
      [&answer](const flutter::EncodableValue* value) {
        answer.kind = "success";
        if (value != nullptr) answer.value = *value;
      },
      [&answer](const std::string& code, const std::string&,
                const flutter::EncodableValue* details) {
        answer.kind = "error";
        answer.code = code;
        if (details != nullptr) answer.value = *details;
      },
      [&answer]() { answer.kind = "not implemented"; });
  if (!flutter::StandardMethodCodec::GetInstance()
           .DecodeAndProcessResponseEnvelope(reply, reply_size, &result)) {
    answer.kind = "undecodable";
  }
  return answer;
}

inline Answer Call(FlutterDesktopEngineRef engine,
                   const std::string& channel,
                   const std::string& method,
                   const flutter::EncodableValue& arguments = flutter::EncodableValue()) {
  return SendBytes(engine, channel, EncodeCall(method, arguments));
}

}  // namespace standin_test

#endif  // FLUTTER_STANDIN_TESTS_APPLICATION_CALLS_H_
