// The values that the standard codec carries between native code and the
// application: null, booleans, integers, doubles, strings, typed lists,
// lists and maps.
#ifndef FLUTTER_STANDIN_FLUTTER_ENCODABLE_VALUE_H_
#define FLUTTER_STANDIN_FLUTTER_ENCODABLE_VALUE_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace flutter {

class EncodableValue;

// The order of map keys: by alternative first, then by value; lists and
// maps element by element. A named order rather than operator<, whose
// C++20 lookup also tries std::variant's three-way comparison, which
// cannot be resolved for a variant that contains lists of itself.
struct EncodableValueLess {
  bool operator()(const EncodableValue& lhs, const EncodableValue& rhs) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap =
    std::map<EncodableValue, EncodableValue, EncodableValueLess>;

// The alternatives, in this order, are what the variant's index() reports.
using EncodableValueVariant = std::variant<std::monostate,
                                           bool,
                                           int32_t,
                                           int64_t,
                                           double,
                                           std::string,
                                           std::vector<uint8_t>,
                                           std::vector<int32_t>,
                                           std::vector<int64_t>,
                                           std::vector<double>,
                                           EncodableList,
                                           EncodableMap,
                                           std::vector<float>>;

// A variant with the value semantics of its alternatives. Values compare
// with ==; map keys are ordered by EncodableValueLess.
class EncodableValue : public EncodableValueVariant {
 public:
  using EncodableValueVariant::EncodableValueVariant;
  using EncodableValueVariant::operator=;

  EncodableValue() = default;

  // A string literal is a string, not a bool.
  EncodableValue(const char* string)
      : EncodableValueVariant(std::string(string)) {}
  EncodableValue& operator=(const char* string) {
    *this = std::string(string);
    return *this;
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // The value of an int32_t or int64_t alternative as a 64-bit integer.
  // REQUIRES: holds one of them.
  int64_t LongValue() const {
    if (std::holds_alternative<int32_t>(*this)) {
      return std::get<int32_t>(*this);
    }
    return std::get<int64_t>(*this);
  }
};

inline bool EncodableValueLess::operator()(const EncodableValue& lhs,
                                           const EncodableValue& rhs) const {
  if (lhs.index() != rhs.index()) {
    return lhs.index() < rhs.index();
  }
  return std::visit(
      [&rhs, this](const auto& left) -> bool {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(rhs);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return std::lexicographical_compare(left.begin(), left.end(),
                                              right.begin(), right.end(),
                                              *this);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return std::lexicographical_compare(
              left.begin(), left.end(), right.begin(), right.end(),
              [this](const auto& a, const auto& b) {
                if ((*this)(a.first, b.first)) return true;
                if ((*this)(b.first, a.first)) return false;
                return (*this)(a.second, b.second);
              });
        } else {
          return left < right;
        }
      },
      static_cast<const EncodableValueVariant&>(lhs));
}

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_ENCODABLE_VALUE_H_
