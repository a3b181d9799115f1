// Where the bearer token comes from and obtaining it, once at start-up:
// ZANDREL_TOKEN by default, the application's secure store when
// ZANDREL_USE_KEYCHAIN is exactly "1". There is no fallback between them.
#pragma once

#include <string>

#include "core/error.h"
#include "platform/env.h"

namespace zandrel {

enum class TokenSource { Environment, SecureStore };

// SecureStore only for a value that is set, valid Unicode and exactly "1".
TokenSource token_source_from(const platform::EnvValue& use_keychain);

// The token from the value of ZANDREL_TOKEN, unchanged. Fails with
// "ZANDREL_TOKEN env var is not set" and the cause "environment variable not
// found" or "environment variable was not valid unicode".
Result<std::string> token_from_env(const platform::EnvValue& token);

// Reads the environment (and the store when chosen) and returns the token.
// A store failure gets the outer message "failed to read token from OS
// secure store".
Result<std::string> resolve_token();

}  // namespace zandrel
