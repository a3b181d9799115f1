#include "base/web_roots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zandrel {
namespace {

// The size a DER element says it has: tag, length octets and contents.
size_t der_element_size(std::span<const unsigned char> der) {
  if (der.size() < 2) return 0;
  size_t length = der[1];
  size_t header = 2;
  if (length & 0x80) {
    size_t octets = length & 0x7f;
    if (octets == 0 || octets > 4 || der.size() < 2 + octets) return 0;
    length = 0;
    for (size_t i = 0; i < octets; ++i) length = (length << 8) | der[2 + i];
    header += octets;
  }
  return header + length;
}

TEST(WebRootsTest, EveryRootIsOneWholeCertificateUnderItsOwnName) {
  // Debian's Mozilla set has well over a hundred roots; far fewer means the
  // generator read the wrong place.
  ASSERT_GT(web_roots().size(), 100u);
  std::set<std::string> names;
  for (const WebRoot& root : web_roots()) {
    SCOPED_TRACE(std::string(root.name));
    EXPECT_TRUE(names.insert(std::string(root.name)).second) << "name repeated";
    ASSERT_FALSE(root.der.empty());
    EXPECT_EQ(root.der[0], 0x30) << "not a DER sequence";
    EXPECT_EQ(der_element_size(root.der), root.der.size()) << "cut off or padded";
  }
}

}  // namespace
}  // namespace zandrel
