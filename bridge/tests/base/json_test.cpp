/*
 * Checks the JSON reader and writer against each other and against fixed tables. Table tests pass
 * a text through parse_exact or parse_object_exact, which hand the reader a heap copy of exact
 * size, then compare either the output of write() or the full error message with its line and
 * column. The writer is also tested on values built in code, and the round-trip tests feed
 * generated values through write() and back. Those generators draw from fixed seeds, so changing
 * the order or number of draws changes which values are covered.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace zandrel::json {
namespace {

using namespace std::string_literals;

// Runs `fn` on a heap copy of exactly the text's size, so that a read past
// the end shows up under the address sanitizer.
template <typename Fn>
ParseResult run_exact(Fn fn, const std::string& text) {
  // For an empty text this is a zero-length array: the pointer is valid but no byte of it may be
  // read, so a reader that peeks before checking the length is caught too.
  std::unique_ptr<char[]> buf(new char[text.size()]);
  std::memcpy(buf.get(), text.data(), text.size());
  // The buffer is freed as soon as this returns, so the ParseResult must own its strings; a view
  // into the input kept in a value or an error would dangle when the test looks at it.
  return fn(std::string_view(buf.get(), text.size()));
}

ParseResult parse_exact(const std::string& text) { return run_exact(parse, text); }
ParseResult parse_object_exact(const std::string& text) { return run_exact(parse_object, text); }

// Puts `depth` copies of `open` before `inner` and as many of `close` after it, so nested("[", "",
// "]", 2) gives "[[]]". With several brackets per copy the real nesting is a multiple of `depth`.
std::string nested(const std::string& open, const std::string& inner, const std::string& close,
                   int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// --- accepted texts, as the writer gives them back ---------------------------

struct Accepted {
  std::string text;
  // Exact bytes expected from write() after parsing `text`; any difference in spacing, number form
  // or member order fails.
  std::string written;
};

const Accepted kAccepted[] = {
    {"null", "null"},
    {"true", "true"},
    {"false", "false"},
    {" \t\r\n 1 \n\r\t", "1"},
    // Integers that fit 64 bits stay exact; the rest become doubles.
    {"0", "0"},
    {"18446744073709551615", "18446744073709551615"},
    {"18446744073709551616", "1.8446744073709552e19"},
    {"123456789012345678901", "1.2345678901234568e20"},
    {"-1", "-1"},
    {"-9223372036854775808", "-9223372036854775808"},
    {"-9223372036854775809", "-9.223372036854776e18"},
    // The sign of zero survives only as a double.
    {"-0", "-0.0"},
    {"-0.0", "-0.0"},
    {"0.0", "0.0"},
    {"0e5", "0.0"},
    // Doubles in their shortest form, always with a point or an exponent.
    {"1.50", "1.5"},
    {"1.0", "1.0"},
    {"1e2", "100.0"},
    {"1E+2", "100.0"},
    {"123.456e-2", "1.23456"},
    {"0.1", "0.1"},
    {"1e-5", "0.00001"},
    {"1e-6", "1e-6"},
    {"1.5e-7", "1.5e-7"},
    {"1e15", "1000000000000000.0"},
    {"9999999999999998.0", "9999999999999998.0"},
    {"1e16", "1e16"},
    {"1e300", "1e300"},
    {"-2.5E-300", "-2.5e-300"},
    {"1.7976931348623157e308", "1.7976931348623157e308"},
    {"5e-324", "5e-324"},
    {"0.30000000000000004", "0.30000000000000004"},
    // Too small for a double: zero, keeping the sign.
    {"1e-400", "0.0"},
    {"-1e-400", "-0.0"},
    {"1e-99999999999", "0.0"},
    {"0.000e99999999999", "0.0"},
    // Strings: escapes decoded, written back in the one escaping.
    {R"("")", R"("")"},
    {R"("\/\"\\")", R"("/\"\\")"},
    {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
    {R"("\u0000\u001F\u0020")", R"("\u0000\u001f ")"},
    {R"("\u00e9\u00C9")", "\"\xC3\xA9\xC3\x89\""},
    {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
    {R"("\uFFFF")", "\"\xEF\xBF\xBF\""},
    {"\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\""},
    // Containers: compact, members by the bytes of their names, last wins.
    {" [ 1 , [ ] , { } , [ null ] ] ", "[1,[],{},[null]]"},
    {R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":3})"},
    {"{\"\xC3\xA9\":1,\"z\":2,\"A\":3,\"\":4,\"a\\u0000\":5,\"a\":6}",
     "{\"\":4,\"A\":3,\"a\":6,\"a\\u0000\":5,\"z\":2,\"\xC3\xA9\":1}"},
    {R"({"id":{"x":[1,{"y":"\u0041"}]}})", R"({"id":{"x":[1,{"y":"A"}]}})"},
};

TEST(JsonReader, AcceptedTextsAreWrittenBackInCanonicalForm) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE("input: " + c.text);
    ParseResult r = parse_exact(c.text);
    // ASSERT rather than EXPECT, because the next line takes the value, which a failed result does
    // not have. It ends the whole test, so later rows do not run after a failure here.
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(write(r.value()), c.written);
  }
}

// Looks at the stored alternative directly, since the written text alone does not prove which kind
// holds a number.
TEST(JsonReader, NumbersKeepTheirKind) {
  struct Case {
    std::string text;
    size_t kind;  // index into Value::Storage
  };
  // Index 2 holds non-negative integers, 3 negative ones and 4 doubles. Reordering the
  // alternatives of Value::Storage breaks these numbers and the index check in the round-trip
  // test. A fraction or exponent makes a double even when the value is whole, as in 1.0 and 1e0.
  const Case cases[] = {
      {"0", 2},           {"18446744073709551615", 2}, {"18446744073709551616", 4},
      {"-1", 3},          {"-9223372036854775808", 3}, {"-9223372036854775809", 4},
      {"-0", 4},          {"1.0", 4},                  {"1e0", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + c.text);
    ParseResult r = parse_exact(c.text);
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(r.value().storage().index(), c.kind);
  }
  ParseResult negative_zero = parse_exact("-0");
  ASSERT_TRUE(negative_zero.ok());
  // The sign bit has to be read explicitly because -0.0 == 0.0 is true, so a plain comparison
  // would not notice a lost sign.
  EXPECT_TRUE(std::signbit(std::get<double>(negative_zero.value().storage())));
}

// --- refused texts -------------------------------------------------------------

struct Refused {
  std::string text;
  std::string description;
  // Starts at 1 and goes up with each newline the reader has consumed.
  size_t line;
  size_t column;
};

// The position tells how far the reader got. "[1" ends inside the list, but "[1," reports a
// missing value because the comma promised one. "\xC3\\n\xA9" in quotes fails at the closing
// quote, column 6: the decoded newline separates two bytes that would otherwise form one
// character. In 1e99999999999 the nines start at column 3, and the tenth, at column 12, pushes the
// exponent past 2147483647. The `s` suffix on "\x00" keeps the NUL as a one-byte text; a plain
// literal would become an empty string and test the wrong row.
const Refused kRefused[] = {
    // Nothing, or something that is no value.
    {"", "EOF while parsing a value", 1, 0},
    {"  \n ", "EOF while parsing a value", 2, 1},
    {"\xEF\xBB\xBF{}", "expected value", 1, 1},
    {"\n\n  x", "expected value", 3, 3},
    {"'a'", "expected value", 1, 1},
    {"+1", "expected value", 1, 1},
    {".5", "expected value", 1, 1},
    {"NaN", "expected value", 1, 1},
    {"Infinity", "expected value", 1, 1},
    {"\x00"s, "expected value", 1, 1},
    {"[1,\xFF]", "expected value", 1, 4},
    // Literals.
    {"tru", "EOF while parsing a value", 1, 3},
    {"trux", "expected ident", 1, 4},
    {"nulL", "expected ident", 1, 4},
    {"[fals]", "expected ident", 1, 6},
    // What may follow a value.
    {"{} x", "trailing characters", 1, 4},
    {"1 2", "trailing characters", 1, 3},
    {"{\"a\":1}}", "trailing characters", 1, 8},
    {"1.5.3", "trailing characters", 1, 4},
    // Arrays.
    {"[", "EOF while parsing a list", 1, 1},
    {"[1", "EOF while parsing a list", 1, 2},
    {"[1,", "EOF while parsing a value", 1, 3},
    {"[1,]", "trailing comma", 1, 4},
    {"[1,\n2,\n]", "trailing comma", 3, 1},
    {"[,1]", "expected value", 1, 2},
    {"[1 2]", "expected `,` or `]`", 1, 4},
    {"[1}", "expected `,` or `]`", 1, 3},
    // Objects.
    {"{", "EOF while parsing an object", 1, 1},
    {"{\"a\"", "EOF while parsing an object", 1, 4},
    {"{\"a\":", "EOF while parsing a value", 1, 5},
    {"{\"a\":1", "EOF while parsing an object", 1, 6},
    {"{\"a\":1,", "EOF while parsing a value", 1, 7},
    {"{\"a\":1,}", "trailing comma", 1, 8},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
    {"{\"a\":1]", "expected `,` or `}`", 1, 7},
    {"{\"a\" 1}", "expected `:`", 1, 6},
    {"{1:2}", "key must be a string", 1, 2},
    {"{,}", "key must be a string", 1, 2},
    {"{\"a\":1,2:3}", "key must be a string", 1, 8},
    // Strings.
    {"\"abc", "EOF while parsing a string", 1, 4},
    {"\"\\", "EOF while parsing a string", 1, 2},
    {"\"\\x\"", "invalid escape", 1, 3},
    {"\"\\U0041\"", "invalid escape", 1, 3},
    {"\"\\u12\"", "EOF while parsing a string", 1, 6},
    {"\"\\u12x4\"", "invalid escape", 1, 6},
    {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
    {"\"\t\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 2},
    {"{\"a\x1F\":1}", "control character (\\u0000-\\u001F) found while parsing a string", 1, 4},
    // Surrogates must come as a leading and a trailing half.
    {"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
    {"\"\\ud800\"", "unexpected end of hex escape", 1, 8},
    {"\"\\ud800", "EOF while parsing a string", 1, 7},
    {"\"\\ud800\\", "EOF while parsing a string", 1, 8},
    {"\"\\ud800\\n\"", "unexpected end of hex escape", 1, 9},
    {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
    {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape", 1, 13},
    {"\"\\ud800\\u00", "EOF while parsing a string", 1, 11},
    // Raw bytes inside a string must be UTF-8; judged when the string ends.
    {"\"\xFF\"", "invalid unicode code point", 1, 3},
    {"\"\xC3\"", "invalid unicode code point", 1, 3},
    {"\"\xC3\\n\xA9\"", "invalid unicode code point", 1, 6},
    {"\"\xC0\xAF\"", "invalid unicode code point", 1, 4},
    {"\"\xED\xA0\x80\"", "invalid unicode code point", 1, 5},
    {"\"\xF4\x90\x80\x80\"", "invalid unicode code point", 1, 6},
    {"{\"\xFF\":1}", "invalid unicode code point", 1, 4},
    // Numbers.
    {"01", "invalid number", 1, 2},
    {"-01", "invalid number", 1, 3},
    {"-", "EOF while parsing a value", 1, 1},
    {"-a", "invalid number", 1, 2},
    {"[-]", "invalid number", 1, 3},
    {"1.", "EOF while parsing a value", 1, 2},
    {"1.e5", "invalid number", 1, 3},
    {"[1.]", "invalid number", 1, 4},
    {"123456789012345678901.", "EOF while parsing a value", 1, 22},
    {"1e", "EOF while parsing a value", 1, 2},
    {"1e+", "EOF while parsing a value", 1, 3},
    {"1ex", "invalid number", 1, 3},
    {"1e+-1", "invalid number", 1, 4},
    {"1e400", "number out of range", 1, 5},
    {"[1e400]", "number out of range", 1, 6},
    {"-1e400", "number out of range", 1, 6},
    {"1.7976931348623159e308", "number out of range", 1, 22},
    {"1e2147483647", "number out of range", 1, 12},
    // An exponent beyond 32 bits is refused at the digit that overflows it.
    {"1e99999999999", "number out of range", 1, 12},
    {"0.5e+99999999999 ", "number out of range", 1, 15},
};

TEST(JsonReader, RefusedTextsReportDescriptionAndPosition) {
  for (const Refused& c : kRefused) {
    SCOPED_TRACE("input: " + c.text);
    ParseResult r = parse_exact(c.text);
    // The streamed part is evaluated only when the assertion fails, which is exactly when a value
    // exists to be written.
    ASSERT_FALSE(r.ok()) << write(r.value());
    // Compares the whole message, so the wording and the " at line L column C" suffix are both
    // part of what callers can rely on.
    EXPECT_EQ(r.error().full(), c.description + " at line " + std::to_string(c.line) +
                                    " column " + std::to_string(c.column));
  }
}

// --- nesting limit ---------------------------------------------------------------

TEST(JsonReader, NestingOf127IsAcceptedAnd128Refused) {
  struct Case {
    std::string text;
    // Selects parse_object_exact instead of parse_exact, to show that both entry points count
    // levels alike.
    bool object_document;
    std::string error;  // empty when accepted
  };
  // The expected column is that of the bracket opening level 128. Each {"a": takes 5 bytes, so the
  // 128th brace is at 127 * 5 + 1 = 636. With [{"a": there are 6 bytes and two levels per copy: 63
  // copies make 126 levels in 378 bytes, "[]" adds level 127 and is accepted, and the second
  // bracket of "[[]]" is level 128 at column 380.
  const Case cases[] = {
      {nested("[", "", "]", 127), false, ""},
      {nested("[", "", "]", 128), false, "recursion limit exceeded at line 1 column 128"},
      {nested("{\"a\":", "1", "}", 127), false, ""},
      {nested("{\"a\":", "1", "}", 128), false, "recursion limit exceeded at line 1 column 636"},
      {nested("[{\"a\":", "[]", "}]", 63), false, ""},
      {nested("[{\"a\":", "[[]]", "}]", 63), false, "recursion limit exceeded at line 1 column 380"},
      // The top-level object counts as the first level.
      {"{\"a\":" + nested("[", "", "]", 126) + "}", true, ""},
      {"{\"a\":" + nested("[", "", "]", 127) + "}", true,
       "recursion limit exceeded at line 1 column 132"},
      // Deeper than any limit, and unterminated: refused without exhausting the stack.
      {std::string(100000, '['), false, "recursion limit exceeded at line 1 column 128"},
  };
  for (const Case& c : cases) {
    // Only the first 40 bytes are shown, as the longest text is 100000 bytes; the size tells
    // similar rows apart.
    SCOPED_TRACE("input: " + c.text.substr(0, 40) + "... (" + std::to_string(c.text.size()) +
                 " bytes)");
    ParseResult r = c.object_document ? parse_object_exact(c.text) : parse_exact(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().full();
      // The accepted texts are already in the writer's compact form, so the input doubles as the
      // expected output and shows that no level was lost.
      EXPECT_EQ(write(r.value()), c.text);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().full(), c.error);
    }
  }
}

// --- documents that must be objects -------------------------------------------------

TEST(JsonReader, ObjectDocumentNamesWhatItFoundInstead) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A scalar is consumed before its type is refused, so null reports column 4, its last byte. An
  // array is refused before its bracket is consumed, which gives column 0 for "[1,2]" and column 2
  // after two spaces. Floating point numbers in these messages stay in plain notation at sizes
  // where write() uses an exponent: 1.5e-7 appears here as 0.00000015.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n", "EOF while parsing a value at line 2 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"x", "expected value at line 1 column 1"},
      {"null", "invalid type: null, expected a map at line 1 column 4"},
      {" true", "invalid type: boolean `true`, expected a map at line 1 column 5"},
      {"false", "invalid type: boolean `false`, expected a map at line 1 column 5"},
      {"12", "invalid type: integer `12`, expected a map at line 1 column 2"},
      {"-5", "invalid type: integer `-5`, expected a map at line 1 column 2"},
      {"18446744073709551615",
       "invalid type: integer `18446744073709551615`, expected a map at line 1 column 20"},
      {"1.5", "invalid type: floating point `1.5`, expected a map at line 1 column 3"},
      {"1e2", "invalid type: floating point `100.0`, expected a map at line 1 column 3"},
      {"-0", "invalid type: floating point `-0.0`, expected a map at line 1 column 2"},
      {"1e20",
       "invalid type: floating point `100000000000000000000.0`, expected a map at line 1 column 4"},
      {"1.5e-7", "invalid type: floating point `0.00000015`, expected a map at line 1 column 6"},
      // A string's content may be a secret and is never shown.
      {"\"hunter2\"", "invalid type: string, expected a map at line 1 column 9"},
      {"[1,2]", "invalid type: sequence, expected a map at line 1 column 0"},
      {"\n  [", "invalid type: sequence, expected a map at line 2 column 2"},
      // The scalar itself is read first; what follows it is not examined.
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"1 x", "invalid type: integer `1`, expected a map at line 1 column 1"},
      // Objects are read like any document.
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":[1,{\"b\":tru]}", "expected ident at line 1 column 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + c.text);
    ParseResult r = parse_object_exact(c.text);
    ASSERT_FALSE(r.ok()) << write(r.value());
    EXPECT_EQ(r.error().full(), c.error);
  }
}

TEST(JsonReader, ObjectDocumentKeepsLastOfRepeatedNames) {
  // The repeated name has another member between its two occurrences, so the replacement must work
  // by name and not just on the neighbouring member.
  ParseResult r = parse_object_exact(
      " {\"agent-api-token\":\"first\",\"other\":[1,{}],\"agent-api-token\":\"last\"}\n");
  ASSERT_TRUE(r.ok()) << r.error().full();
  const Object& members = r.value().as_object();
  ASSERT_EQ(members.count("agent-api-token"), 1u);
  EXPECT_EQ(members.at("agent-api-token").as_string(), "last");
  // Two names remain from three members; a reader that kept both tokens would give 3.
  EXPECT_EQ(members.size(), 2u);
}

// --- the writer on values built in code ------------------------------------------------

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"quote \" backslash \\", R"("quote \" backslash \\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x0B\x1F"s + '\0', R"("\u0001\u000b\u001f\u0000")"},
      {"a/b \x7F", "\"a/b \x7F\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"line one\nline two", R"("line one\nline two")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value: " + c.value);
    EXPECT_EQ(write(Value(c.value)), c.written);
  }
}

TEST(JsonWriter, PrintsNumbers) {
  struct Case {
    Value value;
    std::string written;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The type passed to Value decides the form: the int 0 prints as 0, the double 0.0 as 0.0, so
  // the reader can restore the kind. NaN and the infinities have no JSON spelling and come out as
  // null, which means they do not survive a round trip.
  const Case cases[] = {
      {Value(uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value(-32000), "-32000"},
      {Value(0), "0"},
      {Value(0.0), "0.0"},
      {Value(-0.0), "-0.0"},
      {Value(0.1), "0.1"},
      {Value(1.5), "1.5"},
      {Value(100.0), "100.0"},
      {Value(12345.678), "12345.678"},
      {Value(0.000123), "0.000123"},
      {Value(1e-5), "0.00001"},
      {Value(1e-6), "1e-6"},
      {Value(1.5e-7), "1.5e-7"},
      {Value(1e15), "1000000000000000.0"},
      {Value(9999999999999998.0), "9999999999999998.0"},
      {Value(1e16), "1e16"},
      {Value(123456789012345680000.0), "1.2345678901234568e20"},
      {Value(1e300), "1e300"},
      {Value(-1e-300), "-1e-300"},
      {Value(DBL_MAX), "1.7976931348623157e308"},
      {Value(5e-324), "5e-324"},
      {Value(std::nan("")), "null"},
      {Value(inf), "null"},
      {Value(-inf), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("expected: " + c.written);
    EXPECT_EQ(write(c.value), c.written);
  }
}

// Members are inserted out of order at both levels, so the expected text holds only if sorting
// applies to nested objects as well: "message" is added before "code" but written after it.
TEST(JsonWriter, WritesMembersInByteOrderWithoutWhitespace) {
  Object error;
  error["message"] = "zandrel-mcp forward error: reading response body";
  error["code"] = -32000;
  Object reply;
  reply["jsonrpc"] = "2.0";
  reply["id"] = 7;
  reply["error"] = std::move(error);
  EXPECT_EQ(write(Value(std::move(reply))),
            R"({"error":{"code":-32000,"message":"zandrel-mcp forward error: reading response body"},"id":7,"jsonrpc":"2.0"})");

  std::string out = "prefix:";
  // The two-argument write() appends to `out` and must leave what is already there; the prefix
  // would vanish if it assigned instead.
  write(Value(Array{Value(nullptr), Value(true), Value(Array{}), Value(Object{})}), out);
  EXPECT_EQ(out, "prefix:[null,true,[],{}]");
}

// --- round trips ---------------------------------------------------------------------

TEST(JsonRoundTrip, EveryFiniteDoubleReadsBackExactly) {
  std::mt19937_64 rng(20261217);  // NOLINT(cert-msc51-cpp): the same values on every run, so a failure can be rerun
  int checked = 0;
  while (checked < 20000) {
    // Random bit patterns spread over the whole exponent range, including subnormals, where
    // numbers drawn evenly from an interval would hardly ever be tiny.
    const double d = std::bit_cast<double>(rng());
    // Infinities and NaNs would be written as null. They are skipped before `checked` is raised,
    // so the loop still tests 20000 finite values.
    if (!std::isfinite(d)) continue;
    ++checked;
    const std::string text = write(Value(d));
    SCOPED_TRACE("written: " + text);
    ParseResult r = parse_exact(text);
    ASSERT_TRUE(r.ok()) << r.error().full();
    // Guards the point or exponent in the output: 100.0 written as 100 would read back as an
    // integer of kind 2.
    ASSERT_EQ(r.value().storage().index(), 4u);
    // Compares bits, since == would take 0.0 for -0.0 and hide a lost sign.
    ASSERT_EQ(std::bit_cast<uint64_t>(std::get<double>(r.value().storage())),
              std::bit_cast<uint64_t>(d));
  }
}

// Any UTF-8: control characters, quotes, backslashes and non-ASCII.
std::string random_string(std::mt19937_64& rng) {
  // Each piece is a complete UTF-8 sequence, so any concatenation is valid and the reader must
  // accept it. The last piece needs the `s` suffix to be one NUL byte and not an empty string.
  static const std::string kPieces[] = {"a", "\"", "\\", "/", "\n", "\x01", "\x1F", "\x7F",
                                        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\0"s};
  std::string s;
  // Draws the length once, from 0 to 5 pieces. The empty string is therefore a possible value and
  // a possible member name.
  for (uint64_t n = rng() % 6; n > 0; --n) s += kPieces[rng() % std::size(kPieces)];
  return s;
}

// A random value of bounded depth, of every kind the reader yields.
Value random_value(std::mt19937_64& rng, int depth) {
  // At depth 0 only cases 0 to 5 can be drawn, which leaves out both containers and ends the
  // recursion. Starting from depth 4, at most four containers are nested, far below the reader's
  // limit of 127.
  switch (rng() % (depth > 0 ? 8 : 6)) {
    case 0: return Value(nullptr);
    case 1: return Value(rng() % 2 == 0);
    case 2: return Value(uint64_t{rng()});
    // Setting the top bit makes the signed value negative. A non-negative one would be written as
    // bare digits and read back as the unsigned kind, so it would not return as it was stored.
    case 3: return Value(static_cast<int64_t>(rng() | (uint64_t{1} << 63)));  // negative
    case 4: {
      double d;
      // Redraws until the value is finite, because null would come back in place of an infinity or
      // NaN and the comparison would fail.
      do d = std::bit_cast<double>(rng()); while (!std::isfinite(d));
      return Value(d);
    }
    case 5: return Value(random_string(rng));
    case 6: {
      Array items;
      for (uint64_t n = rng() % 4; n > 0; --n) items.push_back(random_value(rng, depth - 1));
      return Value(std::move(items));
    }
    default: {
      Object members;
      // A name drawn twice overwrites the earlier member, so the object may end up with fewer
      // members than draws. The right side of the assignment is evaluated first, so the value is
      // drawn from `rng` before the name.
      for (uint64_t n = rng() % 4; n > 0; --n) members[random_string(rng)] = random_value(rng, depth - 1);
      return Value(std::move(members));
    }
  }
}

TEST(JsonRoundTrip, WrittenValuesReadBackEqualAndRewriteIdentically) {
  std::mt19937_64 rng(7);  // NOLINT(cert-msc51-cpp): the same values on every run, so a failure can be rerun
  for (int i = 0; i < 2000; ++i) {
    const Value original = random_value(rng, 4);
    const std::string text = write(original);
    SCOPED_TRACE("written: " + text);
    ParseResult r = parse_exact(text);
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_TRUE(r.value() == original);
    // Writing again catches what equality may let pass, such as -0.0 turning into 0.0, and shows
    // that the written form is stable.
    EXPECT_EQ(write(r.value()), text);
  }
}

}  // namespace
}  // namespace zandrel::json
