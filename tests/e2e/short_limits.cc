// Linked into kelvane-short-limits, the test build of the program: before main runs, the
// client's limits become short, so that an end-to-end test sees a limit end the exchange
// in a second or two instead of a minute. Nothing else differs from the real program.
#include "short_limits.h"

#include "net/http.h"

namespace {

const bool installed = [] {
  kelvane::net::SetDefaultLimitsForTesting(kelvane::e2e_test::kShortLimits);
  return true;
}();

}  // namespace
