// The application's MCP server over its notes: one JSON-RPC 2.0 message in,
// at most one out. The agent endpoint hands it each request body; the
// transport (HTTP, token, status codes) is the endpoint's business.
//
// Methods: "initialize", "ping", "tools/list", "tools/call" with the tools
// list_notes, read_note, create_note and search_notes. Errors as JSON-RPC
// defines them: -32700 for a body that is not JSON, -32600 for one that is
// not a request object (batches included), -32601 for an unknown method,
// -32602 for bad parameters and unknown tools. A tool that runs but cannot
// do what was asked (no such note) answers a result with "isError": true.
#ifndef FLUTTER_STANDIN_APPLICATION_MCP_SERVER_H_
#define FLUTTER_STANDIN_APPLICATION_MCP_SERVER_H_

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "notes_model.h"

namespace standin_app {

// The protocol revision answered to a client that asks for one we do not
// know; the newest we speak.
constexpr char kLatestProtocolVersion[] = "2025-06-18";

// What the server makes of one message.
struct McpAnswer {
  // The response; nothing when the message needs none (a notification, or
  // a response to a request of ours).
  std::optional<std::string> response;
  // The message is no JSON-RPC message at all (not JSON, or not a request
  // object): the response is then the error with a null id.
  bool refused = false;
};

class McpServer {
 public:
  // |notes| must outlive the server.
  explicit McpServer(NotesModel& notes) : notes_(notes) {}

  // Safe to call from several threads at once.
  McpAnswer Handle(std::string_view message);

 private:
  // The response to a well-formed request.
  std::string Answer(const boost::json::value& id, std::string_view method,
                     const boost::json::value* params);

  NotesModel& notes_;
};

}  // namespace standin_app

#endif  // FLUTTER_STANDIN_APPLICATION_MCP_SERVER_H_
