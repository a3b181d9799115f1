// The bridge's configuration: where the application's agent endpoint is,
// where its status route is, and the token, settled once at start-up.
#pragma once

#include <string>

#include "core/error.h"
#include "platform/env.h"

namespace zandrel {

inline constexpr const char* DEFAULT_ENDPOINT_URL = "http://localhost:9721/api/v1/mcp";
inline constexpr const char* ENDPOINT_SUFFIX = "/api/v1/mcp";
inline constexpr const char* STATUS_SUFFIX = "/api/v1/status";

struct BridgeConfig {
  std::string endpoint_url;
  std::string status_url;
  std::string token;  // opaque, possibly empty; never shown
};

// The endpoint URL from the value of ZANDREL_HTTP_URL: the value itself when
// set (even empty), the default when not set or not valid Unicode.
std::string endpoint_url_from(const platform::EnvValue& value);

// Fails with "ZANDREL_HTTP_URL must end with /api/v1/mcp (got: {value})",
// the value shown without any password, unless `endpoint_url` ends with the
// suffix byte for byte.
Status check_endpoint_suffix(const std::string& endpoint_url);

// `endpoint_url` with every "/api/v1/mcp", left to right, made "/api/v1/status".
std::string status_url_for(const std::string& endpoint_url);

}  // namespace zandrel
