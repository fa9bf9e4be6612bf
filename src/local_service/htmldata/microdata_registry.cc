/*
 * Turns a JSON registry into vocabularies and answers which rules apply to an item type or
 * property name. Parsing goes down one function per level, from registry to vocabulary to
 * property, and the first malformed entry ends it with an error, so no partial registry is
 * returned. Keys the readers do not know are skipped. Lookup takes two steps: the item type picks
 * a vocabulary, which then finds the property.
 */
#include "htmldata/microdata_registry.h"

#include <simdjson.h>

#include <string>

namespace kelvane::htmldata {

namespace {

constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// Gives 1 or 0 and never -1, so that -1 in a property keeps meaning that the key was absent.
Result<int> MultipleValues(simdjson::dom::element value, std::string_view where) {
  std::string_view text;
  if (value.get_string().get(text) == simdjson::SUCCESS) {
    if (text == "list") return 1;
    if (text == "unordered") return 0;
  }
  return Fail(std::string(where) + ": multipleValues must be \"list\" or \"unordered\"");
}

Result<MicrodataVocabulary::Property> ReadProperty(simdjson::dom::object object, std::string_view where) {
  MicrodataVocabulary::Property p;
  for (auto [key, value] : object) {
    if (key == "subPropertyOf" || key == "equivalentProperty") {
      std::string_view uri;
      if (value.get_string().get(uri) != simdjson::SUCCESS)
        return Fail(std::string(where) + ": " + std::string(key) + " must be a string");
      p.also.emplace_back(uri);
    } else if (key == "multipleValues") {
      auto list = MultipleValues(value, where);
      if (!list) return std::unexpected(list.error());
      p.list = *list;
    }
  }
  return p;
}

Result<MicrodataVocabulary> ReadVocabulary(std::string_view uri, simdjson::dom::object object) {
  MicrodataVocabulary v;
  v.uri = std::string(uri);
  for (auto [key, value] : object) {
    if (key == "multipleValues") {
      auto list = MultipleValues(value, uri);
      if (!list) return std::unexpected(list.error());
      v.list = *list == 1;
    } else if (key == "properties") {
      simdjson::dom::object properties;
      if (value.get_object().get(properties) != simdjson::SUCCESS)
        return Fail(std::string(uri) + ": properties must be an object");
      for (auto [name, definition] : properties) {
        simdjson::dom::object o;
        std::string where = std::string(uri) + " " + std::string(name);
        if (definition.get_object().get(o) != simdjson::SUCCESS) return Fail(where + ": must be an object");
        auto p = ReadProperty(o, where);
        if (!p) return std::unexpected(p.error());
        // emplace keeps an entry already there, so the first of two definitions of one name wins,
        // though the later must still be well formed.
        v.properties.emplace(std::string(name), std::move(*p));
      }
    }
  }
  return v;
}

}  // namespace

const MicrodataVocabulary::Property* MicrodataVocabulary::Find(std::string_view name) const {
  if (name.starts_with(uri)) name.remove_prefix(uri.size());
  auto it = properties.find(name);
  return it == properties.end() ? nullptr : &it->second;
}

bool MicrodataVocabulary::IsList(std::string_view name) const {
  const Property* p = Find(name);
  // A property's 0 overrides a vocabulary's true; only -1 or a name not found falls back to the
  // vocabulary.
  return p && p->list >= 0 ? p->list == 1 : list;
}

const MicrodataRegistry& MicrodataRegistry::Default() {
  static const MicrodataRegistry registry = [] {
    MicrodataRegistry r;
    for (std::string_view schema : {"http://schema.org/", "https://schema.org/"}) {
      MicrodataVocabulary v;
      v.uri = std::string(schema);
      v.properties["additionalType"].also.emplace_back(kRdfType);
      r.vocabularies_.push_back(std::move(v));
    }
    r.vocabularies_.push_back({"http://microformats.org/profile/hcard", false, {}});
    return r;
  }();
  return registry;
}

Result<MicrodataRegistry> MicrodataRegistry::Parse(std::string_view json) {
  simdjson::dom::parser parser;
  // simdjson may read past the end of its input, hence the padded copy. The elements live in the
  // parser, so what is kept is copied into strings.
  simdjson::padded_string padded(json);
  simdjson::dom::object top;
  if (parser.parse(padded).get_object().get(top) != simdjson::SUCCESS)
    return Fail("the registry is not a JSON object");
  MicrodataRegistry r;
  for (auto [uri, value] : top) {
    if (uri.starts_with("@")) continue;  // "@comment" and the like
    simdjson::dom::object o;
    if (value.get_object().get(o) != simdjson::SUCCESS) return Fail(std::string(uri) + ": must be an object");
    auto v = ReadVocabulary(uri, o);
    if (!v) return std::unexpected(v.error());
    r.vocabularies_.push_back(std::move(*v));
  }
  return r;
}

const MicrodataVocabulary* MicrodataRegistry::Find(std::string_view type) const {
  const MicrodataVocabulary* best = nullptr;
  for (const MicrodataVocabulary& v : vocabularies_)
    if (type.starts_with(v.uri) && (!best || v.uri.size() > best->uri.size())) best = &v;
  return best;
}

}  // namespace kelvane::htmldata
