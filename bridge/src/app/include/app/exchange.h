// Forwarding one MCP message to the application's agent endpoint and turning
// the answer into what the forwarding loop writes.
#pragma once

#include <chrono>
#include <string>

#include "app/config.h"
#include "core/error.h"
#include "platform/byte_buffer.h"
#include "base/http_client.h"

namespace zandrel {

inline constexpr std::chrono::milliseconds FORWARD_TIMEOUT{30'000};

struct ForwardOutcome {
  enum class Kind {
    Reply,    // any 2xx but 204: `body` goes to the client as it came
    NoReply,  // 204: nothing goes to the client
  };
  Kind kind = Kind::NoReply;
  platform::ByteBuffer body;
};

// Posts `message` to config.endpoint_url with the bearer token on a fresh
// connection. Fails with one of:
//   "HTTP error: {transport text}"                (no usable response)
//   "reading response body", caused by the read failure (OUT_OF_MEMORY
//                                                 when memory ran out)
//   "backend HTTP {status}" [": {trimmed body text}"]   (status not 2xx)
Result<ForwardOutcome> forward_message(const BridgeConfig& config, const std::string& message);

// The same with the client's limits given by the caller.
Result<ForwardOutcome> forward_message(const BridgeConfig& config, const std::string& message,
                                       const HttpOptions& options);

}  // namespace zandrel
