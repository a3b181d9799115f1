/*
 * Pins the standard message and method codecs to exact bytes, so a change in the wire format shows
 * up as a failed comparison. One table of values and encodings drives both directions of the
 * message codec; later tests cover size prefixes, damaged messages, method calls and reply
 * envelopes. Bytes are compared as hex text, messages are decoded from an exactly sized copy, and
 * replies are collected through callbacks into a small record. Several tests of damaged input also
 * redirect standard error around the decode and check the lines written there.
 */
#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"

#include <cstdint>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flutter/encodable_value.h"
#include "flutter/method_result_functions.h"
#include "stderr_capture.h"

namespace flutter {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns bytes into text so that a failed comparison prints something readable: high digit first,
// then low digit, then a space. {0x07, 0xff} becomes "07 ff ", and no bytes give an empty string.
std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out;
}

const StandardMessageCodec& MessageCodec() {
  return StandardMessageCodec::GetInstance();
}
const StandardMethodCodec& MethodCodec() {
  return StandardMethodCodec::GetInstance();
}

// Decodes from a buffer of exactly the input's size, so an over-read
// leaves it.
std::unique_ptr<EncodableValue> Decode(const Bytes& bytes) {
  // An empty input still gets a non-null pointer, since a zero-length array allocation returns
  // one, so the decoder is handed a real address with size 0.
  auto exact = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), exact.get());
  return MessageCodec().DecodeMessage(exact.get(), bytes.size());
}

// One value and its exact encoding. The encode and decode tests both walk these rows, so the bytes
// must be what the encoder writes, not merely something the decoder accepts.
struct ValueCase {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

// Every type byte with its payload, and each alignment counted from the
// start of the message.
const std::vector<ValueCase>& ValueCases() {
  // Built on first use and kept for the life of the process. To check an aligned row, count
  // offsets from the first byte of the message: the lone float64 has its type at offset 0, seven
  // bytes of padding and its value at 8, while the one inside a list has its type at offset 2 and
  // so needs five bytes of padding to reach the same 8.
  static const auto* cases = new std::vector<ValueCase>{
      {"null", EncodableValue(), {0x00}},
      {"true", EncodableValue(true), {0x01}},
      {"false", EncodableValue(false), {0x02}},
      {"int32 1", EncodableValue(int32_t{1}), {0x03, 0x01, 0x00, 0x00, 0x00}},
      {"int32 -2", EncodableValue(int32_t{-2}), {0x03, 0xfe, 0xff, 0xff, 0xff}},
      {"int32 max",
       EncodableValue(std::numeric_limits<int32_t>::max()),
       {0x03, 0xff, 0xff, 0xff, 0x7f}},
      {"int64 1 stays int64",
       EncodableValue(int64_t{1}),
       {0x04, 0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"int64 min",
       EncodableValue(std::numeric_limits<int64_t>::min()),
       {0x04, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"float64 aligned to 8",
       EncodableValue(1.0),
       {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
      {"empty string", EncodableValue(std::string()), {0x07, 0x00}},
      {"string", EncodableValue("hello"), {0x07, 0x05, 'h', 'e', 'l', 'l', 'o'}},
      {"utf-8 string", EncodableValue("\xc3\xa9"), {0x07, 0x02, 0xc3, 0xa9}},
      {"uint8 list",
       EncodableValue(std::vector<uint8_t>{1, 2, 0xff}),
       {0x08, 0x03, 0x01, 0x02, 0xff}},
      {"int32 list aligned to 4",
       EncodableValue(std::vector<int32_t>{1, -1}),
       {0x09, 0x02, 0, 0, 0x01, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
      {"int64 list aligned to 8",
       EncodableValue(std::vector<int64_t>{2}),
       {0x0a, 0x01, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}},
      {"float64 list aligned to 8",
       EncodableValue(std::vector<double>{-2.0}),
       {0x0b, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xc0}},
      {"float32 list aligned to 4",
       EncodableValue(std::vector<float>{1.0f}),
       {0x0e, 0x01, 0, 0, 0x00, 0x00, 0x80, 0x3f}},
      {"empty list", EncodableValue(EncodableList{}), {0x0c, 0x00}},
      {"list",
       EncodableValue(EncodableList{EncodableValue(int32_t{1}),
                                    EncodableValue("a"), EncodableValue()}),
       {0x0c, 0x03, 0x03, 0x01, 0, 0, 0, 0x07, 0x01, 'a', 0x00}},
      {"float64 inside a list aligned to the message start",
       EncodableValue(EncodableList{EncodableValue(0.5)}),
       {0x0c, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f}},
      {"empty map", EncodableValue(EncodableMap{}), {0x0d, 0x00}},
      {"map",
       EncodableValue(EncodableMap{
           {EncodableValue("a"), EncodableValue(true)},
           {EncodableValue(int32_t{2}), EncodableValue(EncodableList{})}}),
       // Keys in EncodableValueLess order: int32 before string.
       {0x0d, 0x02, 0x03, 0x02, 0, 0, 0, 0x0c, 0x00, 0x07, 0x01, 'a', 0x01}},
  };
  return *cases;
}

TEST(StandardMessageCodecTest, EncodesEachTypeToItsBytes) {
  for (const ValueCase& c : ValueCases()) {
    SCOPED_TRACE(c.name);
    auto encoded = MessageCodec().EncodeMessage(c.value);
    EXPECT_EQ(Hex(*encoded), Hex(c.bytes));
  }
}

TEST(StandardMessageCodecTest, DecodesEachTypeFromItsBytes) {
  for (const ValueCase& c : ValueCases()) {
    SCOPED_TRACE(c.name);
    auto decoded = Decode(c.bytes);
    // Stops the test before the dereference below; the remaining rows are then not run.
    ASSERT_NE(decoded, nullptr);
    // Equality covers the held type as well as the number, so an int64 1 that came back as an
    // int32 1 would fail here.
    EXPECT_TRUE(*decoded == c.value);
  }
}

// Sizes below 254 take one byte; up to 0xffff, 254 and a uint16; above,
// 255 and a uint32.
TEST(StandardMessageCodecTest, SizeEncodingSwitchesAtItsLimits) {
  // The header is the string's type byte followed by its encoded size, that is, everything in
  // front of the characters.
  struct SizeCase {
    size_t length;
    Bytes header;
  };
  // The rows sit on both sides of each switch. Length 253 is its own size byte, fd. Length 254
  // needs the marker fe and then 254 again as a little-endian uint16, fe 00. Length 0x10000 no
  // longer fits 16 bits, so it takes the marker ff and the four bytes 00 00 01 00.
  const SizeCase cases[] = {
      {253, {0x07, 0xfd}},
      {254, {0x07, 0xfe, 0xfe, 0x00}},
      {0xffff, {0x07, 0xfe, 0xff, 0xff}},
      {0x10000, {0x07, 0xff, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    auto encoded = MessageCodec().EncodeMessage(EncodableValue(text));
    // Must hold before the header is sliced off below, as the slice would otherwise run past a
    // shorter buffer. It also shows that nothing is added after the characters.
    ASSERT_EQ(encoded->size(), c.header.size() + c.length);
    // Compares the header alone, so a failure does not print up to 64 KiB of hex.
    EXPECT_EQ(Hex(Bytes(encoded->begin(), encoded->begin() + c.header.size())),
              Hex(c.header));
    auto decoded = Decode(*encoded);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::get<std::string>(*decoded), text);
  }
}

// The engine's wrapper writes a line for every read past the end of a
// message, and one for every value of an unknown type.
constexpr char kInvalidRead[] = "Invalid read in StandardCodecByteStreamReader";
// The whole line, for exact comparisons of the output; the bare text above it serves for counting
// occurrences.
const std::string kInvalidReadLine = std::string(kInvalidRead) + "\n";

// The type byte appears in decimal, so 0x0f gives "15" at the end of the line. Taking an int means
// that a character such as 'a' is printed as its number, 97.
std::string UnknownTypeLine(int type) {
  return "Unknown type in StandardCodecSerializer::ReadValueOfType: " +
         std::to_string(type) + "\n";
}

// Counts how often the message occurs, whatever else was written. Each search starts one past the
// previous match, which keeps the loop moving, and empty output gives 0.
size_t InvalidReads(const std::string& error_output) {
  size_t count = 0;
  for (size_t at = error_output.find(kInvalidRead); at != std::string::npos;
       at = error_output.find(kInvalidRead, at + 1)) {
    ++count;
  }
  return count;
}

// The engine's wrapper refuses no message: a read past the end yields zero
// bytes (all of a value cut short, not its first bytes) and leaves the
// reader where it was, an unknown type byte is null, each with its line,
// and bytes after the value are ignored.
TEST(StandardMessageCodecTest, ReadsMalformedMessagesAsTheEnginesWrapperDoes) {
  // Here error_output is the complete text expected, so the number and order of the lines count,
  // and "" demands silence.
  struct LenientCase {
    const char* name;
    Bytes bytes;
    EncodableValue value;
    std::string error_output;
  };
  const std::string& ir = kInvalidReadLine;
  // Sizes are little-endian: fe 00 10 asks for 0x1000, or 4096 bytes, and fe 01 10 for 4097, one
  // over the limit. In the row with two strings, b8 0b is 3000. The first string fails and leaves
  // the reader at the second one's type byte, so the second is still parsed, but both together
  // exceed 4096 and it comes out empty. A size that is itself cut short reads as zero, which is
  // why those strings are empty with a single line.
  const LenientCase cases[] = {
      {"empty", {}, EncodableValue(), ir},
      {"truncated int32", {0x03, 0x01, 0x00}, EncodableValue(int32_t{0}), ir},
      {"truncated int64",
       {0x04, 1, 2, 3, 4, 5, 6, 7},
       EncodableValue(int64_t{0}),
       ir},
      {"large int travels as its digits", {0x05, 0x01, '1'}, EncodableValue("1"), ""},
      {"unknown type byte", {0x0f}, EncodableValue(), UnknownTypeLine(15)},
      {"type byte past the table", {0xff}, EncodableValue(), UnknownTypeLine(255)},
      {"float64 cut in its padding", {0x06, 0, 0, 0}, EncodableValue(0.0), ir},
      {"float64 cut in its value",
       {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0},
       EncodableValue(0.0),
       ir},
      {"string shorter than its size",
       {0x07, 0x05, 'a', 'b'},
       EncodableValue(std::string(5, '\0')),
       ir},
      {"size cut after 254", {0x07, 0xfe, 0x01}, EncodableValue(""), ir},
      {"size cut after 255", {0x07, 0xff, 0x01, 0x00}, EncodableValue(""), ir},
      {"int32 list shorter than its count",
       {0x09, 0x02, 0, 0, 1, 0, 0, 0},
       EncodableValue(std::vector<int32_t>{0, 0}),
       ir},
      {"list missing an element",
       {0x0c, 0x02, 0x00},
       EncodableValue(EncodableList{EncodableValue(), EncodableValue()}),
       ir},
      {"map missing a value",
       {0x0d, 0x01, 0x00},
       EncodableValue(EncodableMap{{EncodableValue(), EncodableValue()}}),
       ir},
      {"trailing bytes", {0x01, 0x00, 0xff}, EncodableValue(true), ""},
      // The limit of what a message yields past its end: 4 KiB of zeros,
      // for the whole message.
      {"string 4096 bytes past the end",
       {0x07, 0xfe, 0x00, 0x10},
       EncodableValue(std::string(4096, '\0')),
       ir},
      {"string 4097 bytes past the end is empty",
       {0x07, 0xfe, 0x01, 0x10},
       EncodableValue(""),
       ir},
      {"two strings 3000 bytes past the end: the second is empty",
       {0x0c, 0x02, 0x07, 0xfe, 0xb8, 0x0b, 0x07, 0xfe, 0xb8, 0x0b},
       EncodableValue(EncodableList{EncodableValue(std::string(3000, '\0')),
                                    EncodableValue("")}),
       ir + ir},
      {"huge list count is empty",
       {0x0c, 0xff, 0xff, 0xff, 0xff, 0x7f},
       EncodableValue(EncodableList{}),
       ir},
      {"huge float64 list count is empty",
       {0x0b, 0xff, 0xff, 0xff, 0xff, 0xff},
       EncodableValue(std::vector<double>{}),
       ir},
  };
  for (const LenientCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture begins just before the decode and ends before the checks, so the text holds what
    // decoding wrote and nothing else.
    StderrCapture error_output;
    auto decoded = Decode(c.bytes);
    const std::string written = error_output.Finish();
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(*decoded == c.value);
    EXPECT_EQ(written, c.error_output);
  }
}

// The engine's wrapper writes an empty typed list as its size alone, yet
// skips the padding after the size when it reads one (as the application
// writes it, padded). So an empty typed list read from its own encoding
// swallows what follows it up to the next boundary.
TEST(StandardMessageCodecTest, EmptyTypedListIsWrittenWithoutPaddingButReadWithIt) {
  // The size ends at offset 2, which is no multiple of 4, yet no padding follows it because there
  // are no elements to align.
  EXPECT_EQ(Hex(*MessageCodec().EncodeMessage(
                EncodableValue(std::vector<int32_t>{}))),
            Hex({0x09, 0x00}));
  EXPECT_EQ(Hex(*MessageCodec().EncodeMessage(
                EncodableValue(std::vector<double>{}))),
            Hex({0x0b, 0x00}));
  // The boolean after the empty list makes the swallowed bytes visible: it is the element that
  // gets lost when the message is read back.
  const EncodableValue list_then_true(EncodableList{
      EncodableValue(std::vector<int64_t>{}), EncodableValue(true)});
  const Bytes written = *MessageCodec().EncodeMessage(list_then_true);
  EXPECT_EQ(Hex(written), Hex({0x0c, 0x02, 0x0a, 0x00, 0x01}));

  StderrCapture error_output;
  // The padded form reads without complaint: after the size at offset 1, the reader skips offsets
  // 2 and 3 and stands exactly at the end of the message.
  auto padded = Decode({0x09, 0x00, 0x00, 0x00});
  EXPECT_EQ(InvalidReads(error_output.Finish()), 0u);
  ASSERT_NE(padded, nullptr);
  EXPECT_TRUE(*padded == EncodableValue(std::vector<int32_t>{}));

  // A second capture is needed because a finished one returns an empty string from then on.
  StderrCapture read_back_output;
  auto read_back = Decode(written);
  // The list's size is at offset 3, so skipping to the next multiple of 8 jumps over the 0x01 at
  // offset 4 and past the five-byte message. The next element's type byte is then read beyond the
  // end as zero, so null takes the place of true.
  EXPECT_EQ(InvalidReads(read_back_output.Finish()), 2u);
  ASSERT_NE(read_back, nullptr);
  EXPECT_TRUE(*read_back ==
              EncodableValue(EncodableList{
                  EncodableValue(std::vector<int64_t>{}), EncodableValue()}));
}

TEST(StandardMethodCodecTest, EncodesCallsAsNameThenArguments) {
  // A call is two values back to back with no envelope byte: the name as a string, then the
  // arguments. A null arguments pointer is written as the null value, 0x00, and not left out.
  auto without_arguments =
      MethodCodec().EncodeMethodCall(MethodCall<EncodableValue>("show", nullptr));
  EXPECT_EQ(Hex(*without_arguments),
            Hex({0x07, 0x04, 's', 'h', 'o', 'w', 0x00}));

  auto with_arguments = MethodCodec().EncodeMethodCall(MethodCall<EncodableValue>(
      "go", std::make_unique<EncodableValue>(int32_t{5})));
  EXPECT_EQ(Hex(*with_arguments),
            Hex({0x07, 0x02, 'g', 'o', 0x03, 0x05, 0x00, 0x00, 0x00}));
}

TEST(StandardMethodCodecTest, DecodesCalls) {
  auto call = MethodCodec().DecodeMethodCall(
      Bytes{0x07, 0x03, 'a', 'b', 'c', 0x07, 0x01, 'x'});
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->method_name(), "abc");
  ASSERT_NE(call->arguments(), nullptr);
  EXPECT_TRUE(*call->arguments() == EncodableValue("x"));

  // A name of length zero is still a string, so the call is accepted; the last 0x00 is its
  // arguments.
  auto empty_name = MethodCodec().DecodeMethodCall(Bytes{0x07, 0x00, 0x00});
  ASSERT_NE(empty_name, nullptr);
  EXPECT_EQ(empty_name->method_name(), "");
  // Null arguments arrive as an object that holds null, not as a null pointer, so they can be
  // dereferenced.
  EXPECT_TRUE(empty_name->arguments()->IsNull());
}

// Only a name that does not decode as a string refuses a call.
TEST(StandardMethodCodecTest, RefusesOnlyCallsWhoseNameIsNoString) {
  // The engine's wrapper names the refusal after what reading the name
  // wrote.
  const std::string refusal =
      "Invalid method call; method name is not a string.\n";
  // Expected output is the full text again: lines from reading the name come first, then the
  // refusal.
  struct BadCase {
    const char* name;
    Bytes bytes;
    std::string error_output;
  };
  // An empty message is refused because its missing type byte reads as zero, which is null and not
  // a string. The type 0xff likewise yields null, so that row shows the unknown-type line before
  // the refusal.
  const BadCase refused[] = {
      {"empty", {}, kInvalidReadLine + refusal},
      {"name is not a string", {0x03, 1, 0, 0, 0, 0x00}, refusal},
      {"name is null", {0x00, 0x00}, refusal},
      {"name of an unknown type", {0xff, 0xfe}, UnknownTypeLine(255) + refusal},
  };
  for (const BadCase& c : refused) {
    SCOPED_TRACE(c.name);
    StderrCapture error_output;
    EXPECT_EQ(MethodCodec().DecodeMethodCall(c.bytes), nullptr);
    EXPECT_EQ(error_output.Finish(), c.error_output);
  }

  struct LenientCase {
    const char* name;
    Bytes bytes;
    std::string method;
    EncodableValue arguments;
    std::string error_output;
  };
  // In the last row the int32 list has its count at offset 4, so its element would start at offset
  // 8, past the five-byte message. The count of 1 is still honoured, giving a list with a single
  // zero.
  const LenientCase decoded[] = {
      {"no arguments value", {0x07, 0x01, 'a'}, "a", EncodableValue(),
       kInvalidReadLine},
      // The failed read leaves the reader at the name's first byte, which
      // is then read as the arguments' type.
      {"name cut short", {0x07, 0x04, 'a'}, std::string(4, '\0'),
       EncodableValue(), kInvalidReadLine + UnknownTypeLine('a')},
      {"trailing byte", {0x07, 0x01, 'a', 0x00, 0x00}, "a", EncodableValue(),
       ""},
      {"garbage arguments", {0x07, 0x01, 'a', 0xff, 0x13}, "a",
       EncodableValue(), UnknownTypeLine(255)},
      {"arguments cut short",
       {0x07, 0x01, 'a', 0x09, 0x01},
       "a",
       EncodableValue(std::vector<int32_t>{0}),
       kInvalidReadLine},
  };
  for (const LenientCase& c : decoded) {
    SCOPED_TRACE(c.name);
    StderrCapture error_output;
    auto call = MethodCodec().DecodeMethodCall(c.bytes);
    // Checked ahead of the null test, so that the written lines are still compared when no call
    // comes back.
    EXPECT_EQ(error_output.Finish(), c.error_output);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->method_name(), c.method);
    ASSERT_NE(call->arguments(), nullptr);
    EXPECT_TRUE(*call->arguments() == c.arguments);
  }
}

TEST(StandardMethodCodecTest, EncodesEnvelopes) {
  // The first byte tells the kind of envelope, 0 for success and 1 for an error. A success without
  // a value still carries a null after it.
  EXPECT_EQ(Hex(*MethodCodec().EncodeSuccessEnvelope()), Hex({0x00, 0x00}));
  EncodableValue yes(true);
  EXPECT_EQ(Hex(*MethodCodec().EncodeSuccessEnvelope(&yes)),
            Hex({0x00, 0x01}));
  EncodableValue details(int32_t{1});
  // After the kind byte come code, message and details, always in that order, each as an ordinary
  // encoded value.
  EXPECT_EQ(Hex(*MethodCodec().EncodeErrorEnvelope("code", "msg", &details)),
            Hex({0x01, 0x07, 0x04, 'c', 'o', 'd', 'e', 0x07, 0x03, 'm', 's',
                 'g', 0x03, 0x01, 0x00, 0x00, 0x00}));
  // An empty message and absent details travel as null.
  EXPECT_EQ(Hex(*MethodCodec().EncodeErrorEnvelope("c")),
            Hex({0x01, 0x07, 0x01, 'c', 0x00, 0x00}));
}

// What an answer decoded to.
struct Answer {
  // Stays "none" unless one of the three callbacks runs, which is how the refusal test sees that
  // nothing was reported.
  std::string kind = "none";
  // Holds the success value or the error details, depending on kind.
  EncodableValue value;
  std::string code;
  std::string message;
};

// Returns the codec's own verdict, while the callbacks record what was reported. They write
// through the pointer, so the record must outlive this call; the result object itself lives just
// as long as the call.
bool DecodeAnswer(const Bytes& bytes, Answer* answer) {
  MethodResultFunctions<EncodableValue> result(
      [answer](const EncodableValue* value) {
        answer->kind = "success";
        // A null pointer leaves the default null value in place, so an absent value and an encoded
        // null look the same to the tests.
        if (value != nullptr) answer->value = *value;
      },
      [answer](const std::string& code, const std::string& message,
               const EncodableValue* details) {
        answer->kind = "error";
        answer->code = code;
        answer->message = message;
        if (details != nullptr) answer->value = *details;
      },
      [answer]() { answer->kind = "not implemented"; });
  return MethodCodec().DecodeAndProcessResponseEnvelope(bytes.data(),
                                                        bytes.size(), &result);
}

TEST(StandardMethodCodecTest, DecodesEnvelopes) {
  Answer empty;
  // An empty reply means that nobody implemented the method. This differs from the message codec,
  // which reads an empty message as null and writes an invalid-read line.
  ASSERT_TRUE(DecodeAnswer({}, &empty));
  EXPECT_EQ(empty.kind, "not implemented");

  Answer success;
  ASSERT_TRUE(DecodeAnswer({0x00, 0x01}, &success));
  EXPECT_EQ(success.kind, "success");
  EXPECT_TRUE(success.value == EncodableValue(true));

  Answer error;
  ASSERT_TRUE(DecodeAnswer(
      {0x01, 0x07, 0x01, 'c', 0x07, 0x01, 'm', 0x03, 0x07, 0, 0, 0}, &error));
  EXPECT_EQ(error.kind, "error");
  EXPECT_EQ(error.code, "c");
  EXPECT_EQ(error.message, "m");
  EXPECT_TRUE(error.value == EncodableValue(int32_t{7}));

  Answer with_stack_trace;
  // The null in the message position is reported as an empty string. The extra string after the
  // null details is accepted but has no place in the callback.
  ASSERT_TRUE(DecodeAnswer({0x01, 0x07, 0x01, 'c', 0x00, 0x00, 0x07, 0x01, 't'},
                           &with_stack_trace));
  EXPECT_EQ(with_stack_trace.kind, "error");
  EXPECT_EQ(with_stack_trace.message, "");
}

TEST(StandardMethodCodecTest, ReadsEnvelopesCutShortOrWithTrailingBytes) {
  struct LenientCase {
    const char* name;
    Bytes bytes;
    const char* kind;
    EncodableValue value;
  };
  const LenientCase cases[] = {
      {"success without a value", {0x00}, "success", EncodableValue()},
      {"success with trailing byte", {0x00, 0x01, 0x00}, "success",
       EncodableValue(true)},
      {"error without details", {0x01, 0x07, 0x01, 'c', 0x00}, "error",
       EncodableValue()},
  };
  for (const LenientCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps invalid-read lines out of the test's output; the text is not checked here, and the
    // destructor ends the capture at the end of each pass.
    StderrCapture error_output;
    Answer answer;
    EXPECT_TRUE(DecodeAnswer(c.bytes, &answer));
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_TRUE(answer.value == c.value);
  }
}

TEST(StandardMethodCodecTest, RefusesEnvelopesOfNoKnownKindOrWithoutStringCode) {
  struct BadCase {
    const char* name;
    Bytes bytes;
  };
  // The last row has true, 0x01, where the message belongs. Null is allowed there, as the decoding
  // test above shows, but another type is not.
  const BadCase cases[] = {
      {"unknown envelope kind", {0x02, 0x00}},
      {"error code not a string", {0x01, 0x03, 1, 0, 0, 0, 0x00, 0x00}},
      {"error message not a string", {0x01, 0x07, 0x01, 'c', 0x01, 0x00}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer;
    EXPECT_FALSE(DecodeAnswer(c.bytes, &answer));
    // A refusal must come before any callback, or a caller would get both an answer and a failure.
    EXPECT_EQ(answer.kind, "none");
  }
}

TEST(EncodableValueTest, MapKeysOrderByTypeThenValue) {
  // Inserted out of order on purpose of the check: iteration has to yield null, then the int32,
  // then the strings "a" and "b". The encoder's output for maps depends on this order.
  EncodableMap map{{EncodableValue("b"), EncodableValue(1)},
                   {EncodableValue("a"), EncodableValue(2)},
                   {EncodableValue(int32_t{9}), EncodableValue(3)},
                   {EncodableValue(), EncodableValue(4)}};
  std::vector<EncodableValue> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  // Guards the indexing below, and also shows that the four keys are distinct to the comparison.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_TRUE(keys[0].IsNull());
  EXPECT_TRUE(keys[1] == EncodableValue(int32_t{9}));
  EXPECT_TRUE(keys[2] == EncodableValue("a"));
  EXPECT_TRUE(keys[3] == EncodableValue("b"));
  EXPECT_EQ(map.at(EncodableValue("a")).LongValue(), 2);
}

}  // namespace
}  // namespace flutter
