// UTF-8 checks and conversions for text that crosses the bridge as bytes.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// What decode_utf8() yields for an invalid sequence, and for a text that
// ends inside a sequence.
inline constexpr char32_t kUtf8Invalid = 0xFFFFFFFF;
inline constexpr char32_t kUtf8Incomplete = 0xFFFFFFFE;

// Decodes the sequence at `i` (< bytes.size()) and advances past it. An
// invalid sequence advances past its maximal subpart (at least one byte) and
// yields kUtf8Invalid; a text that ends inside a sequence yields
// kUtf8Incomplete, with `i` at the end.
char32_t decode_utf8(std::string_view bytes, size_t& i);

// Appends `code_point` (at most U+10FFFF) to `out` as UTF-8.
void append_utf8(char32_t code_point, std::string& out);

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

// Hands the text utf8_lossy() makes of `bytes` to `piece` (a callable
// taking a std::string_view), in order and without copying it: each run of
// valid UTF-8 as a view into `bytes`, each invalid sequence as U+FFFD.
template <typename Piece>
void for_each_lossy_piece(std::string_view bytes, Piece&& piece) {
  while (!bytes.empty()) {
    const Utf8Scan scan = scan_utf8(bytes);
    if (scan.valid_up_to > 0) piece(bytes.substr(0, scan.valid_up_to));
    if (scan.valid_up_to == bytes.size()) return;
    piece(std::string_view("\xEF\xBF\xBD"));
    // A text that ends inside a sequence ends with it.
    if (scan.error_length == 0) return;
    bytes.remove_prefix(scan.valid_up_to + scan.error_length);
  }
}

// `bytes` without the Unicode White_Space characters at either end. Bytes
// that are no valid UTF-8 count as the U+FFFD utf8_lossy() makes of them,
// so the lossy text of what is left is the lossy text of `bytes`, trimmed.
std::string_view trim_unicode_whitespace(std::string_view bytes);

// `text` with every control character written in a visible escaped form, so
// that a one-line report stays one line whatever values it repeats: tab,
// line feed and carriage return as "\t", "\n" and "\r", every other C0
// control, DEL and every C1 control (U+0080 to U+009F) as "\u{" and its
// code in lower-case hexadecimal and "}" ("\u{1b}", "\u{85}"). Everything
// else, a backslash and bytes that are no valid UTF-8 included, is left as
// it is.
std::string escape_control_chars(std::string_view text);

}  // namespace zandrel
