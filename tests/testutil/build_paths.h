// Where the tests find the programs of the build tree and the data files of the checkout.
// The values live in one small file that CMake writes into each build tree: the test sources
// themselves then say nothing about where the checkout is, so a checkout in another folder
// compiles them to the same objects (and reuses those ccache holds).
#pragma once

namespace kelvane::testutil {

extern const char kSourceDir[];          // the checkout
extern const char kKelvane[];            // the program under test
extern const char kShortLimitsKelvane[]; // the program with short client limits (tests/e2e)
extern const char kLocalService[];       // kelvane-local-service ("" when it is not built)
extern const char kFakeLibcurl[];        // a libcurl.so.4 that cannot be used (tests/client/net)

}  // namespace kelvane::testutil
