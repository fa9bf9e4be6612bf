// The client against the real local service (kelvane-local-service), started as a child
// process on a free port: the main paths of process, export and validate on the shipped
// example documents, beside the canned-answer tests that pin the exact edge cases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_binary.h"
#include "testutil/build_paths.h"
#include "testutil/spawn.h"

namespace kelvane::e2e_test {
namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LocalServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = testutil::Spawn({.argv = {testutil::kLocalService, "--port", "0", "--quiet"},
                            .env = testutil::ChildEnvironment(),
                            .out = out[1]});
    ASSERT_GE(pid_, 0);
    close(out[1]);
    // The first line says where it listens, once it accepts connections.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
    url_ = line.substr(std::string("listening on ").size());
  }
  static void TearDownTestSuite() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the service did not stop cleanly: " << status;
  }

  RunResult Run(std::vector<std::string> args) {
    args.push_back("--api-server");
    args.push_back(url_);
    RunOptions options;
    options.cwd = std::string(testutil::kSourceDir) + "/examples";
    return RunKelvane(args, options);
  }

  static inline pid_t pid_ = -1;
  static inline std::string url_;
};

TEST_F(LocalServiceTest, ValidateReportsTheMistakesOfAPage) {
  RunResult r = Run({"validate", "--text-excerpts", "-i", "spring-fair.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Slurp(std::filesystem::path(testutil::kSourceDir) / "tests/e2e/testdata" / "spring-fair.report.txt"));
  EXPECT_EQ(r.err, "");

  RunResult strict = Run({"validate", "--exit-status", "--filter", "info.severity >= 4", "-i", "spring-fair.html"});
  EXPECT_EQ(strict.status, 1);
  size_t blocks = 0;
  for (size_t at = strict.out.find("@@@ "); at != std::string::npos; at = strict.out.find("\n@@@ ", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 3u) << strict.out;  // the ERRORs and the FATAL, not the WARNING

  RunResult clean = Run({"validate", "--exit-status", "--out-type", "json", "-i", "product.html"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out, "{}\n");
}

// The vocabulary and rich-result checks, end to end: "google" names the Google service, as
// "google-seo-hints" does; the report shows the hints and the vocabulary messages with
// their excerpts.
TEST_F(LocalServiceTest, ValidateWithRichResultHints) {
  RunResult r = Run({"validate", "--text-excerpts", "--service", "google", "-i", "kettle.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Slurp(std::filesystem::path(testutil::kSourceDir) / "tests/e2e/testdata" / "kettle.google.report.txt"));
  EXPECT_EQ(r.err, "");

  // A name no service answers to is a WARNING of its own; the checks still run.
  RunResult unknown = Run({"validate", "--out-type", "json", "--filter", "info.kind.startsWith(\"service/\")",
                           "--service", "bing", "-i", "kettle.html"});
  EXPECT_EQ(unknown.status, 0) << unknown.err;
  EXPECT_EQ(unknown.out, R"({
	"data": [
		{
			"info": {
				"kind": "service/unknown-service",
				"severity": "WARNING",
				"description": "Unknown service \"bing\"; the known services are \"service/google-seo-hints\" and \"service/yandex-seo-hints\".",
				"metadata": {
					"service": "bing"
				}
			},
			"scope": {
				"service": {
					"name": "bing"
				}
			}
		}
	]
}
)");
}

TEST_F(LocalServiceTest, ExportWritesTheData) {
  RunResult turtle = Run({"export", "--out-type", "turtle", "-i", "event.jsonld"});
  EXPECT_EQ(turtle.status, 0) << turtle.err;
  EXPECT_EQ(turtle.out,
            "@prefix schema: <http://schema.org/> .\n"
            "\n"
            "_:b0\n"
            "\ta schema:Event ;\n"
            "\tschema:location _:b1 ;\n"
            "\tschema:name \"Spring Fair\" ;\n"
            "\tschema:startDate \"2024-13-01\" .\n"
            "\n"
            "_:b1\n"
            "\ta schema:Place ;\n"
            "\tschema:name \"Town Square\" .\n");

  RunResult canonical = Run({"export", "--out-type", "ntriples", "--canonicalize", "-i", "recipe.ttl"});
  EXPECT_EQ(canonical.status, 0) << canonical.err;
  EXPECT_EQ(canonical.out.substr(0, canonical.out.find('\n')),
            "<https://kitchen.example/recipes/pancakes> <http://schema.org/name> \"Pancakes\"@en .");

  RunResult unknown = Run({"export", "--out-type", "rdfxml", "-i", "event.jsonld"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("format: unknown export format \\\"rdfxml\\\""), std::string::npos) << unknown.err;
}

TEST_F(LocalServiceTest, ProcessPrintsTheDataset) {
  RunResult r = Run({"process", "-i", "event.jsonld"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"contentType\": \"application/ld+json\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"lexicalForm\": \"2024-13-01\""), std::string::npos);
  EXPECT_NE(r.out.find("\"o\": \"L5C16:L5C28\""), std::string::npos);
}

}  // namespace
}  // namespace kelvane::e2e_test
