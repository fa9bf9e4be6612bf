#include "core/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace kelvane {
namespace {

// Every byte of a key counts, at every length: the short-key path reads the tail with
// overlapping loads, and a byte that no load covers would make whole families of keys collide.
TEST(StringHash, EveryByteCounts) {
  StringHash hash;
  for (size_t length = 1; length <= 40; ++length) {
    std::string base(length, 'a');
    std::unordered_set<size_t> seen{hash(base)};
    for (size_t i = 0; i < length; ++i) {
      std::string changed = base;
      changed[i] = 'b';
      EXPECT_TRUE(seen.insert(hash(changed)).second) << "length " << length << ", byte " << i;
    }
  }
  // The length counts too, for keys that differ only in trailing zero bytes.
  EXPECT_NE(hash(std::string_view("a\0", 2)), hash(std::string_view("a", 1)));
  EXPECT_EQ(hash(std::string("schema:name")), hash(std::string_view("schema:name")));
}

}  // namespace
}  // namespace kelvane
