// The application's agent endpoint: the local HTTP/1.1 server that the agent
// bridge posts MCP messages to.
//
//   POST /api/v1/mcp     with "Authorization: Bearer <token>": the body goes
//                        to the message handler; 200 with its JSON response,
//                        204 when it has none, 400 with its JSON-RPC error
//                        when the body is no JSON-RPC message at all (not
//                        JSON, not a request object): the HTTP transport's
//                        answer to input it cannot accept.
//                        401 without the token or with another one.
//   GET  /api/v1/status  200, without a token: the bridge's start-up probe
//                        sends none, and the answer tells nothing secret.
// Every request that carries an Origin header naming a site other than
// this machine's loopback (http or https, localhost, 127.0.0.1 or [::1],
// any port) is refused with 403, so a web page cannot reach the endpoint
// through a rebound DNS name. Other paths 404, other methods 405.
//
// It listens on 127.0.0.1 only. One thread of its own serves every
// connection, a request at a time (keep-alive honoured); the message
// handler is called on that thread.
#ifndef FLUTTER_STANDIN_APPLICATION_AGENT_ENDPOINT_H_
#define FLUTTER_STANDIN_APPLICATION_AGENT_ENDPOINT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mcp_server.h"
#include "result.h"

namespace standin_app {

struct EndpointSettings {
  // 0: any free port (see AgentEndpoint::port()).
  uint16_t port = 0;
  // REQUIRES: not empty (an empty token would admit every caller).
  std::string token;
  // Called with each authorised request body.
  std::function<McpAnswer(std::string_view)> handle_message;
};

class AgentEndpoint {
 public:
  // Binds 127.0.0.1:|settings.port| and starts serving. Fails when the port
  // cannot be bound (in use, not allowed) or the token is empty.
  static standin::Result<std::unique_ptr<AgentEndpoint>> Start(
      EndpointSettings settings);

  // Stops, as Stop() does.
  ~AgentEndpoint();  // NOLINT(bugprone-exception-escape): as the definition says

  // The port it listens on.
  uint16_t port() const;

  // Stops accepting, ends every open connection and waits for all of the
  // endpoint's threads. Requests under way are cut off. Idempotent.
  void Stop();

  struct State;

 private:
  explicit AgentEndpoint(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Whether an Origin header's value names this machine's loopback host.
bool IsLoopbackOrigin(std::string_view origin);

}  // namespace standin_app

#endif  // FLUTTER_STANDIN_APPLICATION_AGENT_ENDPOINT_H_
