// Secrets typed as flags leave the process list: once the flags are parsed, the running
// command's /proc/PID/cmdline holds none of them, and its requests still carry them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "e2e.h"
#include "testutil/build_paths.h"
#include "testutil/spawn.h"

namespace kelvane::e2e_test {
namespace {

// What the process list shows of a word whose `original` value gave way to `shown`: the
// shown form, then zero bytes up to the value's length.
std::string Overwritten(const std::string& shown, const std::string& original) {
  return shown + std::string(original.size() - shown.size(), '\0');
}

struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool reached = false, open = false;
};

TEST_F(E2ETest, SecretsLeaveTheProcessList) {
  // The page is held back until the test has read the command line of the running command.
  auto gate = std::make_shared<Gate>();
  server_.Handle("GET", "/page.html", [gate](const RecordedRequest&) {
    std::unique_lock lock(gate->mu);
    gate->reached = true;
    gate->cv.notify_all();
    gate->cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
    return TestResponse::Make(200, "text/html", "<p>page</p>");
  });
  server_.Handle("POST", "/v1/document.validate", TestResponse::Make(200, "application/json", R"({"data":[]})"));
  const std::string host = "127.0.0.1:" + std::to_string(server_.port());
  const std::string token = "tok-secret-1", page_password = "page-pass", service_password = "service-pass";
  const std::string page = "http://reader:" + page_password + "@" + host + "/page.html";
  const std::string service = "http://user:" + service_password + "@" + host;
  // The three forms of a value: in the flag's word, in the next word, after a shorthand.
  const std::vector<std::string> argv = {testutil::kKelvane, "validate", "--api-token=" + token, "--api-server",
                                         service, "-i" + page};

  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = open(Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = testutil::Spawn({.argv = argv, .env = testutil::ChildEnvironment(), .cwd = dir_.string(), .in = in,
                               .out = out, .err_path = Path("err")});
  close(in);
  close(out);
  ASSERT_GT(pid, 0);
  std::string cmdline;
  {
    std::unique_lock lock(gate->mu);
    EXPECT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->reached; }));
    std::ifstream proc("/proc/" + std::to_string(pid) + "/cmdline");
    std::stringstream s;
    s << proc.rdbuf();
    cmdline = s.str();
    gate->open = true;
    gate->cv.notify_all();
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << ReadFile("err");

  using namespace std::string_literals;
  EXPECT_EQ(cmdline, std::string(testutil::kKelvane) + "\0validate\0--api-token="s + Overwritten("*****", token) +
                         "\0--api-server\0"s + Overwritten("http://user:xxxxx@" + host, service) + "\0-i"s +
                         Overwritten("http://reader:xxxxx@" + host + "/page.html", page) + '\0');
  for (const std::string& secret : {token, page_password, service_password})
    EXPECT_EQ(cmdline.find(secret), std::string::npos) << secret;

  // The values themselves are untouched: the token and both passwords were sent.
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic cmVhZGVyOnBhZ2UtcGFzcw==");  // reader:page-pass
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer " + token);
  EXPECT_EQ(requests[1].parts.at(0).content, "<p>page</p>");
}

}  // namespace
}  // namespace kelvane::e2e_test
