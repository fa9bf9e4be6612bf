// Runs the tests; with CLI_TEST_AS_APP set, acts as the program "app" of the test tree
// instead, so that completion scripts can call it back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "test_tree.h"

int main(int argc, char** argv) {
  if (std::getenv("CLI_TEST_AS_APP")) {
    kelvane::command_test::TestTree tree;
    auto r = tree.root->Execute(kelvane::Context{}, std::vector<std::string>(argv + 1, argv + argc));
    if (r) return 0;
    if (r.error().IsCleanExit()) return r.error().ExitCode();
    std::fprintf(stderr, "%s\n", r.error().message().c_str());
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
