// Feeds arbitrary bytes to the HTTP client as the server's side of the
// connection (split_input.h: the input also chooses how the bytes are split
// into reads): status line, headers, interim heads, redirects and every body
// framing, read head and body as the bridge's forward does. Beyond not
// crashing or hanging: the outcome must not depend on how the bytes were
// split, so each input is also run unsplit and both outcomes must agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/http_client.h"
#include "split_input.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr char kToken[] = "t0ken";

// What one exchange came to, in a form two runs can be compared by.
struct Outcome {
  std::string transport_error;  // empty when a response came
  int status = 0;
  bool body_read = false;
  std::string body_or_error;

  bool operator==(const Outcome&) const = default;
};

Outcome exchange(const zandrel::fuzz::SplitInput& input) {
  using namespace zandrel;
  HttpRequest request{"POST", "http://127.0.0.1:9721/api/v1/mcp", {}, "{\"id\":1}"};
  request.set_header("Authorization", std::string("Bearer ") + kToken);
  request.set_header("Content-Type", "application/json");
  HttpOptions options;
  options.timeout = std::chrono::seconds(30);
  // Every connection, redirected ones included, gets the same bytes.
  options.connector = [&input](const Url&, Deadline, Deadline)
      -> Result<std::unique_ptr<ByteStream>> {
    return std::unique_ptr<ByteStream>(std::make_unique<fuzz::SplitByteStream>(input));
  };

  Outcome outcome;
  auto result = http_call(request, options);
  if (!result) {
    outcome.transport_error = result.error().full();
    check(!outcome.transport_error.empty());
    // The token is never part of a failure's text, unless the server wrote
    // it there itself.
    check(outcome.transport_error.find(kToken) == std::string::npos ||
          input.content().find(kToken) != std::string_view::npos);
    return outcome;
  }
  HttpResponse& response = result.value();
  outcome.status = response.status();
  check(outcome.status >= 0 && outcome.status <= 999);
  Result<platform::ByteBuffer> body = response.read_body();
  outcome.body_read = body.ok();
  outcome.body_or_error = body ? std::string(body->view()) : body.error().full();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zandrel::fuzz::SplitInput split(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const Outcome in_pieces = exchange(split);
  const Outcome whole = exchange(split.unsplit());
  if (!(in_pieces == whole)) {
    std::fprintf(stderr, "in pieces: [%s] %d [%s]\nwhole:     [%s] %d [%s]\n",
                 in_pieces.transport_error.c_str(), in_pieces.status,
                 in_pieces.body_or_error.c_str(), whole.transport_error.c_str(), whole.status,
                 whole.body_or_error.c_str());
    std::abort();
  }
  return 0;
}
