// The start-up check that the application answers on its status route,
// before any MCP message is read.
#pragma once

#include <chrono>
#include <string>

#include "core/error.h"
#include "base/http_client.h"

namespace zandrel {

inline constexpr std::chrono::milliseconds PROBE_TIMEOUT{3'000};

// One GET of `status_url` without the token. Success only for status 200;
// the body is never read. Fails with
//   "Zandrel Notes is not reachable at {status_url}", caused by the client's
//       transport text and then, when it has one, its underlying error again;
//       or caused by "{url}: status code {status}" for a status of 400 or more;
//   "Zandrel Notes at {status_url} returned HTTP {status}" for any other status.
// {status_url} is shown without any password.
Status probe_application(const std::string& status_url);

// The same with the client's limits given by the caller.
Status probe_application(const std::string& status_url, const HttpOptions& options);

}  // namespace zandrel
