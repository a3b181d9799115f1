/*
 * Settles the agent endpoint URL and derives the status URL by plain text replacement, which
 * relies on the suffix check having passed.
 */
#include "app/config.h"

#include <string_view>

#include "base/url.h"

namespace zandrel {

std::string endpoint_url_from(const platform::EnvValue& value) {
  // A set but empty value is kept, so it fails the suffix check instead of falling back to the
  // default.
  if (value.status == platform::EnvStatus::Set) return value.value;
  return DEFAULT_ENDPOINT_URL;
}

Status check_endpoint_suffix(const std::string& endpoint_url) {
  if (std::string_view(endpoint_url).ends_with(ENDPOINT_SUFFIX)) return {};
  return BridgeError(std::string("ZANDREL_HTTP_URL must end with ") + ENDPOINT_SUFFIX +
                     " (got: " + strip_url_password(endpoint_url) + ")");
}

std::string status_url_for(const std::string& endpoint_url) {
  const std::string_view from = ENDPOINT_SUFFIX;
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = endpoint_url.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(endpoint_url, pos, hit - pos).append(STATUS_SUFFIX);
    pos = hit + from.size();
  }
  // Copies what follows the last match; with no match `pos` is still 0 and the URL comes back
  // unchanged.
  out.append(endpoint_url, pos, std::string::npos);
  return out;
}

}  // namespace zandrel
