// A value or the reason there is none: what the stand-in application and
// plugins hand back instead of throwing. The reason is one line of text,
// outermost context first ("writing C:\...\store.dat: Access denied (5)").
#ifndef FLUTTER_STANDIN_SUPPORT_RESULT_H_
#define FLUTTER_STANDIN_SUPPORT_RESULT_H_

#include <string>
#include <utility>
#include <variant>

namespace standin {

struct Failure {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  // REQUIRES: ok().
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  // REQUIRES: !ok().
  const std::string& error() const { return std::get<1>(state_).text; }

  // The failure with |context| put in front, for a caller that passes it on.
  Failure Wrap(const std::string& context) const {
    return Failure{context + ": " + error()};
  }

 private:
  std::variant<T, Failure> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;

}  // namespace standin

#endif  // FLUTTER_STANDIN_SUPPORT_RESULT_H_
