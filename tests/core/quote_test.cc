/*
 * Passes byte strings through Quote and compares the whole result, including the double quotes
 * around it.
 */
#include "core/quote.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(Quote, EscapesQuotesAndNonPrintables) {
  struct Case {
    std::string in, want;
  };
  // The wanted texts are escaped once more for C++: the last one is six characters long, a
  // backslash escape of four between two quotes.
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"a\\b\"c", "\"a\\\\b\\\"c\""},
      {"\n\x7f", "\"\\n\\x7f\""},
      {"h\xc3\xa9", "\"h\xc3\xa9\""},                      // printable UTF-8 stays
      {"\xc2\x85\xef\xbb\xbf", "\"\\u0085\\ufeff\""},       // non-printable code points
      {"\xff", "\"\\xff\""},                                // invalid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want);
}

}  // namespace
}  // namespace kelvane
