// The token that the application stored for the current user in its secure
// store: a file holding one DPAPI blob of a UTF-8 JSON object, read whole,
// decrypted for the current user and parsed once at start-up. Nothing is
// cached and the store is never written.
#pragma once

#include <optional>
#include <string>

#include "core/error.h"
#include "platform/secure_store_io.h"

namespace zandrel {

// Where the store is: ZANDREL_SECURE_STORE_PATH exactly as set (also when
// empty or relative) when it holds valid Unicode, otherwise
// "{roaming application data}\Kestavon LLC\Zandrel Notes\flutter_secure_storage.dat".
// Fails with "cannot resolve %APPDATA%" when the system cannot name the
// roaming folder.
Result<platform::StorePath> secure_store_path();

// The same, with `roaming_folder` in place of the system's lookup of the
// roaming folder (tests use it to be a system that cannot name it).
using RoamingFolderLookup = std::optional<platform::StorePath> (*)();
Result<platform::StorePath> secure_store_path(RoamingFolderLookup roaming_folder);

// The store's path under the roaming application-data folder `folder`.
platform::StorePath default_store_path(platform::StorePath folder);

// Reads, decrypts and parses the store and returns its token unchanged.
// Fails with the first failing step's message, its cause after it:
//   "cannot resolve %APPDATA%"
//   "read {path}": "{system message} (os error {code})"
//   "CryptUnprotectData on {path}": "CryptUnprotectData failed (LastError={code})"
//       or "CryptUnprotectData returned null buffer"
//   and the plaintext failures of token_from_plaintext() (store_plaintext.h).
// Where the system has no DPAPI it fails with
//   "the OS secure store (DPAPI) is not supported on this platform".
// The file's bytes and the plaintext are cleared before they are released.
Result<std::string> read_secure_store_token();

}  // namespace zandrel
