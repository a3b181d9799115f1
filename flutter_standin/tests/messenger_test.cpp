// The messenger's routing and reply rules, through the wrapper's channels
// and through the C API, on a real engine with a view.
#include "flutter/method_channel.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "application_calls.h"
#include "stderr_capture.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/method_result_functions.h"
#include "flutter/standard_method_codec.h"
#include "flutter_windows.h"
#include "standin/control.h"

namespace {

using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::MethodChannel;
using flutter::MethodResult;
using standin_test::Call;
using standin_test::SendBytes;

using Result = std::unique_ptr<MethodResult<EncodableValue>>;

class MessengerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = std::make_unique<flutter::FlutterViewController>(
        200, 100, flutter::DartProject(L"data"));
    ASSERT_NE(controller_->engine(), nullptr);
    engine_ = StandinEngineOfView(controller_->view()->GetNativeWindow());
    ASSERT_NE(engine_, nullptr);
  }

  // A channel whose handler answers success with |reply|.
  void Answering(const std::string& name, EncodableValue reply) {
    MethodChannel<EncodableValue> channel(
        controller_->engine()->messenger(), name,
        &flutter::StandardMethodCodec::GetInstance());
    channel.SetMethodCallHandler(
        [reply = std::move(reply)](const MethodCall<EncodableValue>&, Result result) {
          result->Success(reply);
        });
  }

  std::unique_ptr<flutter::FlutterViewController> controller_;
  FlutterDesktopEngineRef engine_ = nullptr;
};

TEST_F(MessengerTest, RoutesEachChannelToItsOwnHandler) {
  Answering("test/one", EncodableValue(1));
  Answering("test/two", EncodableValue(2));

  // The channel objects are gone: the messenger holds the handlers.
  EXPECT_TRUE(Call(engine_, "test/one", "m").value == EncodableValue(1));
  EXPECT_TRUE(Call(engine_, "test/two", "m").value == EncodableValue(2));
  EXPECT_EQ(Call(engine_, "test/three", "m").kind, "no answer");
  EXPECT_EQ(Call(engine_, "TEST/ONE", "m").kind, "no answer");
}

TEST_F(MessengerTest, NewHandlerReplacesTheFormerAndEmptyOneRemovesIt) {
  Answering("test/one", EncodableValue(1));
  Answering("test/one", EncodableValue(2));
  EXPECT_TRUE(Call(engine_, "test/one", "m").value == EncodableValue(2));

  MethodChannel<EncodableValue> channel(
      controller_->engine()->messenger(), "test/one",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(nullptr);
  EXPECT_FALSE(StandinHasHandler(engine_, "test/one"));
  EXPECT_EQ(Call(engine_, "test/one", "m").kind, "no answer");
}

TEST_F(MessengerTest, HandlerGetsTheDecodedCall) {
  std::string seen_method;
  EncodableValue seen_arguments;
  MethodChannel<EncodableValue> channel(
      controller_->engine()->messenger(), "test/call",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [&](const MethodCall<EncodableValue>& call, Result result) {
        seen_method = call.method_name();
        seen_arguments = *call.arguments();
        result->NotImplemented();
      });

  auto answer = Call(engine_, "test/call", "doIt",
                     EncodableValue(flutter::EncodableList{EncodableValue("x")}));
  EXPECT_EQ(answer.kind, "not implemented");
  EXPECT_EQ(seen_method, "doIt");
  EXPECT_TRUE(seen_arguments ==
              EncodableValue(flutter::EncodableList{EncodableValue("x")}));
}

// The standard codec, noting whether an answer was handed to it.
class NotingCodec : public flutter::MethodCodec<EncodableValue> {
 public:
  mutable int answers_decoded = 0;

 protected:
  using Standard = flutter::StandardMethodCodec;
  std::unique_ptr<MethodCall<EncodableValue>> DecodeMethodCallInternal(
      const uint8_t* message, size_t size) const override {
    return Standard::GetInstance().DecodeMethodCall(message, size);
  }
  std::unique_ptr<std::vector<uint8_t>> EncodeMethodCallInternal(
      const MethodCall<EncodableValue>& call) const override {
    return Standard::GetInstance().EncodeMethodCall(call);
  }
  std::unique_ptr<std::vector<uint8_t>> EncodeSuccessEnvelopeInternal(
      const EncodableValue* result) const override {
    return Standard::GetInstance().EncodeSuccessEnvelope(result);
  }
  std::unique_ptr<std::vector<uint8_t>> EncodeErrorEnvelopeInternal(
      const std::string& code, const std::string& message,
      const EncodableValue* details) const override {
    return Standard::GetInstance().EncodeErrorEnvelope(code, message, details);
  }
  bool DecodeAndProcessResponseEnvelopeInternal(
      const uint8_t* response, size_t size,
      MethodResult<EncodableValue>* result) const override {
    ++answers_decoded;
    return Standard::GetInstance().DecodeAndProcessResponseEnvelope(
        response, size, result);
  }
};

// The application answers a call it has no handler for with the empty
// reply, which the channel takes as "not implemented" before any codec
// is asked to decode it.
TEST_F(MessengerTest, EmptyReplyToACallIsNotImplementedBeforeDecoding) {
  NotingCodec codec;
  MethodChannel<EncodableValue> channel(controller_->engine()->messenger(),
                                        "test/unhandled", &codec);
  std::string outcome = "none";
  channel.InvokeMethod(
      "m", nullptr,
      std::make_unique<flutter::MethodResultFunctions<EncodableValue>>(
          [&](const EncodableValue*) { outcome = "success"; },
          [&](const std::string&, const std::string&, const EncodableValue*) {
            outcome = "error";
          },
          [&] { outcome = "not implemented"; }));
  EXPECT_EQ(outcome, "not implemented");
  EXPECT_EQ(codec.answers_decoded, 0);
}

TEST_F(MessengerTest, UndecodableMessageIsAnsweredNotImplementedWithALine) {
  bool reached = false;
  MethodChannel<EncodableValue> channel(
      controller_->engine()->messenger(), "test/strict",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [&](const MethodCall<EncodableValue>&, Result result) {
        reached = true;
        result->Success();
      });

  // Only a name that does not decode as a string makes a message no
  // call; the codec writes what reading the name wrote (a read past the
  // end, a type byte it does not know), then why it refused.
  struct Bad {
    std::vector<uint8_t> bytes;
    const char* codec_lines;
  };
  for (const Bad& bad :
       {Bad{{0xff},
            "Unknown type in StandardCodecSerializer::ReadValueOfType: 255\n"
            "Invalid method call; method name is not a string.\n"},
        Bad{{},
            "Invalid read in StandardCodecByteStreamReader\n"
            "Invalid method call; method name is not a string.\n"},
        Bad{{0x03, 1, 0, 0, 0, 0x00},
            "Invalid method call; method name is not a string.\n"}}) {
    StderrCapture cerr;
    auto answer = SendBytes(engine_, "test/strict", bad.bytes);
    EXPECT_EQ(answer.kind, "not implemented");
    EXPECT_EQ(cerr.Finish(),
              std::string(bad.codec_lines) +
                  "Unable to construct method call from message on channel "
                  "test/strict\n");
  }
  EXPECT_FALSE(reached);
}

// A call is answered at most once: a second answer is ignored with the
// wrapper's error line, and a call never answered gets no reply, only the
// wrapper's warning.
TEST_F(MessengerTest, ACallIsAnsweredAtMostOnceAndSaysSoOtherwise) {
  struct Case {
    const char* name;
    int answers;
    const char* kind;
    const char* lines;
  };
  for (const Case& c :
       {Case{"answered twice", 2, "success",
             "Error: a method call can be answered only once; the further "
             "answer is ignored.\n"},
        Case{"never answered", 0, "no answer",
             "Warning: a method call was left unanswered; the caller gets no "
             "reply.\n"}}) {
    SCOPED_TRACE(c.name);
    MethodChannel<EncodableValue> channel(
        controller_->engine()->messenger(), "test/answers",
        &flutter::StandardMethodCodec::GetInstance());
    channel.SetMethodCallHandler(
        [answers = c.answers](const MethodCall<EncodableValue>&,
                              Result result) {
          if (answers >= 1) result->Success(EncodableValue(true));
          if (answers >= 2) result->Error("late");
        });
    StderrCapture cerr;
    auto answer = Call(engine_, "test/answers", "m");
    EXPECT_EQ(answer.kind, c.kind);
    if (c.answers > 0) {
      EXPECT_TRUE(answer.value == EncodableValue(true));
    }
    EXPECT_EQ(cerr.Finish(), c.lines);
  }
}

// At the C level a second response is dropped by the engine, and a
// message answered twice or never does not count as answered once.
TEST_F(MessengerTest, EngineAcceptsOneResponsePerMessage) {
  struct Behaviour {
    const char* name;
    int responses;
  };
  for (const Behaviour& b : {Behaviour{"never", 0}, Behaviour{"once", 1},
                             Behaviour{"twice", 2}}) {
    SCOPED_TRACE(b.name);
    static int responses;
    responses = b.responses;
    FlutterDesktopMessengerSetCallback(
        FlutterDesktopEngineGetMessenger(engine_), "test/raw",
        [](FlutterDesktopMessengerRef messenger,
           const FlutterDesktopMessage* message, void*) {
          const uint8_t first[] = {0x00, 0x01};
          const uint8_t second[] = {0x00, 0x02};
          if (responses >= 1)
            FlutterDesktopMessengerSendResponse(
                messenger, message->response_handle, first, sizeof(first));
          if (responses >= 2)
            FlutterDesktopMessengerSendResponse(
                messenger, message->response_handle, second, sizeof(second));
        },
        nullptr);
    const uint8_t message[] = {0x00};
    const uint8_t* reply = nullptr;
    size_t reply_size = 0;
    bool answered_once = StandinSendPlatformMessage(
        engine_, "test/raw", message, sizeof(message), &reply, &reply_size);
    EXPECT_EQ(answered_once, b.responses == 1);
    if (answered_once) {
      EXPECT_EQ(std::vector<uint8_t>(reply, reply + reply_size),
                (std::vector<uint8_t>{0x00, 0x01}));
    }
  }
}

// While one thread holds the messenger's lock, the engine cannot go: its
// destruction waits, so the availability seen under the lock holds.
TEST_F(MessengerTest, LockKeepsTheMessengerAvailableUntilUnlocked) {
  FlutterDesktopMessengerRef messenger =
      FlutterDesktopMessengerAddRef(FlutterDesktopEngineGetMessenger(engine_));
  EXPECT_EQ(FlutterDesktopMessengerLock(messenger), messenger);
  EXPECT_TRUE(FlutterDesktopMessengerIsAvailable(messenger));
  FlutterDesktopMessengerUnlock(messenger);

  // The engine's registrars hear of its destruction before its messenger
  // ends: the holder looks only once the destruction has begun.
  static std::promise<void> destruction_began;
  destruction_began = std::promise<void>();
  std::future<void> began = destruction_began.get_future();
  FlutterDesktopPluginRegistrarSetDestructionHandler(
      FlutterDesktopEngineGetPluginRegistrar(engine_, "test/destruction"),
      [](FlutterDesktopPluginRegistrarRef) { destruction_began.set_value(); });

  std::atomic<bool> locked{false};
  std::atomic<bool> unlocked{false};
  bool available_under_lock = false;
  std::thread holder([&] {
    FlutterDesktopMessengerLock(messenger);
    locked = true;
    began.wait();
    available_under_lock = FlutterDesktopMessengerIsAvailable(messenger);
    unlocked = true;
    FlutterDesktopMessengerUnlock(messenger);
  });
  while (!locked) std::this_thread::yield();
  controller_.reset();  // waits for the holder's unlock
  EXPECT_TRUE(unlocked);
  holder.join();
  EXPECT_TRUE(available_under_lock);

  EXPECT_EQ(FlutterDesktopMessengerLock(messenger), messenger);
  EXPECT_FALSE(FlutterDesktopMessengerIsAvailable(messenger));
  FlutterDesktopMessengerUnlock(messenger);
  FlutterDesktopMessengerRelease(messenger);
}

// The engine answers through the messenger's engine; once that is gone it
// would crash, and the stand-in stops. This is what the wrapper's check of
// availability (below) guards against.
// Keeps a message unanswered, destroys its engine, then answers it.
void AnswerAfterTheEngineIsGone() {
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\icudtl.dat";
  FlutterDesktopEngineRef engine = FlutterDesktopEngineCreate(&properties);
  FlutterDesktopMessengerRef messenger =
      FlutterDesktopMessengerAddRef(FlutterDesktopEngineGetMessenger(engine));
  static const FlutterDesktopMessageResponseHandle* kept;
  FlutterDesktopMessengerSetCallback(
      messenger, "test/keep",
      [](FlutterDesktopMessengerRef, const FlutterDesktopMessage* message,
         void*) { kept = message->response_handle; },
      nullptr);
  Call(engine, "test/keep", "m");
  FlutterDesktopEngineDestroy(engine);
  const uint8_t reply[] = {0x00, 0x00};
  FlutterDesktopMessengerSendResponse(messenger, kept, reply, sizeof(reply));
}

TEST(MessengerDeathTest, ResponseAfterTheEngineIsGoneEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(AnswerAfterTheEngineIsGone(),
               "Response through a messenger whose engine is gone");
}

TEST_F(MessengerTest, AnswerAfterTheEngineIsGoneIsDropped) {
  Result kept;
  MethodChannel<EncodableValue> channel(
      controller_->engine()->messenger(), "test/later",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [&kept](const MethodCall<EncodableValue>&, Result result) {
        kept = std::move(result);
      });
  EXPECT_EQ(Call(engine_, "test/later", "m").kind, "no answer");
  ASSERT_NE(kept, nullptr);

  size_t engines = StandinEngineCount();
  controller_.reset();
  EXPECT_EQ(StandinEngineCount(), engines - 1);
  // It neither crashes nor reaches anyone, and it is an answer: no line
  // about a call left unanswered either.
  StderrCapture cerr;
  kept->Success(EncodableValue(true));
  kept.reset();
  EXPECT_EQ(cerr.Finish(), "");
}

}  // namespace
