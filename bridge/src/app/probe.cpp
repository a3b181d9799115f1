/*
 * Sends one GET through http_call and sorts the outcome: a failed call, a status of 400 or more,
 * or a lower one, of which 200 alone passes. The shorter overload only sets the timeout and hands
 * on to the other. Messages built here show the URL without its password, while the request keeps
 * it as given.
 */
#include "app/probe.h"

#include <new>
#include <optional>

#include "base/url.h"

namespace zandrel {

Status probe_application(const std::string& status_url) {
  HttpOptions options;
  options.timeout = PROBE_TIMEOUT;
  return probe_application(status_url, options);
}

Status probe_application(const std::string& status_url, const HttpOptions& options) {
  const std::string shown = strip_url_password(status_url);
  const HttpRequest request{"GET", status_url, {}, std::nullopt};
  std::optional<Result<HttpResponse>> answer;
  try {
    answer.emplace(http_call(request, options));
  } catch (const std::bad_alloc&) {
    return BridgeError("Zandrel Notes is not reachable at " + shown).caused_by(OUT_OF_MEMORY);
  }
  auto& called = *answer;
  if (!called) {
    const BridgeError& failure = called.error();
    BridgeError error = BridgeError("Zandrel Notes is not reachable at " + shown).caused_by(failure.full());
    // The cause twice, on purpose: the fatal line keeps the form agent hosts and users match on.
    if (!failure.causes().empty()) error = std::move(error).caused_by(failure.causes());
    return error;
  }
  const auto& response = called.value();
  // http_call has already followed the redirects it could, so a 304, for instance, passes this
  // test and ends in the last return.
  if (response.status() >= 400) {
    return BridgeError("Zandrel Notes is not reachable at " + shown)
        .caused_by(response.status_error_text());
  }
  if (response.status() == 200) return {};
  return BridgeError("Zandrel Notes at " + shown + " returned HTTP " +
                     std::to_string(response.status()));
}

}  // namespace zandrel
