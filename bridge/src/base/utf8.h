// UTF-8 checks and conversions for text that crosses the bridge as bytes.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// Where valid UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) ends in a text.
struct Utf8Scan {
  size_t valid_up_to;   // bytes.size() when the whole text is valid
  size_t error_length;  // the invalid sequence's length there (1 to 3), or 0
                        // when the text ends inside a sequence
};
Utf8Scan scan_utf8(std::string_view bytes);

// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// `text` (valid UTF-8) without the Unicode White_Space characters at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace zandrel
