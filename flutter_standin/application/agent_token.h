// A fresh agent API token: 32 bytes from the system's cryptographic random
// source, as 43 characters of unpadded base64url, safe in an HTTP header,
// a JSON string and a file name alike.
#ifndef FLUTTER_STANDIN_APPLICATION_AGENT_TOKEN_H_
#define FLUTTER_STANDIN_APPLICATION_AGENT_TOKEN_H_

#include <string>

#include "result.h"

namespace standin_app {

// The secure-storage entry that holds the token; the bridge reads the same.
constexpr char kTokenKey[] = "agent-api-token";

// Fails when the random source fails.
standin::Result<std::string> NewAgentToken();

}  // namespace standin_app

#endif  // FLUTTER_STANDIN_APPLICATION_AGENT_TOKEN_H_
