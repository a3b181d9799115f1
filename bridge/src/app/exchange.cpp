#include "app/exchange.h"

#include <new>

#include "base/url.h"
#include "core/utf8.h"

namespace zandrel {

namespace {

// Where a forward was when memory ran out: the error it then fails with.
enum class Stage { Exchange, Body, StatusText };

Result<ForwardOutcome> forward(const BridgeConfig& config, const std::string& message,
                               const HttpOptions& options, Stage& stage, int& status) {
  HttpRequest request{"POST", config.endpoint_url, {}, message};
  request.set_header("Authorization", "Bearer " + config.token);
  request.set_header("Content-Type", "application/json");

  auto called = http_call(request, options);
  if (!called) return BridgeError("HTTP error: " + called.error().full());
  auto& response = called.value();
  // A 204 announces that there is nothing to hand on; its body is never read.
  if (response.status() == 204) return ForwardOutcome{ForwardOutcome::Kind::NoReply, {}};

  stage = Stage::Body;
  auto body = response.read_body();
  if (!body) return std::move(body).error().context("reading response body");
  if (response.status() >= 200 && response.status() <= 299) {
    return ForwardOutcome{ForwardOutcome::Kind::Reply, std::move(body).value()};
  }
  stage = Stage::StatusText;
  status = response.status();
  const std::string text = utf8_lossy(body.value().view());
  const std::string_view trimmed = trim_unicode_whitespace(text);
  std::string outer = "backend HTTP " + std::to_string(response.status());
  if (!trimmed.empty()) outer.append(": ").append(trimmed);
  return BridgeError(std::move(outer));
}

}  // namespace

Result<ForwardOutcome> forward_message(const BridgeConfig& config, const std::string& message) {
  HttpOptions options;
  options.timeout = FORWARD_TIMEOUT;
  return forward_message(config, message, options);
}

Result<ForwardOutcome> forward_message(const BridgeConfig& config, const std::string& message,
                                       const HttpOptions& options) {
  Stage stage = Stage::Exchange;
  int status = 0;
  try {
    return forward(config, message, options, stage, status);
  } catch (const std::bad_alloc&) {
    // Memory ran out: this forward fails, and the bridge goes on with the
    // next message once what the forward held is released.
    switch (stage) {
      case Stage::Exchange:
        return BridgeError("HTTP error: " + strip_url_password(config.endpoint_url) + ": " +
                           OUT_OF_MEMORY);
      case Stage::Body:
        return BridgeError(OUT_OF_MEMORY).context("reading response body");
      case Stage::StatusText:
        // The status is known; its body was too large to be copied as text.
        return BridgeError(OUT_OF_MEMORY).context("backend HTTP " + std::to_string(status));
    }
    return BridgeError(OUT_OF_MEMORY);
  }
}

}  // namespace zandrel
