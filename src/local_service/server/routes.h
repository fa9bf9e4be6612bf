// The routes of the local service, apart from the HTTP server that carries them: the table of
// what each method and path answers, the known paths that answer every other method with 405,
// the snippet route (its path matched as it came, before decoding), and the answer to a
// request that no route took.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue.h"
#include "server/document_service.h"
#include "server/examples_api.h"
#include "server/form.h"
#include "server/reply.h"

namespace kelvane::server {

// A request as the routes see it.
struct Call {
  std::string_view method;
  std::string accept;  // the Accept header
  std::string_view remote_addr;
  const QueryParams& query;
  const DocumentForm* form = nullptr;  // a document route's form, read from the body
};

struct Route {
  std::string_view method;  // "GET" (which answers HEAD too) or "POST" (a document route)
  std::string_view path;    // a regular expression, matched whole against the decoded path
  std::function<Reply(const Call&)> answer;
};

// A known path (as Route::path) and the one method it allows.
struct KnownPath {
  std::string_view path;
  std::string_view allowed;
};
inline constexpr KnownPath kKnownPaths[] = {
    {"/v1/document.process", "POST"},
    {"/v1/document.validate", "POST"},
    {"/v1/document.export", "POST"},
    {"/client.v1/profile", "GET"},
    {"/examples.v1/collection.list", "GET"},
    {"/examples.v1/collection/example.list", "GET"},
    {"/examples.v1/collection=[^/]*/example=[^/]*/snippet=[^/]*", "GET"},
};
// The methods a known path answers with NotAllowed, but for the one it allows.
inline constexpr std::string_view kRefusedMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
Reply NotAllowed(std::string_view method, std::string_view allowed);

// The keys of a snippet path, "/examples.v1/collection=C/example=E/snippet=S" as it came: each
// key is one path segment, which may hold an encoded "/", and is decoded here.
struct SnippetKeys {
  std::string collection, example, snippet;
};
std::optional<SnippetKeys> MatchSnippetPath(std::string_view raw_path);

// The answer to a request that the HTTP server gave `status` itself: no route took it (404),
// or its body was over the limit (413) or could not be read.
Reply UnansweredReply(int status, std::string_view method, std::string_view raw_path);

class ServiceRoutes {
 public:
  ServiceRoutes(const Catalogue& catalogue, const ContextLoading& contexts);
  ServiceRoutes(const ServiceRoutes&) = delete;  // the table's handlers point here
  ServiceRoutes& operator=(const ServiceRoutes&) = delete;

  // The routes matched on the decoded path: all but the snippet route.
  const std::vector<Route>& table() const { return table_; }
  Reply Snippet(const SnippetKeys& keys, const Call& call) const;

 private:
  DocumentService documents_;
  ExamplesApi examples_;
  std::vector<Route> table_;
};

}  // namespace kelvane::server
