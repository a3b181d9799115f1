// The MCP server over the notes: JSON-RPC messages in, exact responses out.
#include "mcp_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "notes_model.h"

namespace {

using standin_app::McpAnswer;
using standin_app::McpServer;
using standin_app::NotesModel;

// Sends JSON-RPC text to McpServer::Handle and compares each complete response as a string, so key
// order, spacing and escaping are part of what is checked. The fixture gives every test a fresh
// model with two notes and a server working on it, and Check runs one Case through that server.
// Calls within a test share the model, so notes created by one call are seen by the next and their
// order decides the ids. Failures come in three forms: refused input, a JSON-RPC error, and a tool
// result marked isError.
struct Case {
  const char* request;
  // Nothing: no response at all.
  std::optional<std::string> response;
  // True for input that is not a valid request, such as broken JSON. An error about a well-formed
  // request, such as an unknown method, leaves it false, so most rows can omit it.
  bool refused = false;
};

class McpServerTest : public ::testing::Test {
 protected:
  // The order matters: Groceries gets id 1 and Trip to Oslo id 2, and the expected responses name
  // these ids. CAMERA is in capitals so that a search for "camera" proves that case is ignored.
  McpServerTest() {
    notes_.Add("Groceries", "Milk, eggs");
    notes_.Add("Trip to Oslo", "Pack the CAMERA");
  }

  void Check(const Case& c) {
    // Adds the request to any failure message, since all rows of a table fail at the same lines
    // below.
    SCOPED_TRACE(c.request);
    McpAnswer answer = server_.Handle(c.request);
    // Both sides are optionals, so a row that expects nothing fails on an empty string too. EXPECT
    // lets the remaining rows run after a mismatch.
    EXPECT_EQ(answer.response, c.response);
    EXPECT_EQ(answer.refused, c.refused);
  }

  // Must stay above server_: members are built in the order of declaration, and server_ is given
  // this model.
  NotesModel notes_;
  // Built before the constructor body adds the notes, yet its answers include them, so the server
  // works on notes_ itself and not on an earlier copy.
  McpServer server_{notes_};
};

TEST_F(McpServerTest, AnswersInitializeWithTheAskedOrLatestRevision) {
  // A revision the server knows is echoed, as with 2025-03-26 and 2024-11-05. The unknown
  // 1999-01-01 is answered with 2025-06-18 instead of an error, while a missing one is an error.
  // The id comes back in its own type, so "a" stays a string.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{}},"serverInfo":{"name":"zandrel-notes","version":"1.0.0"}}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
       R"({"jsonrpc":"2.0","id":"a","result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{}},"serverInfo":{"name":"zandrel-notes","version":"1.0.0"}}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       R"({"jsonrpc":"2.0","id":2,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},"serverInfo":{"name":"zandrel-notes","version":"1.0.0"}}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params: 'protocolVersion' must be a string"}})"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(McpServerTest, RefusesWhatIsNoRequestAndAnswersUnknownMethods) {
  // Refused input is answered with a null id even where one could be read, as in the row with id 1
  // but no "jsonrpc". Text after a complete object is a parse error, while a batch array parses
  // but is an invalid request. From the unknown method on, the id is echoed and nothing is
  // refused. A message without an id gets no response even if its method is unknown.
  const Case cases[] = {
      {"not json", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})", true},
      {"", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} x)", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})", true},
      {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})", true},
      {"42", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})", true},
      {R"({"id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})", true},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})", true},
      {R"({"jsonrpc":"2.0","id":1,"method":7})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})", true},
      {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})", true},
      {R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})", R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"ping","params":[1]})", R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"Invalid params: 'params' must be an object"}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      // Notifications and responses get nothing, known method or not.
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"no/such/thing"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":9,"result":{}})", std::nullopt},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(McpServerTest, ListsItsFourToolsWithInputSchemas) {
  auto answer = server_.Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  // Stops the test here if there is no response, since the next line dereferences it.
  ASSERT_TRUE(answer.response);
  // The raw strings join without anything between them, so the expected text is one line of JSON.
  // The order of the tools and of their properties is fixed by it.
  EXPECT_EQ(*answer.response,
            R"({"jsonrpc":"2.0","id":1,"result":{"tools":[)"
            R"({"name":"list_notes","description":"List every note's id and title.","inputSchema":{"type":"object","properties":{},"additionalProperties":false}},)"
            R"({"name":"read_note","description":"Read one note: its id, title and body.","inputSchema":{"type":"object","properties":{"id":{"type":"integer","description":"The note's id."}},"required":["id"],"additionalProperties":false}},)"
            R"({"name":"create_note","description":"Create a note; answers it with its new id.","inputSchema":{"type":"object","properties":{"title":{"type":"string","minLength":1},"body":{"type":"string"}},"required":["title"],"additionalProperties":false}},)"
            R"({"name":"search_notes","description":"Find the notes whose title or body contains the text (ASCII letters in any case); answers their ids and titles.","inputSchema":{"type":"object","properties":{"query":{"type":"string"}},"required":["query"],"additionalProperties":false}}]}})");
}

TEST_F(McpServerTest, CallsTheNotesTools) {
  // A tool's answer is itself JSON carried in a text field, hence the escaped quotes. An id that
  // no note has is a normal result with isError, whereas a wrong type is a protocol error: "2" is
  // not converted and 1.5 is not rounded. Leaving out "arguments" works like an empty object, but
  // an array is refused.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_notes","arguments":{}}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"[{\"id\":1,\"title\":\"Groceries\"},{\"id\":2,\"title\":\"Trip to Oslo\"}]"}]}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_notes"}})",
       R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"[{\"id\":1,\"title\":\"Groceries\"},{\"id\":2,\"title\":\"Trip to Oslo\"}]"}]}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"read_note","arguments":{"id":2}}})",
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"{\"id\":2,\"title\":\"Trip to Oslo\",\"body\":\"Pack the CAMERA\"}"}]}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"read_note","arguments":{"id":99}}})",
       R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"no note with id 99"}],"isError":true}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"search_notes","arguments":{"query":"camera"}}})",
       R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":"[{\"id\":2,\"title\":\"Trip to Oslo\"}]"}]}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"search_notes","arguments":{"query":"nothing like it"}}})",
       R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"type":"text","text":"[]"}]}})"},
      // Bad parameters and unknown tools are protocol errors.
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"delete_note","arguments":{}}})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Unknown tool: delete_note"}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"arguments":{}}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"Invalid params: 'name' must be a string"}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"read_note","arguments":{"id":"2"}}})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"Invalid params: 'id' must be an integer"}})"},
      {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"read_note","arguments":{"id":1.5}}})",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32602,"message":"Invalid params: 'id' must be an integer"}})"},
      {R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"create_note","arguments":{"title":""}}})",
       R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"Invalid params: 'title' must be a non-empty string"}})"},
      {R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"create_note","arguments":{"title":"x","body":3}}})",
       R"({"jsonrpc":"2.0","id":12,"error":{"code":-32602,"message":"Invalid params: 'body' must be a string"}})"},
      {R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":"list_notes","arguments":{"all":true}}})",
       R"({"jsonrpc":"2.0","id":13,"error":{"code":-32602,"message":"Invalid params: unexpected argument 'all'"}})"},
      {R"({"jsonrpc":"2.0","id":14,"method":"tools/call","params":{"name":"search_notes","arguments":[]}})",
       R"({"jsonrpc":"2.0","id":14,"error":{"code":-32602,"message":"Invalid params: 'arguments' must be an object"}})"},
  };
  for (const Case& c : cases) Check(c);
  // Two rows call create_note with a bad title or body. The count is still the two seeded notes,
  // so arguments are checked before anything is added.
  EXPECT_EQ(notes_.All().size(), 2u) << "no failed call created a note";
}

TEST_F(McpServerTest, CreatedNotesAreListedReadAndFound) {
  Check({R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_note","arguments":{"title":"Agent \u00e9crit","body":"line\none"}}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"{\"id\":3,\"title\":\"Agent écrit\",\"body\":\"line\\none\"}"}]}})"});
  // A missing body is stored as an empty string and still appears in the answer.
  Check({R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"create_note","arguments":{"title":"No body"}}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"{\"id\":4,\"title\":\"No body\",\"body\":\"\"}"}]}})"});
  // "ONE" matches the second line of note 3's body, so the search ignores case and looks beyond
  // the line break.
  Check({R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"search_notes","arguments":{"query":"ONE"}}})",
         R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"[{\"id\":3,\"title\":\"Agent écrit\"}]"}]}})"});
  // Reads note 4 back and expects the same text that its creation answered, which shows that the
  // note was stored as reported.
  Check({R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"read_note","arguments":{"id":4}}})",
         R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"{\"id\":4,\"title\":\"No body\",\"body\":\"\"}"}]}})"});
}

}  // namespace
