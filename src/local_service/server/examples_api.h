// The examples API over the built-in catalogue: collections and examples listed a page at a
// time behind opaque cursors, and single snippets with their documents.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/api/examples_v1/collection__method.pb.h"
#include "kelvane/api/examples_v1/collection_example__method.pb.h"
#include "kelvane/api/examples_v1/collection_example_snippet__resource.pb.h"
#include "server/catalogue.h"
#include "server/document_service.h"

namespace kelvane::server {

// A page request as it arrived in the query: the cursor and the page size, as text.
struct PageQuery {
  std::optional<std::string> token, limit;
};

class ExamplesApi {
 public:
  explicit ExamplesApi(const Catalogue& catalogue) : catalogue_(catalogue) {}

  static constexpr int kDefaultLimit = 10;
  static constexpr int kMaxLimit = 100;

  std::expected<api::examples_v1::Collection_ResourceMethod_List_Response_Body, ServiceError> ListCollections(
      const PageQuery& page) const;
  // `filter` is empty or "collection=KEY" (also `collection = "KEY"`); `expand` lists
  // field paths ("tags.collection", "tags.filterProfile"), comma-separated.
  std::expected<api::examples_v1::CollectionExample_ResourceMethod_List_Response_Body, ServiceError> ListExamples(
      const PageQuery& page, const std::string& filter, const std::string& expand) const;
  // `expand`: "tags.collection", "tags.example".
  std::expected<api::examples_v1::CollectionExampleSnippet_Resource, ServiceError> GetSnippet(
      const std::string& collection, const std::string& example, const std::string& snippet,
      const std::string& expand) const;

 private:
  const Catalogue& catalogue_;
};

}  // namespace kelvane::server
