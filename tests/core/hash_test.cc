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

// SameText reads short texts by words, with an overlapping last word: a difference in any
// byte, at every length across the word-loop and memcmp bounds, is seen.
TEST(SameText, EveryByteCounts) {
  for (size_t length = 0; length <= 80; ++length) {
    std::string a(length, 'a');
    EXPECT_TRUE(SameText(a, std::string(length, 'a'))) << "length " << length;
    EXPECT_FALSE(SameText(a, a + "a")) << "length " << length;
    for (size_t i = 0; i < length; ++i) {
      std::string changed = a;
      changed[i] = 'b';
      EXPECT_FALSE(SameText(a, changed)) << "length " << length << ", byte " << i;
    }
  }
  EXPECT_TRUE(StringEqual{}(std::string("schema:name"), std::string_view("schema:name")));
}

}  // namespace
}  // namespace kelvane
