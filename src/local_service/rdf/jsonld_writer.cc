#include "rdf/jsonld_writer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <map>
#include <set>
#include <unordered_map>

#include "rdf/prefixes.h"

namespace kelvane::rdf {
namespace {

using Json = nlohmann::ordered_json;
constexpr std::string_view kVocab = "http://schema.org/";

class Compactor {
 public:
  // A key or type: a vocabulary term when it lies in schema.org, else a compact IRI, else the IRI.
  std::string Vocab(std::string_view iri) {
    if (iri.starts_with(kVocab) && iri.size() > kVocab.size() &&
        iri.find_first_of(":/#?@", kVocab.size()) == std::string::npos) {
      uses_vocab = true;
      return std::string(iri.substr(kVocab.size()));
    }
    return Prefixed(iri);
  }
  std::string Prefixed(std::string_view iri) {
    for (const auto& [prefix, ns] : kKnownPrefixes) {
      if (prefix == "schema" || blocked.contains(prefix) || !iri.starts_with(ns) || iri.size() == ns.size()) continue;
      std::string_view local = iri.substr(ns.size());
      if (local.starts_with("//") || local.find_first_of("/#?") != std::string_view::npos) continue;
      used.insert(std::string(prefix));
      return std::string(prefix) + ":" + std::string(local);
    }
    return std::string(iri);
  }
  // Notes an IRI written as it is: one that looks like a compact IRI of a known prefix
  // ("foaf:Person") keeps that prefix out of the context, or it would read back expanded.
  void Block(TermView t) {
    std::string_view iri = t.IsIri() ? t.value : t.IsLiteral() ? t.datatype : std::string_view();
    for (const auto& [prefix, ns] : kKnownPrefixes)
      if (iri.size() > prefix.size() && iri.starts_with(prefix) && iri[prefix.size()] == ':') blocked.insert(prefix);
  }
  bool uses_vocab = false;
  std::set<std::string> used;
  std::set<std::string_view> blocked;
};

std::string Id(TermView t) { return t.IsBlank() ? "_:" + std::string(t.value) : std::string(t.value); }

Json Value(TermView t, Compactor& c) {
  if (!t.IsLiteral()) return Json{{"@id", Id(t)}};
  if (!t.language.empty()) return Json{{"@value", t.value}, {"@language", t.language}};
  if (t.datatype == kXsdString) return t.value;
  if (t.datatype == kXsdBoolean && (t.value == "true" || t.value == "false")) return t.value == "true";
  if (t.datatype == kXsdInteger) {
    long long n = 0;
    auto [end, ec] = std::from_chars(t.value.data(), t.value.data() + t.value.size(), n);
    if (ec == std::errc() && end == t.value.data() + t.value.size() && std::to_string(n) == t.value) return n;
  }
  return Json{{"@value", t.value}, {"@type", c.Prefixed(t.datatype)}};
}

}  // namespace

std::string WriteJsonLd(const Dataset& dataset) {
  Compactor c;
  // Graph name ("" for the default graph) -> its node objects, in order of first appearance.
  std::vector<std::string> graph_order;
  std::unordered_map<std::string, Json> graphs;
  std::unordered_map<std::string, std::unordered_map<std::string, size_t>> node_index;
  for (size_t i = 0; i < dataset.size(); ++i) {
    const QuadView q = dataset.quad(i);
    for (TermView t : {q.s, q.p, q.o, q.g}) c.Block(t);
  }
  for (size_t i = 0; i < dataset.size(); ++i) {
    const QuadView q = dataset.quad(i);
    std::string g = q.g.IsDefaultGraph() ? std::string() : Id(q.g);
    auto [git, gnew] = graphs.try_emplace(g, Json::array());
    if (gnew) graph_order.push_back(g);
    Json& nodes = git->second;
    std::string s = Id(q.s);
    auto& index = node_index[g];
    auto [nit, nnew] = index.try_emplace(s, nodes.size());
    if (nnew) nodes.push_back(Json{{"@id", s}});
    Json& node = nodes[nit->second];
    if (q.p.value == kRdfType && !q.o.IsLiteral()) {
      node["@type"].push_back(q.o.IsBlank() ? Id(q.o) : c.Vocab(q.o.value));
    } else {
      node[c.Vocab(q.p.value)].push_back(Value(q.o, c));
    }
  }
  Json context = Json::object();
  if (c.uses_vocab) context["@vocab"] = std::string(kVocab);
  for (const auto& [prefix, ns] : kKnownPrefixes)
    if (c.used.contains(std::string(prefix))) context[std::string(prefix)] = std::string(ns);

  Json top = Json::array();
  if (graphs.contains("")) top = std::move(graphs[""]);
  for (const std::string& g : graph_order) {
    if (g.empty()) continue;
    // A named graph joins the node of the same name, or stands as a graph object of its own.
    Json* holder = nullptr;
    if (auto it = node_index[""].find(g); it != node_index[""].end()) holder = &top[it->second];
    if (holder == nullptr) {
      top.push_back(Json{{"@id", g}});
      holder = &top.back();
    }
    (*holder)["@graph"] = std::move(graphs[g]);
  }
  Json doc = Json::object();
  doc["@context"] = std::move(context);
  doc["@graph"] = std::move(top);
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kelvane::rdf
