#include "app/forwarding_loop.h"

#include <gtest/gtest.h>

#include <new>

#include <algorithm>
#include <cstring>

namespace zandrel {
namespace {

// Input handed out in pieces of at most `piece` bytes, then an optional failure.
class MemoryInput final : public platform::InputSource {
 public:
  explicit MemoryInput(std::string data, size_t piece = SIZE_MAX, bool fail_at_end = false)
      : data_(std::move(data)), piece_(piece), fail_at_end_(fail_at_end) {}

  Result<size_t> read(char* buffer, size_t size) override {
    if (offset_ == data_.size() && fail_at_end_) return BridgeError("Input/output error (os error 5)");
    const size_t n = std::min({size, piece_, data_.size() - offset_});
    std::memcpy(buffer, data_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t piece_;
  bool fail_at_end_;
  size_t offset_ = 0;
};

class MemoryOutput final : public platform::OutputSink {
 public:
  Status write(std::string_view data) override {
    pending += data;
    return {};
  }
  Status flush() override {
    if (broken) return BridgeError("Broken pipe (os error 32)");
    flushed += pending;
    pending.clear();
    return {};
  }
  std::string pending;
  std::string flushed;
  bool broken = false;
};

std::vector<std::string> all_messages(const std::string& input, size_t piece) {
  MemoryInput in(input, piece);
  MessageReader reader(in);
  std::vector<std::string> out;
  for (;;) {
    auto m = reader.read_message();
    EXPECT_TRUE(m.ok()) << m.error().full();
    if (!m.ok() || !m.value()) return out;
    out.emplace_back(m.value()->view());
  }
}

TEST(ReadMessage, SplitsOnLineFeedsAndStripsTheTrailingRun) {
  struct Case {
    std::string input;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a\nb\r\n", {"a", "b"}},
      {"abc\r\r\n", {"abc"}},
      {"last without line feed", {"last without line feed"}},
      {"\n\r\n\r\r\r\n\n", {}},
      {"   \n", {"   "}},
      {"\t lead\rinner\r \n", {"\t lead\rinner\r "}},
      {"x\n\n\ny\r", {"x", "y"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{3}, SIZE_MAX}) {
      SCOPED_TRACE(c.input + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(all_messages(c.input, piece), c.messages);
    }
  }
}

TEST(ReadMessage, LinesLongerThanTheBufferArriveWhole) {
  const std::string long_line(8192 * 3 + 5, 'x');
  const std::string edge(8191, 'y');  // its line feed is the buffer's last byte
  EXPECT_EQ(all_messages(edge + "\n" + long_line + "\r\n" + "z", SIZE_MAX),
            (std::vector<std::string>{edge, long_line, "z"}));
}

TEST(ReadMessage, InvalidUtf8AndReadFailuresStopTheReader) {
  MemoryInput bad("{\"ok\":1}\n\xC3\x28\n{\"never\":1}\n");
  MessageReader reader(bad);
  ASSERT_EQ(*reader.read_message().value(), "{\"ok\":1}");
  auto m = reader.read_message();
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().full(), "stream did not contain valid UTF-8");

  MemoryInput failing("first\n", SIZE_MAX, true);
  MessageReader r2(failing);
  ASSERT_EQ(*r2.read_message().value(), "first");
  auto f = r2.read_message();
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().full(), "Input/output error (os error 5)");
}

TEST(WriteMessage, WritesTheBytesAndOneLineFeedThenFlushes) {
  const std::string bodies[] = {"{\"id\":1}", "", "a\rb", "\xFF\xFE not utf-8"};
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    MemoryOutput out;
    ASSERT_TRUE(write_message(out, body).ok());
    EXPECT_EQ(out.flushed, body + "\n");
    EXPECT_TRUE(out.pending.empty());
  }
}

TEST(WriteMessage, RefusesAnyLineFeedAndReportsWriteFailures) {
  for (const std::string body : {"{}\n", "{\n}", "\n"}) {
    MemoryOutput out;
    const Status s = write_message(out, body);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().full(), "response body contains raw newline \xE2\x80\x94 violates MCP stdio spec");
    EXPECT_TRUE(out.pending.empty() && out.flushed.empty());
  }
  MemoryOutput broken;
  broken.broken = true;
  const Status s = write_message(broken, "{}");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().full(), "Broken pipe (os error 32)");
}

TEST(ForwardingLoop, AnswersEachMessageInOrderAndGoesOnAfterFailedForwards) {
  MemoryInput in("{\"id\":1}\n\n{\"method\":\"note\"}\r\n{\"id\":\"x\"}\nnot json\n");
  MemoryOutput out;
  std::vector<std::string> forwarded;
  const Status s = run_forwarding_loop(in, out, [&](std::string_view m) -> Result<ForwardOutcome> {
    forwarded.emplace_back(m);
    if (m == "{\"id\":1}") return ForwardOutcome{ForwardOutcome::Kind::Reply, platform::ByteBuffer("{\"result\":1}")};
    if (m == "{\"method\":\"note\"}") return ForwardOutcome{ForwardOutcome::Kind::NoReply, {}};
    if (m == "not json") return ForwardOutcome{ForwardOutcome::Kind::Refused, platform::ByteBuffer(" down\nfor now\n"), 503};
    return BridgeError("backend HTTP 500").caused_by("not shown");
  });
  ASSERT_TRUE(s.ok()) << s.error().full();
  EXPECT_EQ(forwarded, (std::vector<std::string>{"{\"id\":1}", "{\"method\":\"note\"}", "{\"id\":\"x\"}", "not json"}));
  EXPECT_EQ(out.flushed,
            "{\"result\":1}\n"
            "{\"error\":{\"code\":-32000,\"message\":\"zandrel-mcp forward error: backend HTTP 500\"},\"id\":\"x\",\"jsonrpc\":\"2.0\"}\n"
            "{\"error\":{\"code\":-32000,\"message\":\"zandrel-mcp forward error: backend HTTP 503: down\\nfor now\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
}

TEST(ForwardingLoop, AForwardThatRunsOutOfMemoryIsAnsweredAndTheLoopGoesOn) {
  MemoryInput in("{\"id\":1}\n{\"id\":2}\n");
  MemoryOutput out;
  const Status s = run_forwarding_loop(in, out, [&](std::string_view m) -> Result<ForwardOutcome> {
    if (m == "{\"id\":1}") throw std::bad_alloc();
    return ForwardOutcome{ForwardOutcome::Kind::Reply, platform::ByteBuffer("{\"result\":2}")};
  });
  ASSERT_TRUE(s.ok()) << s.error().full();
  EXPECT_EQ(out.flushed,
            "{\"error\":{\"code\":-32000,\"message\":\"zandrel-mcp forward error: out of memory\"},\"id\":1,\"jsonrpc\":\"2.0\"}\n"
            "{\"result\":2}\n");
}

TEST(ForwardingLoop, AReplyWithALineFeedStopsTheLoopAfterEarlierReplies) {
  MemoryInput in("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
  MemoryOutput out;
  int calls = 0;
  const Status s = run_forwarding_loop(in, out, [&](std::string_view) -> Result<ForwardOutcome> {
    ++calls;
    return ForwardOutcome{ForwardOutcome::Kind::Reply, platform::ByteBuffer(calls == 1 ? "{}" : "{\n}")};
  });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().full(), "response body contains raw newline \xE2\x80\x94 violates MCP stdio spec");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(out.flushed, "{}\n");
}

}  // namespace
}  // namespace zandrel
