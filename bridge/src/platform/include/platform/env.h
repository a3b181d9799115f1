// Reading the process environment, the platform's way (by name, as the
// platform compares names). A variable set to the empty string and one that
// is not set stay distinguishable.
#pragma once

#include <string>

namespace zandrel::platform {

enum class EnvStatus {
  Set,         // value holds the UTF-8 text
  NotSet,      // the variable does not exist
  NotUnicode,  // set, but not valid Unicode (an unpaired UTF-16 surrogate on
               // Windows; invalid UTF-8 on POSIX)
};

struct EnvValue {
  EnvStatus status = EnvStatus::NotSet;
  std::string value;  // UTF-8; empty unless status is Set
};

EnvValue read_env(const char* name);

}  // namespace zandrel::platform
