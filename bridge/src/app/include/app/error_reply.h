// The JSON-RPC error reply the bridge writes in place of the application's
// answer when a forward fails.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "base/json.h"

namespace zandrel {

inline constexpr int64_t FORWARD_ERROR_CODE = -32000;
inline constexpr const char* FORWARD_ERROR_PREFIX = "zandrel-mcp forward error: ";

// The "id" member of `message` when it is one JSON object holding one (the
// last one when repeated); null for anything else (no id, a batch, not JSON).
json::Value request_id_of(std::string_view message);

// {"error":{"code":-32000,"message":"zandrel-mcp forward error: {outermost}"},
//  "id":{id},"jsonrpc":"2.0"} as one compact line without its line feed.
// Only the error's outermost message is shown.
std::string build_error_reply(std::string_view message, const BridgeError& error);

// The reply build_error_reply() makes for a forward refused with `status`,
// whose error is "backend HTTP {status}", followed by ": " and the text of
// `body` (as UTF-8, each invalid sequence U+FFFD, without White_Space at
// either end) when there is any. It is handed to `write` in pieces of at
// most 128 KiB as it is made, so that it is never held whole beside the
// body, and everything it needs is allocated before the first piece: when
// memory runs out, std::bad_alloc comes before anything was written. Fails
// with the failure of `write`, which is then not called again.
Status write_refused_reply(std::string_view message, int status, std::string_view body,
                           const std::function<Status(std::string_view)>& write);

}  // namespace zandrel
