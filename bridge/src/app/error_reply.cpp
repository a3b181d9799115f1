#include "app/error_reply.h"

namespace zandrel {

json::Value request_id_of(std::string_view message) {
  auto parsed = json::parse(message);
  if (!parsed.ok() || !parsed.value().is_object()) return nullptr;
  const json::Object& members = parsed.value().as_object();
  const auto id = members.find("id");
  if (id == members.end()) return nullptr;
  return id->second;
}

std::string build_error_reply(std::string_view message, const BridgeError& error) {
  json::Object details;
  details.emplace("code", json::Value(FORWARD_ERROR_CODE));
  details.emplace("message", json::Value(FORWARD_ERROR_PREFIX + error.outermost()));
  json::Object reply;
  reply.emplace("error", json::Value(std::move(details)));
  reply.emplace("id", request_id_of(message));
  reply.emplace("jsonrpc", json::Value("2.0"));
  return json::write(json::Value(std::move(reply)));
}

}  // namespace zandrel
