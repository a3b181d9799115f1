#include "core/utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstring>

namespace zandrel {
namespace {

// Copies `s` into a buffer of exactly its size, so sanitizers see over-reads.
struct Exact {
  explicit Exact(std::string_view s) : bytes(new char[s.size() ? s.size() : 1]), size(s.size()) {
    std::memcpy(bytes.get(), s.data(), s.size());
  }
  std::string_view view() const { return {bytes.get(), size}; }
  std::unique_ptr<char[]> bytes;
  size_t size;
};

TEST(Utf8, ValidityFollowsTheStrictDefinition) {
  const std::string valid[] = {"", "abc", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                               "\xEF\xBB\xBF{}", "\xF4\x8F\xBF\xBF", std::string("a\0b", 3)};
  const std::string invalid[] = {"\x80", "\xC3", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80",
                                 "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                                 "\xF0\x9F\x98", "ok\xFF"};
  for (const auto& s : valid) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(is_valid_utf8(Exact(s).view()));
  }
  for (const auto& s : invalid) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(is_valid_utf8(Exact(s).view()));
  }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalBadSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xF0\x9F\x98" "x", r + "x"},          // a truncated 4-byte sequence is one replacement
      {"\xE0\x80\x80", r + r + r},            // overlong: each byte on its own
      {"\xED\xA0\x80", r + r + r},            // surrogate
      {"\xC3", r},
      {"\xC3\xA9\x80", "\xC3\xA9" + r},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(utf8_lossy(Exact(in).view()), out);
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"\n\n  {\"e\":1}\r\n\t", "{\"e\":1}"},
      {"\xC2\xA0x y\xE3\x80\x80", "x y"},     // no-break space, ideographic space
      {"\xE2\x80\xA8" "a\xE2\x80\x8B", "a\xE2\x80\x8B"},  // zero width space is not White_Space
      {" \x0B\x0C ", ""},
      {"", ""},
      // Bytes that are no UTF-8 count as the U+FFFD they become: the next
      // line break after a valid one is no line break, nor a cut sequence.
      {"\xC2\x85\x85 ", "\x85"},
      {" \xFF\t", "\xFF"},
      {"\xE3\x80\x80\xE3\x80", "\xE3\x80"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(trim_unicode_whitespace(Exact(in).view()), out);
    EXPECT_EQ(utf8_lossy(out), trim_unicode_whitespace(utf8_lossy(in)));
  }
}

TEST(Utf8, ControlCharactersAreWrittenVisibly) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"http://h/api/v1/mcp", "http://h/api/v1/mcp"},
      {"http://h\n/api/v1/mcp\r\n", "http://h\\n/api/v1/mcp\\r\\n"},
      {"a\tb", "a\\tb"},
      {std::string("nul\0end", 7), "nul\\u{0}end"},
      {"\x1b[31mred\x7f", "\\u{1b}[31mred\\u{7f}"},
      {"next\xC2\x85line \xC2\x9F \xC2\xA0 \xC2\x80", "next\\u{85}line \\u{9f} \xC2\xA0 \\u{80}"},
      {"caf\xC3\xA9 \xE2\x80\xA8", "caf\xC3\xA9 \xE2\x80\xA8"},
      {"back\\slash \\n", "back\\slash \\n"},
      {"\x85\xC2", "\x85\xC2"},  // not UTF-8: left as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.shown, escape_control_chars(Exact(c.text).view()));
  }
}

}  // namespace
}  // namespace zandrel
