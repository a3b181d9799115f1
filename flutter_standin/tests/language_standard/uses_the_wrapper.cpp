// A user of the client wrapper, built by a test as C++20: the standard
// check it gets with the wrapper must refuse it.
#include <flutter/method_channel.h>
