/*
 * Moves test files in and out of the fixture's temporary directory in binary mode, so that content
 * compares byte for byte.
 */
#include "e2e.h"

#include <fstream>
#include <sstream>

namespace kelvane::e2e_test {

void E2ETest::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream(dir_ / name, std::ios::binary) << content;
}

std::string E2ETest::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kelvane::e2e_test
