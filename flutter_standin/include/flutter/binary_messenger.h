// Raw message exchange with the application, by channel name.
#ifndef FLUTTER_STANDIN_FLUTTER_BINARY_MESSENGER_H_
#define FLUTTER_STANDIN_FLUTTER_BINARY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace flutter {

// Sends the answer to one message; data null with size 0 is the empty
// answer.
typedef std::function<void(const uint8_t* reply, size_t reply_size)>
    BinaryReply;

// Handles one message; calls |reply| exactly once, now or later.
typedef std::function<
    void(const uint8_t* message, size_t message_size, BinaryReply reply)>
    BinaryMessageHandler;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends |message| to the application; |reply|, if set, gets its answer.
  virtual void Send(const std::string& channel,
                    const uint8_t* message,
                    size_t message_size,
                    BinaryReply reply = nullptr) const = 0;

  // Sets the one handler of |channel|, replacing the former one; an empty
  // handler removes it.
  virtual void SetMessageHandler(const std::string& channel,
                                 BinaryMessageHandler handler) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_BINARY_MESSENGER_H_
