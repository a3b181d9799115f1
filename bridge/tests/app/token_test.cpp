/*
 * Checks how environment values choose the token's source and supply the token. The values are
 * passed in as status and text, so the process environment plays no part.
 */
#include "app/token.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

using platform::EnvStatus;

TEST(Token, OnlyAnExactOneSelectsTheSecureStore) {
  EXPECT_EQ(token_source_from({EnvStatus::Set, "1"}), TokenSource::SecureStore);
  // Near misses: the value is neither trimmed nor read as a number or a boolean.
  const platform::EnvValue environment[] = {
      {EnvStatus::NotSet, ""}, {EnvStatus::NotUnicode, ""}, {EnvStatus::Set, ""},
      {EnvStatus::Set, "0"},   {EnvStatus::Set, "true"},    {EnvStatus::Set, "yes"},
      {EnvStatus::Set, "01"},  {EnvStatus::Set, " 1"},      {EnvStatus::Set, "1 "},
  };
  for (const auto& v : environment) {
    SCOPED_TRACE(v.value);
    EXPECT_EQ(token_source_from(v), TokenSource::Environment);
  }
}

TEST(Token, EnvironmentTokenIsTakenUnchanged) {
  // A variable set to an empty string still counts as a token, unlike one not set.
  for (const std::string value : {"", "  spaced  ", "abc\ndef"}) {
    auto token = token_from_env({EnvStatus::Set, value});
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token.value(), value);
  }
  // Both failures share the outer text; only the cause tells them apart.
  auto missing = token_from_env({EnvStatus::NotSet, ""});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().full(), "ZANDREL_TOKEN env var is not set: environment variable not found");
  auto garbled = token_from_env({EnvStatus::NotUnicode, ""});
  ASSERT_FALSE(garbled.ok());
  EXPECT_EQ(garbled.error().full(),
            "ZANDREL_TOKEN env var is not set: environment variable was not valid unicode");
}

}  // namespace
}  // namespace zandrel
