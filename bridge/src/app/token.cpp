/*
 * Picks one source from ZANDREL_USE_KEYCHAIN and asks only that one, so a failure there is final.
 * ZANDREL_TOKEN is not read when the store is chosen.
 */
#include "app/token.h"

#include "app/secure_store.h"

namespace zandrel {

TokenSource token_source_from(const platform::EnvValue& use_keychain) {
  // The comparison is exact: "true", "01" or "1" with a trailing space all select the environment.
  if (use_keychain.status == platform::EnvStatus::Set && use_keychain.value == "1") {
    return TokenSource::SecureStore;
  }
  return TokenSource::Environment;
}

Result<std::string> token_from_env(const platform::EnvValue& token) {
  switch (token.status) {
    case platform::EnvStatus::Set:
      return token.value;
    case platform::EnvStatus::NotSet:
      return BridgeError("ZANDREL_TOKEN env var is not set").caused_by("environment variable not found");
    // Shares its outer message with the unset case; only the cause, added after the switch, tells
    // them apart.
    case platform::EnvStatus::NotUnicode:
      break;
  }
  return BridgeError("ZANDREL_TOKEN env var is not set")
      .caused_by("environment variable was not valid unicode");
}

Result<std::string> resolve_token() {
  if (token_source_from(platform::read_env("ZANDREL_USE_KEYCHAIN")) == TokenSource::Environment) {
    return token_from_env(platform::read_env("ZANDREL_TOKEN"));
  }
  auto stored = read_secure_store_token();
  if (!stored) return std::move(stored).error().context("failed to read token from OS secure store");
  return stored;
}

}  // namespace zandrel
