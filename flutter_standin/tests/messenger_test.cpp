// The messenger's routing and reply rules, through the wrapper's channels
// and through the C API, on a real engine with a view.
#include "flutter/method_channel.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application_calls.h"
#include "stderr_capture.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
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
        [reply](const MethodCall<EncodableValue>&, Result result) {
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

  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>{0xff}, std::vector<uint8_t>{},
        std::vector<uint8_t>{0x03, 1, 0, 0, 0, 0x00}}) {
    StderrCapture cerr;
    auto answer = SendBytes(engine_, "test/strict", bad);
    EXPECT_EQ(answer.kind, "not implemented");
    EXPECT_EQ(cerr.Finish(),
              "Unable to construct method call from message on channel "
              "test/strict\n");
  }
  EXPECT_FALSE(reached);
}

TEST_F(MessengerTest, OnlyTheFirstOfTwoAnswersIsSent) {
  MethodChannel<EncodableValue> channel(
      controller_->engine()->messenger(), "test/twice",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [](const MethodCall<EncodableValue>&, Result result) {
        result->Success(EncodableValue(true));
        result->Error("late");
      });
  StderrCapture cerr;
  auto answer = Call(engine_, "test/twice", "m");
  EXPECT_EQ(answer.kind, "success");
  EXPECT_TRUE(answer.value == EncodableValue(true));
  EXPECT_NE(cerr.Finish(), "");
}

TEST_F(MessengerTest, ResultDroppedUnansweredSendsNoReplyButAWarning) {
  MethodChannel<EncodableValue> channel(
      controller_->engine()->messenger(), "test/silent",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [](const MethodCall<EncodableValue>&, Result) {});
  StderrCapture cerr;
  EXPECT_EQ(Call(engine_, "test/silent", "m").kind, "no answer");
  EXPECT_NE(cerr.Finish(), "");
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
  kept->Success(EncodableValue(true));  // must neither crash nor reach anyone
  kept.reset();
}

}  // namespace
