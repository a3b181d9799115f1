// Seeded random traffic on the window channel "zandrel/window_native", on
// the main window's engine and on sub-window engines, as the application
// (or a faulty one) might send it: every method name of both tables with
// random arguments, names that differ from them, names of arbitrary bytes,
// and garbled bytes (which the wrapper's lenient codec mostly still reads
// as a call). Each call must get exactly the defined answer and log lines,
// standard error only the wrapper's lines, and nothing may crash. The seed is printed;
// ZANDREL_STRESS_SEED=<number> repeats a run.
#include <gtest/gtest.h>

#include <desktop_multi_window/desktop_multi_window_plugin.h>
#include <flutter/standard_method_codec.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "channel_client.h"
#include "channel_tables.h"
#include "debug_log_capture.h"
#include "flutter_window.h"
#include "move_loop_ender.h"
#include "standin/control.h"
#include "stderr_capture.h"
#include "sub_window.h"
#include "sub_window_client.h"
#include "user_registry.h"
#include "window_channel.h"

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

uint64_t StressSeed() {
  const char* chosen = std::getenv("ZANDREL_STRESS_SEED");
  const uint64_t seed =
      chosen != nullptr && *chosen != '\0'
          ? std::strtoull(chosen, nullptr, 10)
          : (uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  std::printf("[ seed ] ZANDREL_STRESS_SEED=%" PRIu64 "\n", seed);
  return seed;
}

const ChannelTable::Method* FindMethod(const ChannelTable& table,
                                       const std::string& name) {
  for (const ChannelTable::Method& method : table.methods) {
    if (name == method.name) return &method;
  }
  return nullptr;
}

// What one delivered message must produce: the answer's bytes, the host's
// log lines, the method it names, and whether the wrapper refused it as no
// method call.
struct Expected {
  std::vector<uint8_t> answer;
  std::string method;
  std::vector<std::string> log;
  bool refused = false;
};

// The debugger output carries C strings: a name is logged up to its first
// NUL byte.
std::string AsLogged(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

Expected ExpectedFor(const ChannelTable& table,
                     const std::vector<uint8_t>& message) {
  Expected expected;
  std::unique_ptr<flutter::MethodCall<EncodableValue>> call =
      flutter::StandardMethodCodec::GetInstance().DecodeMethodCall(
          message.data(), message.size());
  if (!call) {
    expected.refused = true;
    return expected;
  }
  const std::string& name = call->method_name();
  expected.method = name;
  expected.log.push_back(AsLogged(table.called + name));
  if (const ChannelTable::Method* method = FindMethod(table, name)) {
    if (method->effect_line != nullptr) {
      expected.log.push_back(method->effect_line);
    }
    expected.answer = EncodeSuccess(EncodableValue(true));
  } else {
    expected.log.push_back(AsLogged(table.unknown + name));
  }
  return expected;
}

// A short printable description of a message, for failure traces.
std::string Describe(const std::vector<uint8_t>& message) {
  std::ostringstream text;
  text << message.size() << " bytes:";
  for (size_t i = 0; i < message.size() && i < 48; ++i) {
    char hex[4];
    (void)std::snprintf(hex, sizeof(hex), " %02x", message[i]);
    text << hex;
  }
  if (message.size() > 48) text << " ...";
  return text.str();
}

// Random messages for one channel's table.
class RandomMessages {
 public:
  RandomMessages(uint64_t seed, const ChannelTable& own,
                 const ChannelTable& other)
      : random_(seed), own_(own), other_(other) {}

  // A message that decodes: a method name (one of the channel's, one of
  // the other table's, a letter-case or spacing variant, or arbitrary
  // bytes) with random arguments, or none.
  std::vector<uint8_t> Call() {
    std::unique_ptr<EncodableValue> arguments;
    if (Below(8) != 0) {
      arguments = std::make_unique<EncodableValue>(Value(/*depth=*/3));
    }
    return EncodeMethodCall(Name(), std::move(arguments));
  }

  // Bytes that are mostly no method call: random bytes, or a call cut
  // short, with a byte changed or with bytes added.
  std::vector<uint8_t> Garbage() {
    if (Below(3) == 0) return Bytes(Below(64));
    std::vector<uint8_t> message = Call();
    switch (Below(4)) {
      case 0:
        message.resize(Below(message.size()));
        break;
      case 1:
        message[Below(message.size())] = static_cast<uint8_t>(random_());
        break;
      case 2: {
        const std::vector<uint8_t> extra = Bytes(1 + Below(8));
        message.insert(message.end(), extra.begin(), extra.end());
        break;
      }
      default:
        // A value type byte where the name's belongs.
        message[0] = static_cast<uint8_t>(Below(20));
        break;
    }
    return message;
  }

  size_t Below(size_t bound) {
    return bound == 0 ? 0 : static_cast<size_t>(random_() % bound);
  }

 private:
  std::string Name() {
    switch (Below(8)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return own_.methods[Below(own_.methods.size())].name;
      case 4:
        return other_.methods[Below(other_.methods.size())].name;
      case 5: {
        std::string name = own_.methods[Below(own_.methods.size())].name;
        switch (Below(3)) {
          case 0: {
            char& letter = name[Below(name.size())];
            letter = static_cast<char>(std::isupper(letter)
                                           ? std::tolower(letter)
                                           : std::toupper(letter));
            break;
          }
          case 1:
            name += Below(2) == 0 ? " " : std::string(1, '\0');
            break;
          default:
            name.pop_back();
            break;
        }
        return name;
      }
      case 6:
        return "";
      default:
        return Text();
    }
  }

  // Arbitrary bytes, NUL and invalid UTF-8 included; now and then long
  // enough for the codec's two- and four-byte size forms.
  std::string Text() {
    size_t length = Below(24);
    if (Below(40) == 0) length = 254 + Below(300);
    if (Below(400) == 0) length = 65536 + Below(1000);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(random_());
    return text;
  }

  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random_());
    return bytes;
  }

  template <typename T>
  std::vector<T> Numbers() {
    std::vector<T> numbers(Below(6) == 0 ? 254 + Below(50) : Below(8));
    for (T& n : numbers) {
      const uint64_t bits = random_();
      std::memcpy(&n, &bits, sizeof(T));
    }
    return numbers;
  }

  // A key of a map: the kinds the application uses as keys.
  EncodableValue Key() {
    switch (Below(3)) {
      case 0:
        return EncodableValue(Text());
      case 1:
        return EncodableValue(static_cast<int32_t>(random_()));
      default:
        return EncodableValue(static_cast<int64_t>(random_()));
    }
  }

  // Any of the codec's thirteen kinds; lists and maps nest up to `depth`.
  EncodableValue Value(int depth) {
    switch (Below(depth > 0 ? 13 : 11)) {
      case 0:
        return EncodableValue();
      case 1:
        return EncodableValue(Below(2) == 0);
      case 2:
        return EncodableValue(static_cast<int32_t>(random_()));
      case 3:
        return EncodableValue(static_cast<int64_t>(random_()));
      case 4: {
        // Any bit pattern: infinities and NaNs too.
        double value;
        const uint64_t bits = random_();
        std::memcpy(&value, &bits, sizeof(value));
        return EncodableValue(value);
      }
      case 5:
        return EncodableValue(Text());
      case 6:
        return EncodableValue(Numbers<uint8_t>());
      case 7:
        return EncodableValue(Numbers<int32_t>());
      case 8:
        return EncodableValue(Numbers<int64_t>());
      case 9:
        return EncodableValue(Numbers<double>());
      case 10:
        return EncodableValue(Numbers<float>());
      case 11: {
        EncodableList list(Below(6));
        for (EncodableValue& element : list) element = Value(depth - 1);
        return EncodableValue(list);
      }
      default: {
        EncodableMap map;
        for (size_t i = Below(6); i > 0; --i) map[Key()] = Value(depth - 1);
        return EncodableValue(map);
      }
    }
  }

  std::mt19937_64 random_;
  const ChannelTable& own_;
  const ChannelTable& other_;
};

// The lines the wrapper writes for `refused` messages no method call.
std::string RefusalLines(size_t refused) {
  std::string lines;
  for (size_t i = 0; i < refused; ++i) {
    lines +=
        "Unable to construct method call from message on channel "
        "zandrel/window_native\n";
  }
  return lines;
}

// The lines of `text` in byte order, each ending in "\n".
std::string SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

// How many decodable calls, then how many garbled messages, each channel
// gets. Fewer on sub-windows, whose methods change real windows (minimise,
// maximise, a move loop), which takes Wine tens of milliseconds each.
struct Volume {
  int calls;
  int garbage;
  int total() const { return calls + garbage; }
};
constexpr Volume kMainVolume = {3000, 1000};
constexpr Volume kSubVolume = {400, 600};

// One message of a run, with what it must produce and the sub-window it
// goes to (an index; 0 where there is one channel).
struct Planned {
  std::vector<uint8_t> message;
  size_t target = 0;
  Expected expected;
};

// A run's messages, made before the run: the test's own decoding of them
// writes the codec's lines (reads past the end, unknown type bytes, names
// that are no string) as the host's does, so they are kept here, apart
// from the run.
struct Plan {
  std::vector<Planned> messages;
  std::string codec_output;  // of one decoding of every message
  size_t refused = 0;
};

// How many lines of `text` are `line`.
size_t CountLines(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos;
       at = text.find(line, at + line.size())) {
    ++count;
  }
  return count;
}

Plan MakePlan(RandomMessages& messages, const ChannelTable& table,
              const Volume& volume, size_t targets) {
  Plan plan;
  StderrCapture own_decoding;
  for (int i = 0; i < volume.total(); ++i) {
    Planned planned;
    planned.message = i < volume.calls ? messages.Call() : messages.Garbage();
    planned.target = messages.Below(targets);
    planned.expected = ExpectedFor(table, planned.message);
    if (planned.expected.refused) ++plan.refused;
    plan.messages.push_back(std::move(planned));
  }
  plan.codec_output = WithoutCarriageReturns(own_decoding.Finish());
  return plan;
}

// Standard error of a run: the wrapper's lines for each message, in any
// order, and nothing else.
std::string ExpectedErrorOutput(const Plan& plan) {
  return SortedLines(plan.codec_output + RefusalLines(plan.refused));
}

void PrintFigures(const Volume& volume, const Plan& plan) {
  std::printf(
      "[ figure ] %d messages, %zu refused as no method call, %zu reads "
      "past the end, %zu values of an unknown type\n",
      volume.total(), plan.refused,
      CountLines(plan.codec_output, kInvalidReadLine),
      CountLines(plan.codec_output, kUnknownTypePrefix));
}

// The main window running its engine, with the callback for sub-windows in
// place as the entry point sets it, under a user registry whose app theme
// is dark.
class RandomWindowChannelCalls : public testing::Test {
 protected:
  void SetUp() override {
    registry_.SetAppsUseLightTheme(0);
    DesktopMultiWindowSetWindowCreatedCallback(&OnSubWindowCreated);
    ASSERT_TRUE(main_.Create(L"Zandrel Notes", {10, 10}, {1280, 720}));
    main_engine_ =
        StandinEngineOfView(GetWindow(main_.GetWindowHandle(), GW_CHILD));
    ASSERT_NE(main_engine_, nullptr);
  }

  // Sub-windows stay open at the end: CTest runs every case in a process
  // of its own, and destroying a shown window costs seconds under Wine
  // without a window manager.
  void TearDown() override {
    DesktopMultiWindowSetWindowCreatedCallback(nullptr);
  }

  ScopedUserRegistry registry_;
  FlutterWindow main_{flutter::DartProject(L"data")};
  FlutterDesktopEngineRef main_engine_ = nullptr;
};

TEST_F(RandomWindowChannelCalls, MainWindowAnswersEachAsDefined) {
  const uint64_t seed = StressSeed();
  RandomMessages messages(seed, kMainWindowTable, kSubWindowTable);
  HWND window = main_.GetWindowHandle();
  const Plan plan = MakePlan(messages, kMainWindowTable, kMainVolume, 1);

  StderrCapture error_output;
  for (size_t i = 0; i < plan.messages.size(); ++i) {
    const Planned& planned = plan.messages[i];
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", message " << i
                                    << ", " << Describe(planned.message));
    DebugLogCapture log;
    EXPECT_EQ(SendOnChannel(main_engine_, kWindowChannelName, planned.message),
              planned.expected.answer);
    EXPECT_EQ(log.Lines(), planned.expected.log);
    if (HasFailure()) break;
  }
  EXPECT_EQ(SortedLines(WithoutCarriageReturns(error_output.Finish())),
            ExpectedErrorOutput(plan));
  PrintFigures(kMainVolume, plan);

  // The window and its engine went through it unchanged in kind: hidden,
  // its view in place, its channel still answering.
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(StandinEngineOfView(GetWindow(window, GW_CHILD)), main_engine_);
  EXPECT_EQ(SendOnChannel(main_engine_, kWindowChannelName,
                          EncodeMethodCall("setTitleBarTheme")),
            EncodeSuccess(EncodableValue(true)));
}

TEST_F(RandomWindowChannelCalls, SubWindowsAnswerEachAsDefined) {
  const uint64_t seed = StressSeed();
  RandomMessages messages(seed, kSubWindowTable, kMainWindowTable);
  constexpr int kSubWindows = 3;
  std::vector<OpenedSubWindow> sub_windows;
  for (int i = 0; i < kSubWindows; ++i) {
    std::optional<OpenedSubWindow> opened = OpenSubWindow(main_engine_);
    ASSERT_TRUE(opened);
    sub_windows.push_back(*opened);
  }

  const Plan plan = MakePlan(messages, kSubWindowTable, kSubVolume, kSubWindows);

  StderrCapture error_output;
  for (size_t i = 0; i < plan.messages.size(); ++i) {
    const std::vector<uint8_t>& message = plan.messages[i].message;
    const Expected& expected = plan.messages[i].expected;
    const OpenedSubWindow& target = sub_windows[plan.messages[i].target];
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", message " << i
                                    << " to sub-window " << target.id << ", "
                                    << Describe(message));
    std::optional<std::vector<uint8_t>> answer;
    DebugLogCapture log;
    {
      // Only "startDragging" enters the move loop; the release that ends
      // it is harmless to every other method.
      MoveLoopEnder drag_ender(target.window);
      answer = SendOnChannel(target.engine, kWindowChannelName, message);
    }
    EXPECT_EQ(answer, expected.answer);
    EXPECT_EQ(log.Lines(), expected.log);

    // "close" only asks: its request waits in the queue, addressed to its
    // own window. Taken out here, so the sub-window stays for the calls
    // that follow (closing itself is the sub-window tests' business).
    MSG close_request;
    const bool close_asked =
        PeekMessageW(&close_request, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE);
    EXPECT_EQ(close_asked, expected.method == "close");
    if (close_asked) {
      EXPECT_EQ(close_request.hwnd, target.window);
    }
    DispatchPendingMessages();
    if (HasFailure()) break;
  }
  EXPECT_EQ(SortedLines(WithoutCarriageReturns(error_output.Finish())),
            ExpectedErrorOutput(plan));
  PrintFigures(kSubVolume, plan);

  for (const OpenedSubWindow& sub_window : sub_windows) {
    SCOPED_TRACE(testing::Message() << "sub-window " << sub_window.id);
    EXPECT_TRUE(IsWindow(sub_window.window));
    EXPECT_EQ(StandinSubWindowEngine(sub_window.id), sub_window.engine);
  }
  EXPECT_TRUE(IsWindow(main_.GetWindowHandle()));
}

}  // namespace
