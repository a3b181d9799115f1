#include "base/url.h"

#include <gtest/gtest.h>

TEST(Placeholder, Builds) {}
