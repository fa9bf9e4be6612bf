// The Microdata vocabulary registry: for the vocabularies it names, how the properties of
// their items become RDF (the W3C Microdata to RDF note's registry, as JSON).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kelvane::htmldata {

struct MicrodataVocabulary {
  struct Property {
    std::vector<std::string> also;  // subPropertyOf and equivalentProperty: stated as well
    int list = -1;                  // multipleValues: 1 "list", 0 "unordered", -1 the vocabulary's
  };
  std::string uri;    // the prefix of the item types it covers
  bool list = false;  // multipleValues of the vocabulary
  std::map<std::string, Property, std::less<>> properties;

  // Whether the values of `name` (a property name or absolute URL) make one rdf:List.
  bool IsList(std::string_view name) const;
  const Property* Find(std::string_view name) const;
};

class MicrodataRegistry {
 public:
  // The W3C default registry (http://www.w3.org/ns/md).
  static const MicrodataRegistry& Default();
  // A registry in its JSON form: an object of vocabulary URIs, each with "properties"
  // (name: {"subPropertyOf", "equivalentProperty", "multipleValues"}) and "multipleValues".
  static Result<MicrodataRegistry> Parse(std::string_view json);

  // The vocabulary whose URI is the longest prefix of `type`, or null.
  const MicrodataVocabulary* Find(std::string_view type) const;

 private:
  std::vector<MicrodataVocabulary> vocabularies_;
};

}  // namespace kelvane::htmldata
