// UTF-8 checks and conversions for text that crosses the bridge as bytes.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// True when `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// `text` (valid UTF-8) without the Unicode White_Space characters at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace zandrel
