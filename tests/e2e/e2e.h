// Shared fixture of the end-to-end tests: a local HTTP service and the real binary.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testutil/http_test_server.h"
#include "run_binary.h"

namespace kelvane::e2e_test {

using testutil::HttpTestServer;
using testutil::MultipartPart;
using testutil::RecordedRequest;
using testutil::TestResponse;

// A part as the tests compare it: name, file name (or "-" for none), content.
struct Part {
  std::string name, filename, content;
  bool operator==(const Part&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Part& p) {
  return os << "{" << p.name << ", " << p.filename << ", " << ::testing::PrintToString(p.content) << "}";
}
inline std::vector<Part> Parts(const RecordedRequest& r) {
  std::vector<Part> out;
  for (const MultipartPart& p : r.parts) out.push_back({p.name, p.has_filename ? p.filename : "-", p.content});
  return out;
}

class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvane-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs kelvane against the test service.
  RunResult Run(std::vector<std::string> args, RunOptions options = {}) {
    args.push_back("--api-server");
    args.push_back(server_.URL());
    if (options.cwd.empty()) options.cwd = dir_.string();
    return RunKelvane(args, options);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void WriteFile(const std::string& name, const std::string& content) const;
  std::string ReadFile(const std::string& name) const;

  HttpTestServer server_;
  std::filesystem::path dir_;
};

}  // namespace kelvane::e2e_test
