// Prints how fast the JSON reader and writer go on the shapes the bridge
// meets: a typical JSON-RPC request (read once per failed forward to find
// its id) and a large document with every kind of value.
//
//   build/native/bin/json_bench
#include <cstdio>
#include <ctime>
#include <string>

#include "base/json.h"

namespace {

// Keeps the measured work from being optimised away.
volatile size_t g_sink = 0;

std::string request_message() {
  return R"({"jsonrpc":"2.0","id":4711,"method":"tools/call","params":{"name":"create_note",)"
         R"("arguments":{"title":"Groceries \u2014 week 51","body":"- milk\n- bread\n- caf\u00e9 beans",)"
         R"("tags":["home","list"],"pinned":false,"color":null,"position":{"x":12.5,"y":-3}}}})";
}

std::string large_document() {
  std::string s = "{\"notes\":[";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) s += ',';
    s += R"({"id":)" + std::to_string(i) +
         R"(,"title":"Note number )" + std::to_string(i) +
         R"(","body":"Line one\nLine two with \"quotes\" and a tab\t and caf\u00e9 and \ud83d\ude00",)"
         R"("score":)" + std::to_string(i * 0.37) +
         R"(,"created":1734400000123,"tags":["a","b","c"],"meta":{"pinned":true,"color":null}})";
  }
  s += "]}";
  return s;
}

// Runs `body` `rounds` times and prints the time per round and the rate.
// The time is the process's processor time (std::clock), so figures taken
// on a busy machine stay comparable; on Windows std::clock is wall time.
template <typename Body>
void measure(const char* name, size_t bytes, int rounds, Body body) {
  size_t sink = 0;
  const std::clock_t start = std::clock();
  for (int i = 0; i < rounds; ++i) sink += body();
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  g_sink = g_sink + sink;
  std::printf("%-30s %8zu bytes  %10.2f us/round  %7.1f MB/s\n", name, bytes,
              seconds * 1e6 / rounds, static_cast<double>(bytes) * rounds / seconds / 1e6);
}

}  // namespace

int main() {
  using namespace zandrel::json;
  const std::string request = request_message();
  const std::string document = large_document();
  const Value parsed_document = parse(document).value();

  measure("parse request, take its id", request.size(), 200000, [&] {
    ParseResult r = parse(request);
    return r.ok() && r.value().as_object().count("id") ? size_t{1} : size_t{0};
  });
  measure("parse large document", document.size(), 50,
          [&] { return parse(document).ok() ? size_t{1} : size_t{0}; });
  measure("parse_object large document", document.size(), 50,
          [&] { return parse_object(document).ok() ? size_t{1} : size_t{0}; });
  measure("write large document", document.size(), 50,
          [&] { return write(parsed_document).size(); });
  return 0;
}
