// kelvane-local-service(1) lists every route the service answers, with its method.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "server/routes.h"
#include "testutil/build_paths.h"

namespace kelvane::server_test {
namespace {

TEST(ServiceManPage, ListsEveryKnownPath) {
  std::ifstream in(std::string(testutil::kSourceDir) + "/packaging/kelvane-local-service.1.in");
  ASSERT_TRUE(in) << "packaging/kelvane-local-service.1.in";
  std::stringstream page;
  page << in.rdbuf();
  for (const server::KnownPath& known : server::kKnownPaths) {
    // A pattern's keys are written as placeholders on the page: compare up to the first one.
    const std::string_view path = known.path.substr(0, known.path.find('['));
    const std::string entry = ".B " + std::string(known.allowed) + " " + std::string(path);
    EXPECT_NE(page.str().find(entry), std::string::npos) << entry;
  }
}

}  // namespace
}  // namespace kelvane::server_test
