// What the secure store's decrypted content must be, and the token in it:
// strict UTF-8 holding one JSON object whose member "agent-api-token" is a
// string. Independent of where the bytes came from, so every rule can be
// checked on any platform.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace zandrel {

// Succeeds when `text` is strict UTF-8 (no overlong forms, no surrogates, no
// code points above U+10FFFF). Otherwise the message describes the first
// bad byte: "invalid utf-8 sequence of {n} bytes from index {i}", {n} being
// the length of the longest prefix of a valid sequence found there (1 to 3),
// or "incomplete utf-8 byte sequence from index {i}" when the text ends
// inside a sequence; {i} is where the valid text ends.
Status check_utf8(std::string_view text);

// The token stored in `plaintext`, unchanged (not trimmed, possibly empty).
// Fails with
//   "DPAPI plaintext is not valid UTF-8" caused by check_utf8()'s message,
//   "secure-store JSON is not an object" caused by the JSON reader's
//       "{description} at line {line} column {column}",
//   "key 'agent-api-token' not found in secure store", or
//   "key 'agent-api-token' present but not a string".
// Every string parsed out of `plaintext` is cleared before it is released;
// the returned token is the caller's to guard.
Result<std::string> token_from_plaintext(std::string_view plaintext);

}  // namespace zandrel
