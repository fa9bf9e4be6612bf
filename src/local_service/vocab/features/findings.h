// The messages of the feature checks: what each finding says, where it is placed and the
// metadata it carries (service, feature, path, guide).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rdf/diagnostic.h"
#include "vocab/features/compiled.h"
#include "vocab/features/paths.h"

namespace kelvane::vocab::features {

// What checking one item for one feature gathers.
struct ItemResult {
  const CompiledFeature& feature;
  const Node& item;
  std::string_view prefix;             // where the item sits below its top-level item, or empty
  std::vector<std::string> blocked;    // the paths that block the feature, as written
  std::vector<std::string> recommended;
  // How many findings each rule's entry made, by rule << 8 | entry.
  struct Said {
    std::string path;
    size_t count = 0;
  };
  std::map<size_t, Said> said;
};

class Say {
 public:
  Say(const Walker& walker, const Service& service, rdf::FindingList& out)
      : walker_(walker), service_(service), out_(out) {}

  // A required path the node lacks; `text` is set when the node is given as text instead.
  void Missing(const Feature& f, const Rule& rule, const Entry& entry, const Found& at, bool text);
  // Fewer than `rule.min` values at the path.
  void TooFew(const Feature& f, const Rule& rule, const Entry& entry, const Node& node, size_t found);
  // A value at `path` not of the rule's form; `expected` says what it should be.
  void Invalid(const Feature& f, const Rule& rule, std::string_view path, std::string_view found,
               const std::string& expected, StatementIndex statement);
  // `more` findings of `path` (missing, or wrong `values`) past those made one by one.
  void More(const Feature& f, std::string_view path, size_t more, bool values, const Node& item);
  void Recommended(const Feature& f, const Node& item, const std::vector<std::string>& paths);
  void Retired(const Feature& f, const Node& item);
  void EligibilityLine(const Node& item,
                       const std::vector<std::pair<std::string_view, std::vector<std::string>>>& features);

 private:
  void Add(std::string_view kind, rdf::Severity severity, const Feature& f, std::string_view path,
           rdf::SourceRange where, std::string description);
  // "Dataset (shown only in Dataset Search)": the feature's name with its limit.
  std::string Named(const Feature& f) const;

  const Walker& walker_;
  const Service& service_;
  rdf::FindingList& out_;
};

// "`a` or `b`" for "a|b".
std::string ShowPath(std::string_view text);

}  // namespace kelvane::vocab::features
