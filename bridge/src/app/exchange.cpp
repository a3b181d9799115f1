#include "app/exchange.h"

#include <new>

#include "base/url.h"

namespace zandrel {

namespace {

// Where a forward was when memory ran out: the error it then fails with.
enum class Stage { Exchange, Body, RefusedBody };

Result<ForwardOutcome> forward(const BridgeConfig& config, std::string_view message,
                               const HttpOptions& options, Stage& stage, int& status) {
  HttpRequest request{"POST", config.endpoint_url, {}, message};
  request.set_header("Authorization", "Bearer " + config.token);
  request.set_header("Content-Type", "application/json");

  auto called = http_call(request, options);
  if (!called) return BridgeError("HTTP error: " + called.error().full());
  auto& response = called.value();
  status = response.status();
  // A 204 announces that there is nothing to hand on; its body is never read.
  if (status == 204) return ForwardOutcome{ForwardOutcome::Kind::NoReply, {}, status};

  const bool success = status >= 200 && status <= 299;
  stage = success ? Stage::Body : Stage::RefusedBody;
  auto body = response.read_body();
  if (!body) {
    // A refusal whose body memory cannot hold is told by its status alone.
    if (stage == Stage::RefusedBody && body.error().kind() == ErrorKind::OutOfMemory) {
      return std::move(body).error().context(backend_status_message(status));
    }
    return std::move(body).error().context("reading response body");
  }
  return ForwardOutcome{success ? ForwardOutcome::Kind::Reply : ForwardOutcome::Kind::Refused,
                        std::move(body).value(), status};
}

}  // namespace

std::string backend_status_message(int status) { return "backend HTTP " + std::to_string(status); }

Result<ForwardOutcome> forward_message(const BridgeConfig& config, std::string_view message) {
  HttpOptions options;
  options.timeout = FORWARD_TIMEOUT;
  return forward_message(config, message, options);
}

Result<ForwardOutcome> forward_message(const BridgeConfig& config, std::string_view message,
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
      case Stage::RefusedBody:
        // The status is known; its body is more than memory holds.
        return BridgeError(OUT_OF_MEMORY).context(backend_status_message(status));
    }
    return BridgeError(OUT_OF_MEMORY);
  }
}

}  // namespace zandrel
