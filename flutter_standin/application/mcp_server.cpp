/*
 * Answers one JSON-RPC 2.0 message at a time as a Model Context Protocol server over a notes
 * model. Handle parses the text and sorts out malformed messages, notifications and stray
 * responses; Answer picks the method, and Tools carries out tool calls. Methods produce an
 * Outcome, which Respond wraps with the request's id. Protocol mistakes become JSON-RPC errors,
 * while a note that does not exist is a normal result marked isError. No handshake is tracked, so
 * a tool call is answered without an earlier initialize.
 */
#include "mcp_server.h"

#include <boost/json.hpp>

#include <utility>

namespace standin_app {
namespace {

namespace json = boost::json;

// These four values are fixed by JSON-RPC 2.0; clients tell the cases apart by them.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

constexpr const char* kSupportedVersions[] = {"2025-06-18", "2025-03-26",
                                              "2024-11-05"};

// A JSON-RPC error to answer instead of a result.
struct RpcError {
  int code;
  std::string message;
};

// What a method produced: a result, or an error.
struct Outcome {
  // Exactly one of the two is set, which Result and Error see to. Respond relies on it and reads
  // the result unchecked when there is no error.
  std::optional<json::value> result;
  std::optional<RpcError> error;
};

Outcome Result(json::value value) { return {std::move(value), std::nullopt}; }
Outcome Error(int code, std::string message) {
  return {std::nullopt, RpcError{code, std::move(message)}};
}
Outcome InvalidParams(const std::string& detail) {
  return Error(kInvalidParams, "Invalid params: " + detail);
}

std::string Respond(const json::value& id, const Outcome& outcome) {
  json::object response;
  response["jsonrpc"] = "2.0";
  response["id"] = id;
  if (outcome.error) {
    response["error"] = {{"code", outcome.error->code},
                         {"message", outcome.error->message}};
  } else {
    response["result"] = *outcome.result;
  }
  return json::serialize(response);
}

// A tool's answer: its text as the one content item.
json::value ToolText(const std::string& text, bool is_error = false) {
  json::object result;
  result["content"] = json::array{{{"type", "text"}, {"text", text}}};
  // Left out on success, since the protocol takes a missing isError as false.
  if (is_error) result["isError"] = true;
  return result;
}

json::value NoteSummary(const Note& note) {
  return {{"id", note.id}, {"title", note.title}};
}

json::value NoteWhole(const Note& note) {
  return {{"id", note.id}, {"title", note.title}, {"body", note.body}};
}

// Leaves the bodies out; read_note is the way to get one. No notes give an empty array.
json::value Summaries(const std::vector<Note>& notes) {
  json::array list;
  for (const Note& note : notes) list.push_back(NoteSummary(note));
  return list;
}

// Forbids additional properties to match Unexpected, which refuses them when the call comes.
json::value Schema(json::object properties, json::array required) {
  json::object schema;
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  if (!required.empty()) schema["required"] = std::move(required);
  schema["additionalProperties"] = false;
  return schema;
}

json::value Tool(const char* name, const char* description,
                 json::value input_schema) {
  return {{"name", name},
          {"description", description},
          {"inputSchema", std::move(input_schema)}};
}

// Only advertises the tools. Nothing checks calls against these schemas, so a changed name or
// argument must also be changed in Tools::Call and in the method behind it.
json::value ToolList() {
  json::array tools;
  tools.push_back(Tool("list_notes", "List every note's id and title.",
                       Schema({}, {})));
  tools.push_back(Tool(
      "read_note", "Read one note: its id, title and body.",
      Schema({{"id", {{"type", "integer"}, {"description", "The note's id."}}}},
             {"id"})));
  tools.push_back(Tool(
      "create_note", "Create a note; answers it with its new id.",
      Schema({{"title", {{"type", "string"}, {"minLength", 1}}},
              {"body", {{"type", "string"}}}},
             {"title"})));
  tools.push_back(Tool(
      "search_notes",
      "Find the notes whose title or body contains the text (ASCII letters "
      "in any case); answers their ids and titles.",
      Schema({{"query", {{"type", "string"}}}}, {"query"})));
  return {{"tools", std::move(tools)}};
}

// The string member |name| of |arguments|; nothing when absent or of
// another type.
std::optional<std::string> StringMember(const json::object& arguments,
                                        const char* name) {
  const json::value* member = arguments.if_contains(name);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return std::string(member->get_string());
}

// Refuses members the tool does not take.
std::optional<std::string> Unexpected(const json::object& arguments,
                                      std::initializer_list<const char*> known) {
  // The returned text is the complaint about the first unknown member; nothing means that all are
  // known.
  for (const auto& member : arguments) {
    bool found = false;
    for (const char* name : known) found = found || member.key() == name;
    if (!found) return "unexpected argument '" + std::string(member.key()) + "'";
  }
  return std::nullopt;
}

// Built anew for each tools/call and holds only a reference, so the notes themselves live on in
// the model. Each tool checks its arguments before it touches them, and a refused call therefore
// changes nothing.
class Tools {
 public:
  explicit Tools(NotesModel& notes) : notes_(notes) {}

  Outcome Call(const std::string& name, const json::object& arguments) {
    if (name == "list_notes") return ListNotes(arguments);
    if (name == "read_note") return ReadNote(arguments);
    if (name == "create_note") return CreateNote(arguments);
    if (name == "search_notes") return SearchNotes(arguments);
    return Error(kInvalidParams, "Unknown tool: " + name);
  }

 private:
  Outcome ListNotes(const json::object& arguments) {
    if (auto bad = Unexpected(arguments, {})) return InvalidParams(*bad);
    // The list is serialised here and again as a string inside the response, so a client parses
    // the text item once more to get at the ids.
    return Result(ToolText(json::serialize(Summaries(notes_.All()))));
  }

  Outcome ReadNote(const json::object& arguments) {
    if (auto bad = Unexpected(arguments, {"id"})) return InvalidParams(*bad);
    const json::value* id = arguments.if_contains("id");
    // Boost.JSON stores a whole number as int64, or as uint64 when it is too large for that. A
    // value written 1.0 is a double and is refused.
    if (id == nullptr || !(id->is_int64() || id->is_uint64())) {
      return InvalidParams("'id' must be an integer");
    }
    std::optional<Note> note;
    // An id beyond int64 skips the lookup: 9223372036854775808 is a valid integer but ends as "no
    // note with id 9223372036854775808".
    if (id->is_int64()) note = notes_.Find(id->get_int64());
    if (!note) {
      return Result(
          ToolText("no note with id " + json::serialize(*id), true));
    }
    return Result(ToolText(json::serialize(NoteWhole(*note))));
  }

  Outcome CreateNote(const json::object& arguments) {
    if (auto bad = Unexpected(arguments, {"title", "body"})) {
      return InvalidParams(*bad);
    }
    std::optional<std::string> title = StringMember(arguments, "title");
    if (!title || title->empty()) {
      return InvalidParams("'title' must be a non-empty string");
    }
    std::optional<std::string> body = StringMember(arguments, "body");
    // StringMember gives nothing both for an absent member and for one of the wrong type. This
    // tells them apart: {"body": 5} is refused, while a missing body becomes an empty string.
    if (!body && arguments.contains("body")) {
      return InvalidParams("'body' must be a string");
    }
    // The answer is built from the note that Add returns, as the new id is not known before.
    Note note = notes_.Add(std::move(*title), body.value_or(""));
    return Result(ToolText(json::serialize(NoteWhole(note))));
  }

  Outcome SearchNotes(const json::object& arguments) {
    if (auto bad = Unexpected(arguments, {"query"})) return InvalidParams(*bad);
    std::optional<std::string> query = StringMember(arguments, "query");
    // An empty string is accepted and handed to the model's search as it is.
    if (!query) return InvalidParams("'query' must be a string");
    return Result(ToolText(json::serialize(Summaries(notes_.Search(*query)))));
  }

  NotesModel& notes_;
};

// Echoes the asked version when it is in the list; any other string, such as "1999-01-01", is
// answered with kLatestProtocolVersion, and the client decides whether to go on.
Outcome Initialize(const json::object& params) {
  const json::value* asked = params.if_contains("protocolVersion");
  if (asked == nullptr || !asked->is_string()) {
    return InvalidParams("'protocolVersion' must be a string");
  }
  std::string version = kLatestProtocolVersion;
  for (const char* supported : kSupportedVersions) {
    if (asked->get_string() == supported) version = supported;
  }
  json::object result;
  result["protocolVersion"] = version;
  // The empty object is enough to announce that tools are offered.
  result["capabilities"] = {{"tools", json::object()}};
  result["serverInfo"] = {{"name", "zandrel-notes"}, {"version", "1.0.0"}};
  return Result(std::move(result));
}

// The id types JSON-RPC permits; true, an array or an object makes the whole message invalid.
bool IsValidId(const json::value& id) {
  return id.is_string() || id.is_number() || id.is_null();
}

}  // namespace

McpAnswer McpServer::Handle(std::string_view message) {
  boost::system::error_code parse_error;
  json::value parsed = json::parse(message, parse_error);
  if (parse_error) {
    return {Respond(nullptr, Error(kParseError, "Parse error")), true};
  }
  // Arrays end here too, so a JSON-RPC batch is refused as a whole.
  if (!parsed.is_object()) {
    return {Respond(nullptr, Error(kInvalidRequest, "Invalid Request")), true};
  }
  const json::object& request = parsed.get_object();
  // These point into parsed, which must stay alive and unchanged until Answer returns. A null
  // pointer means the member is absent: {"id": null} is a request and gets an answer, a message
  // without id is a notification and gets none.
  const json::value* id = request.if_contains("id");
  const json::value* method = request.if_contains("method");
  const json::value* version = request.if_contains("jsonrpc");
  bool well_formed = version != nullptr && version->is_string() &&
                     version->get_string() == "2.0" &&
                     (id == nullptr || IsValidId(*id));
  // A response to a request of ours: we send none, so there is nothing to
  // match it with and nothing to answer.
  if (well_formed && method == nullptr && id != nullptr &&
      (request.contains("result") || request.contains("error"))) {
    return {};
  }
  if (!well_formed || method == nullptr || !method->is_string()) {
    // The id goes back as null even if the message carried a usable one.
    return {Respond(nullptr, Error(kInvalidRequest, "Invalid Request")), true};
  }
  // A notification: acted on where it means something (none here), never
  // answered, also when its method is unknown.
  if (id == nullptr) return {};
  return {Answer(*id, method->get_string(), request.if_contains("params"))};
}

std::string McpServer::Answer(const json::value& id, std::string_view name,
                              const json::value* params_value) {
  // Stands in for absent params or arguments, so the methods can always take an object. It is
  // declared out here because params may refer to it until the end.
  json::object no_params;
  // JSON-RPC also allows params as an array, but the methods here look members up by name, so only
  // an object is accepted.
  if (params_value != nullptr && !params_value->is_object()) {
    return Respond(id, InvalidParams("'params' must be an object"));
  }
  const json::object& params =
      params_value != nullptr ? params_value->get_object() : no_params;

  if (name == "initialize") return Respond(id, Initialize(params));
  if (name == "ping") return Respond(id, Result(json::object()));
  if (name == "tools/list") return Respond(id, Result(ToolList()));
  if (name == "tools/call") {
    const json::value* tool = params.if_contains("name");
    if (tool == nullptr || !tool->is_string()) {
      return Respond(id, InvalidParams("'name' must be a string"));
    }
    const json::value* arguments = params.if_contains("arguments");
    if (arguments != nullptr && !arguments->is_object()) {
      return Respond(id, InvalidParams("'arguments' must be an object"));
    }
    Tools tools(notes_);
    return Respond(id, tools.Call(std::string(tool->get_string()),
                                   arguments != nullptr ? arguments->get_object()
                                                        : no_params));
  }
  return Respond(id, Error(kMethodNotFound, "Method not found"));
}

}  // namespace standin_app
