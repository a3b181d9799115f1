/*
 * Pins how an error's chain is built and read. context() puts a text in front, caused_by() puts
 * one at the end, and full() joins them with ": ", while outermost() gives the first and causes()
 * the rest. Result and Status then hold either success or such an error.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

TEST(BridgeError, ShortFormIsOutermostFullFormJoinsChainCausesFollowTheOutermost) {
  BridgeError e = BridgeError("os error").context("read C:\\x").context(
      "failed to read token from OS secure store");
  EXPECT_EQ(e.outermost(), "failed to read token from OS secure store");
  EXPECT_EQ(e.full(), "failed to read token from OS secure store: read C:\\x: os error");
  EXPECT_EQ(e.causes(), "read C:\\x: os error");
  BridgeError caused = BridgeError("ZANDREL_TOKEN env var is not set")
                           .caused_by("environment variable not found");
  EXPECT_EQ(caused.full(),
            "ZANDREL_TOKEN env var is not set: environment variable not found");
  EXPECT_EQ(caused.causes(), "environment variable not found");
  EXPECT_EQ(BridgeError("alone").causes(), "");
}

TEST(BridgeError, ATimeOutStaysRecognisableUnderContext) {
  // The kind is given once, to the innermost error, and must survive both later calls, since the
  // outermost text no longer tells of a time-out.
  const BridgeError timed_out = BridgeError("timed out", ErrorKind::TimedOut)
                                    .context("TLS handshake")
                                    .caused_by("detail");
  EXPECT_TRUE(timed_out.timed_out());
  EXPECT_EQ(timed_out.full(), "TLS handshake: timed out: detail");
  EXPECT_FALSE(BridgeError("refused").context("connect").timed_out());
}

TEST(Result, CarriesValueOrError) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  Result<std::string> bad = BridgeError("nope");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().full(), "nope");
  // A default-made Status counts as success.
  Status fine;
  EXPECT_TRUE(fine.ok());
  Status failed = BridgeError("x");
  EXPECT_EQ(failed.error().outermost(), "x");
}

}  // namespace
}  // namespace zandrel
