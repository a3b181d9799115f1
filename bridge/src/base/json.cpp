#include "base/json.h"

namespace zandrel::json {

std::string ParseError::to_string() const {
  return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

ParseResult parse(std::string_view) { return {ParseError{"not implemented", 1, 0}}; }
ParseResult parse_object(std::string_view) { return {ParseError{"not implemented", 1, 0}}; }
void write(const Value&, std::string&) {}
std::string write(const Value& v) {
  std::string out;
  write(v, out);
  return out;
}

}  // namespace zandrel::json
