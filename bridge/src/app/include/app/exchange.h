// Forwarding one MCP message to the application's agent endpoint and turning
// the answer into what the forwarding loop writes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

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
    Refused,  // any other status: the forward failed, and its error reply
              // shows `status` and the text of `body` (write_refused_reply()).
              // The body stays as it came rather than being copied into
              // text, so that a large one is held once.
  };
  Kind kind = Kind::NoReply;
  platform::ByteBuffer body;
  int status = 0;  // the answer's status
};

// "backend HTTP {status}": how the error of a refused forward begins.
std::string backend_status_message(int status);

// Posts `message` to config.endpoint_url with the bearer token on a fresh
// connection: Reply, NoReply, or Refused for a status outside 2xx. Fails
// with one of:
//   "HTTP error: {transport text}"                (no usable response)
//   "reading response body", caused by the read failure (OUT_OF_MEMORY
//                                                 when memory ran out)
//   "backend HTTP {status}"                       (a status outside 2xx
//                                                 whose body memory cannot hold)
// The message is sent from where it lies, not copied.
Result<ForwardOutcome> forward_message(const BridgeConfig& config, std::string_view message);

// The same with the client's limits given by the caller.
Result<ForwardOutcome> forward_message(const BridgeConfig& config, std::string_view message,
                                       const HttpOptions& options);

}  // namespace zandrel
