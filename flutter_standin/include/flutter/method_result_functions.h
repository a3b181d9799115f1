// A MethodResult that hands each kind of answer to a function.
#ifndef FLUTTER_STANDIN_FLUTTER_METHOD_RESULT_FUNCTIONS_H_
#define FLUTTER_STANDIN_FLUTTER_METHOD_RESULT_FUNCTIONS_H_

#include <functional>
#include <string>
#include <utility>

#include "method_result.h"

namespace flutter {

// Adapts the three answers of a method call to callbacks: the base class's public Success, Error
// and NotImplemented reach the overrides here, and each runs its stored function synchronously,
// before the answering call returns.
template <typename T>
using ResultHandlerSuccess = std::function<void(const T* result)>;
template <typename T>
using ResultHandlerError = std::function<void(const std::string& error_code,
                                              const std::string& error_message,
                                              const T* error_details)>;
// T is absent from the signature, so this names the same type for every T.
template <typename T>
using ResultHandlerNotImplemented = std::function<void()>;

// A missing function ignores that kind of answer.
template <typename T>
class MethodResultFunctions : public MethodResult<T> {
 public:
  MethodResultFunctions(ResultHandlerSuccess<T> on_success,
                        ResultHandlerError<T> on_error,
                        ResultHandlerNotImplemented<T> on_not_implemented)
      : on_success_(std::move(on_success)),
        on_error_(std::move(on_error)),
        on_not_implemented_(std::move(on_not_implemented)) {}

 protected:
  void SuccessInternal(const T* result) override {
    // Success() without a value arrives as null, so the function must check before dereferencing.
    // The test matters because calling an empty std::function throws std::bad_function_call.
    if (on_success_) on_success_(result);
  }
  void ErrorInternal(const std::string& error_code,
                     const std::string& error_message,
                     const T* error_details) override {
    // Error("x") arrives here as "x", "" and null details.
    if (on_error_) on_error_(error_code, error_message, error_details);
  }
  void NotImplementedInternal() override {
    // MethodChannel::InvokeMethod ends here for a zero-length reply, without asking the codec.
    if (on_not_implemented_) on_not_implemented_();
  }

 private:
  ResultHandlerSuccess<T> on_success_;
  ResultHandlerError<T> on_error_;
  ResultHandlerNotImplemented<T> on_not_implemented_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_METHOD_RESULT_FUNCTIONS_H_
