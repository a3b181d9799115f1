#include "app/exchange.h"

#include "core/utf8.h"

namespace zandrel {

Result<ForwardOutcome> forward_message(const BridgeConfig& config, const std::string& message) {
  HttpOptions options;
  options.timeout = FORWARD_TIMEOUT;
  return forward_message(config, message, options);
}

Result<ForwardOutcome> forward_message(const BridgeConfig& config, const std::string& message,
                                       const HttpOptions& options) {
  HttpRequest request{"POST", config.endpoint_url, {}, message};
  request.set_header("Authorization", "Bearer " + config.token);
  request.set_header("Content-Type", "application/json");

  auto called = http_call(request, options);
  if (auto* failure = std::get_if<TransportError>(&called)) {
    return BridgeError("HTTP error: " + failure->text());
  }
  auto& response = std::get<HttpResponse>(called);
  // A 204 announces that there is nothing to hand on; its body is never read.
  if (response.status() == 204) return ForwardOutcome{ForwardOutcome::Kind::NoReply, {}};

  auto body = response.read_body();
  if (!body) return std::move(body).error().context("reading response body");
  if (response.status() >= 200 && response.status() <= 299) {
    return ForwardOutcome{ForwardOutcome::Kind::Reply, std::move(body).value()};
  }
  const std::string text = utf8_lossy(body.value());
  const std::string_view trimmed = trim_unicode_whitespace(text);
  std::string outer = "backend HTTP " + std::to_string(response.status());
  if (!trimmed.empty()) outer.append(": ").append(trimmed);
  return BridgeError(std::move(outer));
}

}  // namespace zandrel
