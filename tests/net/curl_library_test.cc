#include "net/curl_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kelvane::net {
namespace {

TEST(CurlLibraryTest, LoadErrorsNameTheLibraryAndTheMissingFunction) {
  struct Case {
    std::string soname;
    std::string want;
  };
  const std::string fake = KELVANE_FAKE_LIBCURL;
  for (const Case& c : {
           Case{"libkelvane-absent.so.4",
                "cannot load libcurl: libkelvane-absent.so.4: cannot open shared object file: No such file or "
                "directory"},
           Case{fake, "cannot load libcurl: " + fake + ": undefined symbol: curl_share_init"},
       }) {
    auto lib = OpenCurlLibrary(c.soname.c_str());
    ASSERT_FALSE(lib) << c.soname;
    EXPECT_EQ(lib.error().message(), c.want);
  }
}

TEST(CurlLibraryTest, LoadedOnceWithEveryFunction) {
  auto first = LoadCurl();
  ASSERT_TRUE(first) << first.error().message();
  auto again = LoadCurl();
  ASSERT_TRUE(again);
  EXPECT_EQ(*first, *again);
  const CurlLibrary& lib = **first;
  // Every slot is filled (a function added to the table but not resolved would be null): the
  // table is a run of function pointers.
  static_assert(sizeof(CurlLibrary) % sizeof(void*) == 0);
  for (size_t i = 0; i < sizeof(CurlLibrary) / sizeof(void*); ++i) {
    void* slot = nullptr;
    std::memcpy(&slot, reinterpret_cast<const char*>(&lib) + i * sizeof(void*), sizeof slot);
    EXPECT_NE(slot, nullptr) << "slot " << i;
  }
}

}  // namespace
}  // namespace kelvane::net
