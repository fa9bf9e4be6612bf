/*
 * Builds one catalogue of example documents on first use and answers lookups in it by key or by
 * resource name. Document texts are not copied: each snippet's body is a view into the embedded
 * file table, matched by file name. A resource name is split into its keys, which then go down
 * through collection, example and snippet. Lookups return pointers into the catalogue, or null
 * when nothing matches.
 */
#include "server/catalogue.h"

#include <cstddef>

namespace kelvane::server {

namespace embedded {
// The name is compared as a C string, so it must end in a NUL; the data's length comes from size
// alone.
struct EmbeddedFile {
  const char* name;
  const unsigned char* data;
  size_t size;
};
extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;
}  // namespace embedded

namespace {

// A linear search where the first match wins. An unknown name yields an empty view, not an error,
// so a misspelt file name in the catalogue shows up only as a snippet with an empty body.
std::string_view File(std::string_view name) {
  for (size_t i = 0; i < embedded::kEmbeddedFileCount; ++i) {
    const auto& f = embedded::kEmbeddedFiles[i];
    if (name == f.name) return {reinterpret_cast<const char*>(f.data), f.size};
  }
  return {};
}

Snippet MakeSnippet(std::string key, std::string name, std::string description, std::string file,
                    std::string content_type) {
  // The file name is copied here, not moved, because the next line still needs it for the lookup.
  Snippet s{std::move(key), std::move(name), std::move(description), file, std::move(content_type), {}};
  s.body = File(file);
  return s;
}

Catalogue MakeBuiltin() {
  Catalogue c;
  Collection start{"getting-started", "Getting started",
                   "Kelvane", "https://kelvane.example/",
                   "Creative Commons Zero v1.0 Universal", "https://creativecommons.org/publicdomain/zero/1.0/", "CC0-1.0",
                   {}};
  start.examples.push_back(
      {"event",
       "An event",
       {MakeSnippet("jsonld", "Event as JSON-LD", "A JSON-LD document describing an event; its start date is not a date.",
                    "event.jsonld", "application/ld+json"),
        MakeSnippet("page", "Event page with mistakes",
                    "An HTML page whose JSON-LD blocks carry typical mistakes: a value object with both a type and "
                    "a language, a number as an @id, a relative image address and a trailing comma.",
                    "spring-fair.html", "text/html")}});
  start.examples.push_back(
      {"product",
       "A product with an offer",
       {MakeSnippet("page", "Product page", "An HTML page with a product, its offer and rating.", "product.html",
                    "text/html"),
        MakeSnippet("microdata", "Product page in Microdata with mistakes",
                    "An HTML page whose Microdata product carries vocabulary mistakes (a misspelt property, an "
                    "availability that is no member, a day that does not exist) and whose items lack what a rich "
                    "result needs.",
                    "kettle.html", "text/html")}});
  start.examples.push_back({"recipe",
                            "A recipe in Turtle",
                            {MakeSnippet("turtle", "Recipe as Turtle", "A recipe written in Turtle.", "recipe.ttl",
                                         "text/turtle")}});
  c.collections_.push_back(std::move(start));
  return c;
}

}  // namespace

const Catalogue& Catalogue::Builtin() {
  // Initialised once, even when threads race to the first call, and const afterwards, so pointers
  // into it stay valid.
  static const Catalogue catalogue = MakeBuiltin();
  return catalogue;
}

const Collection* Catalogue::FindCollection(std::string_view key) const {
  for (const Collection& c : collections_)
    if (c.key == key) return &c;
  return nullptr;
}

// Snippet keys need their example: "page" occurs under both "event" and "product".
const Snippet* Catalogue::FindSnippet(std::string_view collection, std::string_view example,
                                      std::string_view snippet) const {
  const Collection* c = FindCollection(collection);
  if (!c) return nullptr;
  for (const Example& e : c->examples) {
    if (e.key != example) continue;
    for (const Snippet& s : e.snippets)
      if (s.key == snippet) return &s;
  }
  return nullptr;
}

const Snippet* Catalogue::FindByName(std::string_view name) const {
  if (name.starts_with("/")) name.remove_prefix(1);
  std::string_view parts[7];
  for (int i = 0; i < 7; ++i) {
    size_t slash = name.find('/');
    // Only the seventh part may lack a slash after it, and it must: "examples.v1/collections/x"
    // fails at i = 2, and a trailing slash fails at i = 6.
    if ((slash == std::string_view::npos) != (i == 6)) return nullptr;
    parts[i] = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
  }
  if (parts[0] != "examples.v1" || parts[1] != "collections" || parts[3] != "examples" || parts[5] != "snippets")
    return nullptr;
  return FindSnippet(parts[2], parts[4], parts[6]);
}

}  // namespace kelvane::server
