// The parts of the routes that read what a caller sent apart from any HTTP server: the Accept
// header's choice between JSON and protobuf, and the keys of a snippet path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/reply.h"
#include "server/routes.h"

namespace kelvane::server {
namespace {

TEST(ServiceRoutes, AcceptChoosesProtobufByWeight) {
  struct Case {
    std::string accept;
    bool protobuf;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"application/json", false},
      {"application/protobuf", true},
      {"application/x-protobuf", true},
      {"application/json, application/protobuf", true},
      {"application/protobuf;q=0.5, application/json", false},
      {"application/json;q=0.5, application/protobuf;q=0.5", true},
      {"application/json;q=0.2 , application/protobuf ; q=0.9", true},
      {"application/protobuf;q=0", false},
      {"*/*", false},
      {",,application/protobuf,", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WantsProtobuf(c.accept), c.protobuf) << c.accept;
}

TEST(ServiceRoutes, SnippetPathKeys) {
  struct Case {
    std::string path, keys;  // keys: "collection|example|snippet", or "none"
  };
  const std::vector<Case> cases = {
      {"/examples.v1/collection=c/example=e/snippet=s", "c|e|s"},
      {"/examples.v1/collection=a%2Fb/example=%65/snippet=100%", "a/b|e|100%"},
      {"/examples.v1/collection=/example=/snippet=", "||"},
      {"/examples.v1/collection=c/example=e", "none"},
      {"/examples.v1/collection=c/example=e/snippet=s/", "none"},
      {"/examples.v1/collection=c/snippet=s/example=e", "none"},
      {"/examples.v2/collection=c/example=e/snippet=s", "none"},
  };
  for (const Case& c : cases) {
    auto keys = MatchSnippetPath(c.path);
    EXPECT_EQ(keys ? keys->collection + "|" + keys->example + "|" + keys->snippet : "none", c.keys) << c.path;
  }
}

}  // namespace
}  // namespace kelvane::server
