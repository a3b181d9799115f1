// The least an MCP server can do for a client's connect: answers every
// request line at once with an initialize result that carries the request's
// id, and notifications with nothing. The peer benchmark starts it through
// the SDK client beside the bridges: what that client's start-up costs for a
// program that does no work of its own.
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The id's JSON text (a number or a string without escapes, as the SDK
// client writes them), or empty for a notification.
std::string id_of(const std::string& line) {
  const size_t at = line.find("\"id\":");
  if (at == std::string::npos) return {};
  const size_t begin = at + 5;
  size_t end = begin;
  if (end < line.size() && line[end] == '"') {
    end = line.find('"', end + 1);
    return end == std::string::npos ? std::string() : line.substr(begin, end + 1 - begin);
  }
  while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
  return line.substr(begin, end - begin);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string id = id_of(line);
    if (id.empty()) continue;
    std::printf(
        "{\"jsonrpc\":\"2.0\",\"id\":%s,\"result\":{\"protocolVersion\":\"2025-06-18\","
        "\"capabilities\":{},\"serverInfo\":{\"name\":\"initialize_answerer\",\"version\":\"1\"}}}\n",
        id.c_str());
    (void)std::fflush(stdout);
  }
  return 0;
}
