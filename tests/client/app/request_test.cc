#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "core/lazy_value.h"

namespace kelvane::app {
namespace {

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(kTokenEnv);
    app_.api_server = "https://api.test";
  }
  void TearDown() override { unsetenv(kTokenEnv); }

  std::string WriteFile(const std::string& content) {
    auto path = std::filesystem::temp_directory_path() / ("kelvane-token-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << content;
    files_.push_back(path);
    return path.string();
  }
  ~RequestTest() override {
    for (auto& f : files_) std::filesystem::remove(f);
  }

  std::string out_, err_;
  StringOutput out_stream_{out_}, err_stream_{err_};
  App app_{"1.2.3", out_stream_, err_stream_};
  std::vector<std::filesystem::path> files_;
};

struct TokenCase {
  std::string name;
  std::string flag;        // --api-token value; "@FILE" is replaced by a file holding `file`
  std::string file;
  std::string env;         // KELVANE_API_TOKEN
  std::string want_header; // expected Authorization, "" = absent
  std::string want_error;
};

TEST_F(RequestTest, TokenRules) {
  const std::string k1024(1024, 'k'), k1025(1025, 'k');
  const std::vector<TokenCase> cases = {
      {"none", "", "", "", "", ""},
      {"flag bearer", "abc", "", "", "Bearer abc", ""},
      {"flag with scheme", "Basic dXNlcjpwYXNz", "", "", "Basic dXNlcjpwYXNz", ""},
      {"flag untrimmed", " abc", "", "", " abc", ""},
      {"file with prefix", "@FILE", "Authorization: Bearer tok\n", "", "Bearer tok", ""},
      {"file plain", "@FILE", "  tok  \n", "", "Bearer tok", ""},
      {"file whitespace only", "@FILE", " \n\t\n", "", "Bearer ", ""},
      {"file prefix wrong case", "@FILE", "authorization: x", "", "authorization: x", ""},
      {"file 1024", "@FILE", k1024 + "\n", "", "Bearer " + k1024, ""},
      {"file 1025", "@FILE", k1025, "", "", "auth token is too long: 1025 bytes"},
      {"flag 1024", k1024, "", "", "Bearer " + k1024, ""},
      {"flag 1025", k1025, "", "", "", "auth token is too long: 1025 bytes"},
      {"at alone", "@", "", "", "", "read auth token file: open : no such file or directory"},
      {"directory", "@/", "", "", "", "read auth token file: read /: is a directory"},
      {"endless device", "@/dev/zero", "", "", "",
       "read auth token file: read /dev/zero: file too large (over 1048576 bytes)"},
      {"env bearer", "", "", "envtok", "Bearer envtok", ""},
      {"env with space", "", "", "Token a b", "Token a b", ""},
      {"env not trimmed or limited", "", "", " " + k1025, " " + k1025, ""},
      {"env long", "", "", k1025, "Bearer " + k1025, ""},
      {"flag wins over env", "flagtok", "", "envtok", "Bearer flagtok", ""},
      {"env with line break refused", "", "", "a\r\nX-Evil: 1", "", "auth token contains a line break or NUL character"},
      {"file with inner line break refused", "@FILE", "a\nX-Evil: 1", "", "",
       "auth token contains a line break or NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_.token_flag = c.flag == "@FILE" ? "@" + WriteFile(c.file) : c.flag;
    if (c.env.empty()) unsetenv(kTokenEnv);
    else setenv(kTokenEnv, c.env.c_str(), 1);
    auto req = app_.NewRequestWithContext(Context{}, "POST", "/v1/document.process", "");
    if (!c.want_error.empty()) {
      ASSERT_FALSE(req.has_value());
      EXPECT_EQ(req.error().message(), c.want_error);
      continue;
    }
    ASSERT_TRUE(req.has_value()) << req.error().message();
    EXPECT_EQ(req->headers.Has("Authorization"), !c.want_header.empty());
    EXPECT_EQ(req->headers.Get("Authorization"), c.want_header);
    EXPECT_EQ(req->headers.Values("Authorization").size(), c.want_header.empty() ? 0u : 1u);
  }
}

TEST_F(RequestTest, UserAgentDetailComesFromTheContext) {
  struct Case {
    Context ctx;
    std::string want;
  };
  const std::vector<Case> cases = {
      {Context{}, "kelvane/1.2.3 (cli)"},
      {Context{}.With(kUserAgentDetailsContextKey, std::string("cli-mcp")), "kelvane/1.2.3 (cli-mcp)"},
      {Context{}.With(kUserAgentDetailsContextKey, 42), "kelvane/1.2.3 (cli)"},
  };
  for (const auto& c : cases) {
    auto req = app_.NewRequestWithContext(c.ctx, "GET", "/x", "");
    ASSERT_TRUE(req.has_value());
    EXPECT_EQ(req->headers.Get("User-Agent"), c.want);
  }
  auto bad = app_.NewRequestWithContext(Context{}.With(kUserAgentDetailsContextKey, std::string("a\nb")), "GET",
                                        "/x", "");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "user agent detail contains a line break or NUL character");
}

TEST_F(RequestTest, PathResolvesAgainstTheServerURL) {
  struct Case {
    std::string server, path, want_url, want_error_prefix;
  };
  const std::vector<Case> cases = {
      {"https://api.test", "/v1/document.process", "https://api.test/v1/document.process", ""},
      {"https://api.test/prefix/", "/v1/document.process", "https://api.test/v1/document.process", ""},
      {"http://127.0.0.1:8080/a?b=c", "/examples.v1/collection.list?page.limit=1",
       "http://127.0.0.1:8080/examples.v1/collection.list?page.limit=1", ""},
      {"::not a url", "/v1/document.process", "", "invalid server URL: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server + " " + c.path);
    app_.api_server = c.server;
    auto req = app_.NewRequestWithContext(Context{}, "POST", c.path, "body");
    if (!c.want_error_prefix.empty()) {
      ASSERT_FALSE(req.has_value());
      EXPECT_TRUE(req.error().message().starts_with(c.want_error_prefix)) << req.error().message();
      continue;
    }
    ASSERT_TRUE(req.has_value()) << req.error().message();
    EXPECT_EQ(req->url, c.want_url);
    EXPECT_EQ(req->method, "POST");
    EXPECT_EQ(req->body.ToString(), "body");
  }
}

TEST(ValueTest, ConcurrentFirstCallsBuildOnce) {
  std::atomic<int> built = 0;
  Value<int> v([&]() -> Result<int> {
    ++built;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 7;
  });
  std::thread a([&] { EXPECT_EQ(*v.Get(), 7); });
  std::thread b([&] { EXPECT_EQ(*v.Get(), 7); });
  a.join();
  b.join();
  EXPECT_EQ(built.load(), 1);
}

TEST(ValueTest, ErrorsAreCachedNotRetried) {
  int calls = 0;
  Value<int> v([&]() -> Result<int> {
    ++calls;
    return Fail("boom");
  });
  EXPECT_EQ(v.Get().error().message(), "boom");
  EXPECT_EQ(v.Get().error().message(), "boom");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kelvane::app
