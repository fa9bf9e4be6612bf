/*
 * Ties each request to the service call that answers it and turns the outcome into a Reply. The
 * constructor fills a table of method, path and handler, and the document handlers dereference
 * call.form, so it must be set before they run. Snippets stay out of the table: MatchSnippetPath
 * splits the raw path into keys, which ServiceRoutes::Snippet then looks up. Errors from the
 * services, refused methods and unrouted requests all end in ErrorReply.
 */
#include "server/routes.h"

#include <fmt/core.h>

#include "core/strings.h"
#include "kelvane/api/client_v1/client_profile__resource.pb.h"

namespace kelvane::server {
namespace {

// A result keeps the status MessageReply gives it; an error brings its own status and code.
template <typename Message>
Reply Answer(const std::expected<Message, ServiceError>& result, const Call& call) {
  return result ? MessageReply(*result, call.accept) : ErrorReply(result.error());
}

PageQuery PageOf(const Call& call) {
  return {QueryValue(call.query, "page.token"), QueryValue(call.query, "page.limit")};
}

// Fixed but for the caller's address: no principal, and one authority with a direct network route.
Reply Profile(const Call& call) {
  api::client_v1::ClientProfileResource profile;
  profile.set_type("api.kelvane.example/ClientProfile");
  profile.mutable_data()->mutable_principal()->set_none(true);
  auto* network = profile.mutable_data()->add_authorities()->mutable_network();
  network->set_route("direct");
  network->set_ip(std::string(call.remote_addr));
  return MessageReply(profile, call.accept);
}

// The code of a status that no route chose a code for.
google::rpc::Code RpcCodeOf(int http_status) {
  switch (http_status) {
    case 400: return google::rpc::INVALID_ARGUMENT;
    case 404: return google::rpc::NOT_FOUND;
    case 405: return google::rpc::UNIMPLEMENTED;
    case 413: return google::rpc::RESOURCE_EXHAUSTED;
    // For example, 503 gives INTERNAL and 415 gives UNKNOWN.
    default: return http_status >= 500 ? google::rpc::INTERNAL : google::rpc::UNKNOWN;
  }
}

}  // namespace

// HTTP requires an Allow header on a 405, so the permitted method goes into `allow` as well as the
// message.
Reply NotAllowed(std::string_view method, std::string_view allowed) {
  Reply reply = ErrorReply(405, google::rpc::UNIMPLEMENTED,
                           fmt::format("method {} is not allowed here; use {}", method, allowed));
  reply.allow = std::string(allowed);
  return reply;
}

std::optional<SnippetKeys> MatchSnippetPath(std::string_view raw_path) {
  constexpr std::string_view kPrefix = "/examples.v1/";
  if (!raw_path.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = raw_path.substr(kPrefix.size());
  const std::string_view names[] = {"collection=", "example=", "snippet="};
  std::string keys[3];
  for (int i = 0; i < 3; ++i) {
    if (!rest.starts_with(names[i])) return std::nullopt;
    rest.remove_prefix(names[i].size());
    size_t slash = rest.find('/');
    // The first two keys must end at a slash and the last must not, so "collection=a/example=b" is
    // refused, and so is a slash after the snippet key. An empty key still matches.
    if ((slash == std::string_view::npos) != (i == 2)) return std::nullopt;
    // Decoding follows the split: "collection=a%2Fb/" yields the key "a/b", where decoding first
    // would have cut it at "a".
    keys[i] = *PercentDecode(rest.substr(0, slash), StrayPercent::kLiteral);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return SnippetKeys{std::move(keys[0]), std::move(keys[1]), std::move(keys[2])};
}

Reply UnansweredReply(int status, std::string_view method, std::string_view raw_path) {
  std::string message;
  switch (status) {
    case 404: message = fmt::format("no route for {} {}", method, raw_path); break;
    // Shares its text with the limit check in UploadReader::Take, so both refusals read alike.
    case 413: message = UploadTooLarge().message; break;
    case 400: message = "the request could not be read"; break;
    default: message = fmt::format("the request failed with HTTP status {}", status); break;
  }
  return ErrorReply(status, RpcCodeOf(status), message);
}

ServiceRoutes::ServiceRoutes(const Catalogue& catalogue, const ContextLoading& contexts)
    : documents_(catalogue, contexts), examples_(catalogue) {
  table_ = {
      {"POST", "/v1/document.process",
       [this](const Call& call) {
         if (WantsProtobuf(call.accept)) return Answer(documents_.Process(*call.form), call);
         // An error returned here can still set the status; the writer runs later, when the reply
         // has already been made with 200.
         auto r = documents_.ProcessJson(*call.form);
         if (!r) return ErrorReply(r.error());
         return Reply{.content_type = std::move(r->content_type), .stream = std::move(r->write)};
       }},
      {"POST", "/v1/document.validate",
       [this](const Call& call) {
         auto r = documents_.Validate(*call.form, WantsProtobuf(call.accept));
         if (!r) return ErrorReply(r.error());
         // A small result is encoded before the reply is made, so a failure can still become a
         // 500. Any other result goes out through its writer.
         if (r->small) {
           auto body = r->Text();
           if (!body) return ErrorReply(500, google::rpc::INTERNAL, "the answer could not be encoded as JSON");
           return Reply{.content_type = std::move(r->content_type), .body = std::move(*body)};
         }
         return Reply{.content_type = std::move(r->content_type), .stream = std::move(r->write)};
       }},
      {"POST", "/v1/document.export",
       [this](const Call& call) {
         auto r = documents_.Export(*call.form);
         if (!r) return ErrorReply(r.error());
         // Sent in chunks as it is written, once the upload's memory is given back.
         return Reply{.content_type = std::move(r->content_type), .stream = std::move(r->write)};
       }},
      {"GET", "/client.v1/profile", Profile},
      {"GET", "/examples.v1/collection.list",
       [this](const Call& call) { return Answer(examples_.ListCollections(PageOf(call)), call); }},
      {"GET", "/examples.v1/collection/example.list",
       [this](const Call& call) {
         // An absent filter or expand is passed on as an empty string, the same as one given
         // without a value.
         return Answer(examples_.ListExamples(PageOf(call), QueryValue(call.query, "filter").value_or(""),
                                              QueryValue(call.query, "expand").value_or("")),
                       call);
       }},
  };
}

Reply ServiceRoutes::Snippet(const SnippetKeys& keys, const Call& call) const {
  return Answer(examples_.GetSnippet(keys.collection, keys.example, keys.snippet,
                                     QueryValue(call.query, "expand").value_or("")),
                call);
}

}  // namespace kelvane::server
