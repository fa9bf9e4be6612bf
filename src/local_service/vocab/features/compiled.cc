/*
 * Turns the text of a service's feature table into the steps, types and conditions that the
 * checker walks. Compile splits each row and hands its places to CompilePlacement and its paths to
 * CompileEntry, keeping the order of the table. The result points into the service, which must
 * outlive it.
 */
#include "vocab/features/compiled.h"

#include "core/strings.h"

namespace kelvane::vocab::features {

namespace {

Entry CompileEntry(std::string_view text) {
  Entry e;
  e.text = std::string(text);
  std::vector<Path> paths;
  for (std::string_view alternative : SplitList(text, '|')) {
    paths.push_back(SplitPath(alternative));
    e.full.emplace_back(alternative);
  }
  // The steps every alternative shares before its own last step.
  size_t shared = paths.empty() ? 0 : paths.front().size() - 1;
  // The shared part can only shrink from path to path, and n + 1 < p.size() leaves each suffix at
  // least one step, which the checker relies on. "offers.price|offers.priceSpecification.price"
  // gives scope "offers" with suffixes "price" and "priceSpecification.price";
  // "price|offers.price" gives an empty scope.
  for (const Path& p : paths) {
    size_t n = 0;
    while (n < shared && n + 1 < p.size() && p[n] == paths.front()[n]) ++n;
    shared = n;
  }
  if (!paths.empty()) e.scope.assign(paths.front().begin(), paths.front().begin() + static_cast<ptrdiff_t>(shared));
  for (const Path& p : paths) e.suffixes.emplace_back(p.begin() + static_cast<ptrdiff_t>(shared), p.end());
  return e;
}

// Text that is none of the three words and has no ">" is placed at the top, like "top" itself.
Placement CompilePlacement(std::string_view text, const Vocabulary& v) {
  Placement p;
  if (text == "top") return p;
  if (text == "main") p.kind = Placement::Kind::kMain;
  else if (text == "any") p.kind = Placement::Kind::kAny;
  else if (size_t gt = text.find('>'); gt != std::string_view::npos) {
    p.kind = Placement::Kind::kUnder;
    p.parent = ParseTypes(TrimSpace(text.substr(0, gt)), v);
    std::string_view where = TrimSpace(text.substr(gt + 1));
    p.text = std::string(where);
    for (std::string_view alternative : SplitList(where, '|')) p.paths.push_back(SplitPath(alternative));
  }
  return p;
}

}  // namespace

std::vector<CompiledFeature> Compile(const Service& service, const Vocabulary& v) {
  std::vector<CompiledFeature> out;
  for (const Feature& f : service.features) {
    CompiledFeature& c = out.emplace_back();
    c.feature = &f;
    c.types = ParseTypes(f.types, v);
    for (std::string_view at : SplitList(f.at.empty() ? "top" : f.at, ';')) c.at.push_back(CompilePlacement(at, v));
    c.when = ParseCondition(f.when, v);
    for (const Rule& r : f.rules) {
      CompiledRule& cr = c.rules.emplace_back();
      cr.rule = &r;
      cr.when = ParseCondition(r.when, v);
      // Each path becomes an entry of its own, so one missing path does not hide another.
      for (std::string_view entry : SplitList(r.paths, ' ')) cr.entries.push_back(CompileEntry(entry));
    }
  }
  return out;
}

}  // namespace kelvane::vocab::features
