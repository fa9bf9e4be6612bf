/*
 * Answers from the examples catalogue with protobuf messages: two paged listings and the lookup of
 * one snippet. A listing gathers its items first, because ParsePage checks the cursor against
 * their total, then fills the body from the resulting window and lets FillMeta add cursors for the
 * neighbouring pages. ParseExpand checks the requested paths against those the method accepts, and
 * they decide which tags are filled. No paging state is kept between calls, since the cursor
 * itself carries the position.
 */
#include "server/examples_api.h"

#include <google/protobuf/stubs/strutil.h>

#include <charconv>
#include <set>

namespace kelvane::server {
namespace {

namespace ex = api::examples_v1;
namespace transport = wenmoor::shared::meta::transport;

constexpr std::string_view kTokenPrefix = "page:";

// Cursor tokens are the offset of the page's first item, in unpadded base64url so that
// callers treat them as opaque.
std::string Token(size_t offset) {
  std::string token;
  // Offset 10 becomes "page:10" and goes out as cGFnZToxMA. ParsePage undoes these steps, so the
  // prefix and the encoding must change in both places together.
  google::protobuf::WebSafeBase64Escape(std::string(kTokenPrefix) + std::to_string(offset), &token);
  return token;
}

// ParsePage keeps the offset at or below the total and the limit between 1 and 100; the loops and
// FillMeta add the two on that basis.
struct Window {
  size_t offset = 0, limit = ExamplesApi::kDefaultLimit;
};

// `total` must be the size of the list after filtering, because the cursor is checked against it.
std::expected<Window, ServiceError> ParsePage(const PageQuery& q, size_t total) {
  Window w;
  if (q.limit) {
    int n = 0;
    auto [end, ec] = std::from_chars(q.limit->data(), q.limit->data() + q.limit->size(), n);
    // The number must fill the whole text, so "10x", "+5" and an empty limit are refused, as are
    // negative values and ones too large for int.
    if (ec != std::errc() || end != q.limit->data() + q.limit->size() || n < 0)
      return std::unexpected(ServiceError::BadRequest("page.limit: not a page size: \"" + *q.limit + "\""));
    // Zero asks for the default of 10, and 250 is cut to 100 without an error.
    w.limit = n == 0 ? ExamplesApi::kDefaultLimit : std::min(n, ExamplesApi::kMaxLimit);
  }
  if (q.token && !q.token->empty()) {
    std::string text;
    size_t offset = 0;
    bool ok = google::protobuf::WebSafeBase64Unescape(*q.token, &text) && text.starts_with(kTokenPrefix);
    if (ok) {
      std::string_view digits = std::string_view(text).substr(kTokenPrefix.size());
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
      // An offset equal to the total passes and gives an empty page. One beyond it is refused, as
      // can happen when a cursor is reused with a narrower filter.
      ok = ec == std::errc() && end == digits.data() + digits.size() && offset <= total;
    }
    if (!ok) return std::unexpected(ServiceError::BadRequest("page.token: not a page token of this listing"));
    w.offset = offset;
  }
  return w;
}

// With 25 items and a limit of 10, offset 10 gives next at 20 and prev at 0, while offset 20 gives
// prev at 10 and no next. The limit goes along because the cursor holds only the offset.
void FillMeta(const Window& w, size_t total, transport::PaginationResponseMeta& meta) {
  if (w.offset + w.limit < total) {
    meta.mutable_next()->set_token(Token(w.offset + w.limit));
    meta.mutable_next()->set_limit(static_cast<int32_t>(w.limit));
  }
  if (w.offset > 0) {
    // Offsets are unsigned, so offset 5 with limit 10 must stop at 0 instead of wrapping round.
    meta.mutable_prev()->set_token(Token(w.offset > w.limit ? w.offset - w.limit : 0));
    meta.mutable_prev()->set_limit(static_cast<int32_t>(w.limit));
  }
  meta.mutable_total_count()->set_value(static_cast<int32_t>(total));
}

// Splits at commas without trimming spaces, and the first path not in `known` fails the whole
// list. Repeated paths collapse in the set.
std::expected<std::set<std::string>, ServiceError> ParseExpand(const std::string& expand,
                                                               const std::set<std::string>& known) {
  std::set<std::string> out;
  size_t start = 0;
  // The `<=` gives a trailing comma one more round: after "tags.collection," start is 16, equal to
  // the size, and the empty path found there is refused.
  while (start <= expand.size() && !expand.empty()) {
    size_t comma = expand.find(',', start);
    std::string path = expand.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Rewritten before the check, so the callers need to test for one spelling only.
    if (path == "tags.filter_profile") path = "tags.filterProfile";
    if (!known.contains(path)) {
      std::string list;
      for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
      return std::unexpected(ServiceError::BadRequest("expand: unknown path \"" + path + "\" (known: " + list + ")"));
    }
    out.insert(path);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

void CollectionTags(const Collection& c, google::protobuf::Struct& s) {
  auto& f = *s.mutable_fields();
  f["name"].set_string_value(c.name);
  f["publisher"].set_string_value(c.publisher_name);
  f["license"].set_string_value(c.license_spdx);
}

void FillCollection(const Collection& c, ex::Collection_Resource& r) {
  r.set_type("examples.kelvane.example/Collection");
  r.mutable_keys()->set_collection(c.key);
  auto* d = r.mutable_data();
  d->set_name(c.name);
  d->mutable_publisher()->set_name(c.publisher_name);
  d->mutable_publisher()->set_url(c.publisher_url);
  d->mutable_license()->set_name(c.license_name);
  d->mutable_license()->set_url(c.license_url);
  d->mutable_license()->set_spdx_identifier(c.license_spdx);
}

}  // namespace

std::expected<ex::Collection_ResourceMethod_List_Response_Body, ServiceError> ExamplesApi::ListCollections(
    const PageQuery& page) const {
  const auto& all = catalogue_.collections();
  auto w = ParsePage(page, all.size());
  if (!w) return std::unexpected(w.error());
  ex::Collection_ResourceMethod_List_Response_Body body;
  for (size_t i = w->offset; i < all.size() && i < w->offset + w->limit; ++i) FillCollection(all[i], *body.add_data());
  FillMeta(*w, all.size(), *body.mutable_meta()->mutable_page());
  return body;
}

std::expected<ex::CollectionExample_ResourceMethod_List_Response_Body, ServiceError> ExamplesApi::ListExamples(
    const PageQuery& page, const std::string& filter, const std::string& expand) const {
  std::string wanted;
  if (!filter.empty()) {
    // Spaces and quotes are dropped wherever they stand, so collection = "demo" is read as
    // collection=demo. The prefix is 11 characters long, and nothing after it is an error.
    std::string f;
    for (char c : filter)
      if (c != ' ' && c != '"') f += c;
    if (!f.starts_with("collection=") || f.size() == 11)
      return std::unexpected(
          ServiceError::BadRequest("filter: not understood: \"" + filter + "\" (use collection=KEY)"));
    wanted = f.substr(11);
  }
  auto paths = ParseExpand(expand, {"tags.collection", "tags.filterProfile"});
  if (!paths) return std::unexpected(paths.error());

  // Pointers suffice until the page is known. A key that no collection has leaves this list empty,
  // which answers with a total of 0 and not an error.
  std::vector<std::pair<const Collection*, const Example*>> all;
  for (const Collection& c : catalogue_.collections())
    if (wanted.empty() || c.key == wanted)
      for (const Example& e : c.examples) all.emplace_back(&c, &e);
  auto w = ParsePage(page, all.size());
  if (!w) return std::unexpected(w.error());
  ex::CollectionExample_ResourceMethod_List_Response_Body body;
  for (size_t i = w->offset; i < all.size() && i < w->offset + w->limit; ++i) {
    const auto& [c, e] = all[i];
    auto* r = body.add_data();
    r->set_type("examples.kelvane.example/CollectionExample");
    r->mutable_keys()->set_collection(c->key);
    r->mutable_keys()->set_example(e->key);
    r->mutable_data()->set_name(e->name);
    for (const Snippet& s : e->snippets) r->mutable_data()->add_snippets(s.key);
    if (paths->contains("tags.collection")) CollectionTags(*c, *r->mutable_tags()->mutable_collection());
    if (paths->contains("tags.filterProfile")) {
      auto& f = *r->mutable_tags()->mutable_filter_profile()->mutable_fields();
      f["collection"].set_string_value(c->key);
    }
  }
  FillMeta(*w, all.size(), *body.mutable_meta()->mutable_page());
  return body;
}

std::expected<ex::CollectionExampleSnippet_Resource, ServiceError> ExamplesApi::GetSnippet(
    const std::string& collection, const std::string& example, const std::string& snippet,
    const std::string& expand) const {
  // Checked ahead of the keys, so a wrong path is a bad request even when the snippet does not
  // exist.
  auto paths = ParseExpand(expand, {"tags.collection", "tags.example"});
  if (!paths) return std::unexpected(paths.error());
  const Collection* c = catalogue_.FindCollection(collection);
  const Example* e = nullptr;
  const Snippet* s = nullptr;
  // Each search runs only if the one before found something, so a miss at any level leaves `s`
  // null. The single check below covers all three, and past it `c` and `e` are set too.
  if (c)
    for (const Example& x : c->examples)
      if (x.key == example) e = &x;
  if (e)
    for (const Snippet& x : e->snippets)
      if (x.key == snippet) s = &x;
  if (!s)
    return std::unexpected(ServiceError::NotFound("no snippet \"" + snippet + "\" in example \"" + example +
                                                  "\" of collection \"" + collection + "\""));
  ex::CollectionExampleSnippet_Resource r;
  r.set_type("examples.kelvane.example/CollectionExampleSnippet");
  r.mutable_keys()->set_collection(c->key);
  r.mutable_keys()->set_example(e->key);
  r.mutable_keys()->set_snippet(s->key);
  auto* d = r.mutable_data();
  d->set_name(s->name);
  if (!s->description.empty()) d->set_description(s->description);
  auto* doc = d->mutable_document();
  doc->set_file_name(s->file_name);
  doc->set_content_type(s->content_type);
  doc->set_body_bytes(std::string(s->body));
  if (paths->contains("tags.collection")) CollectionTags(*c, *r.mutable_tags()->mutable_collection());
  if (paths->contains("tags.example")) {
    auto& f = *r.mutable_tags()->mutable_example()->mutable_fields();
    f["name"].set_string_value(e->name);
    f["snippets"].set_number_value(static_cast<double>(e->snippets.size()));
  }
  return r;
}

}  // namespace kelvane::server
