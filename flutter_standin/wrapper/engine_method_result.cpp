#include "flutter/engine_method_result.h"

#include <iostream>
#include <utility>

namespace flutter {
namespace internal {

ReplyManager::ReplyManager(BinaryReply reply_handler)
    : reply_handler_(std::move(reply_handler)) {}

ReplyManager::~ReplyManager() {
  // As the engine's wrapper does: a warning, and no reply at all, so the
  // application's reply callback never runs.
  if (reply_handler_) {
    std::cerr << "Warning: a method call was left unanswered; the caller "
                 "gets no reply."
              << std::endl;
  }
}

void ReplyManager::SendResponseData(const std::vector<uint8_t>* data) {
  if (!reply_handler_) {
    std::cerr << "Error: a method call can be answered only once; the "
                 "further answer is ignored."
              << std::endl;
    return;
  }
  // Taken out first: the answer is sent once even if sending re-enters.
  BinaryReply reply = std::move(reply_handler_);
  reply_handler_ = nullptr;
  if (data == nullptr || data->empty()) {
    reply(nullptr, 0);
  } else {
    reply(data->data(), data->size());
  }
}

}  // namespace internal
}  // namespace flutter
