// The answer to one method call: success with an optional value, an error,
// or not implemented. Exactly one of them is sent per call.
#ifndef FLUTTER_STANDIN_FLUTTER_METHOD_RESULT_H_
#define FLUTTER_STANDIN_FLUTTER_METHOD_RESULT_H_

#include <string>

namespace flutter {

template <typename T>
class MethodResult {
 public:
  MethodResult() = default;
  virtual ~MethodResult() = default;

  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const T& result) { SuccessInternal(&result); }

  // Success without a value (null).
  void Success() { SuccessInternal(nullptr); }

  void Error(const std::string& error_code,
             const std::string& error_message,
             const T& error_details) {
    ErrorInternal(error_code, error_message, &error_details);
  }

  void Error(const std::string& error_code,
             const std::string& error_message = "") {
    ErrorInternal(error_code, error_message, nullptr);
  }

  // The empty answer: the method is not known here.
  void NotImplemented() { NotImplementedInternal(); }

 protected:
  // |result| or |error_details| null means null.
  virtual void SuccessInternal(const T* result) = 0;
  virtual void ErrorInternal(const std::string& error_code,
                             const std::string& error_message,
                             const T* error_details) = 0;
  virtual void NotImplementedInternal() = 0;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_METHOD_RESULT_H_
