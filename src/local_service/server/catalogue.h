// The built-in catalogue of example documents: collections of examples, each example with
// its snippets (documents). The documents are the files of the repository's examples/
// folder, built into the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane::server {

struct Snippet {
  std::string key, name, description;
  std::string file_name, content_type;
  std::string_view body;
};

struct Example {
  std::string key, name;
  std::vector<Snippet> snippets;
};

struct Collection {
  std::string key, name;
  std::string publisher_name, publisher_url;
  std::string license_name, license_url, license_spdx;
  std::vector<Example> examples;
};

class Catalogue {
 public:
  // The catalogue shipped with the program.
  static const Catalogue& Builtin();

  const std::vector<Collection>& collections() const { return collections_; }
  const Collection* FindCollection(std::string_view key) const;
  const Snippet* FindSnippet(std::string_view collection, std::string_view example, std::string_view snippet) const;
  // A snippet named by its resource name, "/examples.v1/collections/C/examples/E/snippets/S"
  // (the leading slash optional), or null.
  const Snippet* FindByName(std::string_view name) const;

  std::vector<Collection> collections_;
};

}  // namespace kelvane::server
