// Feeds arbitrary bytes to the forwarding loop's message reader as standard
// input (split_input.h: the input also chooses how the bytes are split into
// reads). Beyond not crashing: the messages must be exactly those of a plain
// model of the line rules (lines end at a line feed, the trailing run of
// carriage returns and line feeds goes, blank lines are skipped, a line that
// is not UTF-8 stops the reading), with a UTF-8 check of its own, whatever
// the split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/forwarding_loop.h"
#include "core/utf8.h"
#include "split_input.h"
#include "utf8_model.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Messages {
  std::vector<std::string> messages;
  bool invalid_utf8 = false;  // reading stopped at a line that is not UTF-8

  bool operator==(const Messages&) const = default;
};

Messages model(std::string_view input) {
  Messages out;
  while (!input.empty()) {
    const size_t lf = input.find('\n');
    const size_t length = lf == std::string_view::npos ? input.size() : lf + 1;
    std::string_view line = input.substr(0, length);
    input.remove_prefix(length);
    if (!zandrel::fuzz::well_formed_utf8(line)) {
      out.invalid_utf8 = true;
      break;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (!line.empty()) out.messages.emplace_back(line);
  }
  return out;
}

Messages read_all(const zandrel::fuzz::SplitInput& input) {
  zandrel::fuzz::SplitInputSource source(input);
  zandrel::MessageReader reader(source);
  Messages out;
  for (;;) {
    auto message = reader.read_message();
    if (!message) {
      check(message.error().full() == "stream did not contain valid UTF-8");
      out.invalid_utf8 = true;
      return out;
    }
    if (!message.value()) return out;
    check(!message.value()->empty());
    out.messages.emplace_back(message.value()->view());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zandrel::fuzz::SplitInput split(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const Messages read = read_all(split);
  check(read == model(split.content()));
  check(zandrel::is_valid_utf8(split.content()) == zandrel::fuzz::well_formed_utf8(split.content()));
  return 0;
}
