/*
 * Gives blank nodes labels derived from the statements around them, then rewrites and sorts the
 * statements. Run hashes each node by its own statements and labels those with a unique hash; the
 * rest go through NDegree, which explores neighbours under temporary "b" labels and returns a hash
 * with the issuer behind it. The order of those hashes decides how temporary issues become
 * canonical "c14n" ones. An exhausted work budget or a stop request ends in an error, not in
 * partial labels.
 */
#include "rdf/canonicalize.h"

#include <algorithm>
#include <map>
#include <optional>

#include "rdf/cancellation.h"
#include "rdf/nquads.h"
#include "rdf/sha256.h"

namespace kelvane::rdf {
namespace {

// Issues identifiers with a prefix and a counter, remembering the order of issue.
class IdentifierIssuer {
 public:
  explicit IdentifierIssuer(std::string prefix) : prefix_(std::move(prefix)) {}
  // Gives the next identifier on first sight and the same one afterwards: with prefix "c14n" the
  // first two labels get "c14n0" and "c14n1". The reference survives later inserts, since
  // unordered_map does not move its elements.
  const std::string& Issue(const std::string& existing) {
    auto [it, inserted] = issued_.try_emplace(existing);
    if (inserted) {
      it->second = prefix_ + std::to_string(counter_++);
      order_.push_back(existing);
    }
    return it->second;
  }
  const std::string* Find(const std::string& existing) const {
    auto it = issued_.find(existing);
    return it == issued_.end() ? nullptr : &it->second;
  }
  const std::vector<std::string>& order() const { return order_; }

 private:
  std::string prefix_;
  size_t counter_ = 0;
  std::unordered_map<std::string, std::string> issued_;
  std::vector<std::string> order_;
};

constexpr std::string_view kTooAlike =
    "canonicalization gave up: too many indistinguishable blank nodes to canonicalize";

// Holds the state of a single run: canonical_ and the work_ budget carry on from node to node, so
// another run needs a new instance. The quads are borrowed and must outlive it.
class Canonicalizer {
 public:
  Canonicalizer(const std::vector<const Quad*>& quads, CanonicalizeOptions options)
      : quads_(quads), options_(options), canonical_("c14n") {}

  Result<std::unordered_map<std::string, std::string>> Run() {
    for (const Quad* q : quads_)
      for (const Term* t : {&q->s, &q->o, &q->g})
        if (t->IsBlank()) {
          auto& list = blank_quads_[t->value];
          // A quad naming one node in several positions is listed once; comparing with the last
          // entry is enough because a quad's terms are visited in a row.
          if (list.empty() || list.back() != q) list.push_back(q);
        }
    std::map<std::string, std::vector<std::string>> by_hash;
    for (const auto& [label, _] : blank_quads_) by_hash[FirstDegree(label)].push_back(label);
    // Unique first-degree hashes, in hash order, label their nodes at once.
    for (auto it = by_hash.begin(); it != by_hash.end();) {
      if (it->second.size() == 1) {
        canonical_.Issue(it->second.front());
        it = by_hash.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [hash, labels] : by_hash) {
      std::vector<std::pair<std::string, IdentifierIssuer>> paths;
      std::sort(labels.begin(), labels.end());
      for (const std::string& label : labels) {
        // The paths of an earlier hash group may have labelled this node already.
        if (canonical_.Find(label)) continue;
        IdentifierIssuer temp("b");
        temp.Issue(label);
        auto r = NDegree(label, temp);
        if (!r) return std::unexpected(r.error());
        paths.push_back(std::move(*r));
      }
      std::stable_sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      // Issue leaves labelled nodes alone, so a node found on several paths keeps the label from
      // the first path in hash order.
      for (const auto& [_, issuer] : paths)
        for (const std::string& existing : issuer.order()) canonical_.Issue(existing);
    }
    std::unordered_map<std::string, std::string> labels;
    for (const std::string& existing : canonical_.order()) labels[existing] = *canonical_.Find(existing);
    return labels;
  }

 private:
  std::string FirstDegree(const std::string& label) {
    auto cached = first_degree_.find(label);
    if (cached != first_degree_.end()) return cached->second;
    std::vector<std::string> lines;
    for (const Quad* q : blank_quads_[label]) {
      Quad copy = *q;
      for (Term* t : {&copy.s, &copy.o, &copy.g})
        if (t->IsBlank()) t->value = t->value == label ? "a" : "z";
      lines.push_back(QuadLine(copy));
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all += l;
    return first_degree_[label] = Sha256Hex(all);
  }

  // Names a neighbour by the best identifier known so far: canonical, then temporary, then its
  // first-degree hash. A neighbour c14n0 that is the subject of predicate p hashes "s<p>_:c14n0";
  // as a graph name it hashes "g_:c14n0".
  std::string RelatedHash(const std::string& related, const Quad& q, const IdentifierIssuer& issuer, char position) {
    std::string input(1, position);
    if (position != 'g') {
      input += '<';
      input += q.p.value;
      input += '>';
    }
    if (const std::string* id = canonical_.Find(related)) {
      input += "_:" + *id;
    } else if (const std::string* tid = issuer.Find(related)) {
      input += "_:" + *tid;
    } else {
      input += FirstDegree(related);
    }
    return Sha256Hex(input);
  }

  // The issuer comes in by value and goes back extended, so a caller can drop a trial order
  // without undoing anything.
  Result<std::pair<std::string, IdentifierIssuer>> NDegree(const std::string& label, IdentifierIssuer issuer) {
    // A call's work grows with the identifiers issued on its path (it copies them), so the
    // budget bounds both time and the depth of this recursion.
    work_ += 1 + issuer.order().size();
    if (work_ > options_.max_work) return Fail(std::string(kTooAlike));
    if (StopRequested()) return Fail("canonicalization stopped");
    std::map<std::string, std::vector<std::string>> related_by_hash;
    for (const Quad* q : blank_quads_[label]) {
      const std::pair<const Term*, char> parts[] = {{&q->s, 's'}, {&q->o, 'o'}, {&q->g, 'g'}};
      for (const auto& [t, position] : parts)
        if (t->IsBlank() && t->value != label)
          related_by_hash[RelatedHash(t->value, *q, issuer, position)].push_back(t->value);
    }
    std::string data;
    for (auto& [hash, related] : related_by_hash) {
      data += hash;
      std::string chosen_path;
      std::optional<IdentifierIssuer> chosen_issuer;
      // next_permutation reaches all orders only when it starts from the sorted one. A label
      // repeated by several quads counts each time toward the limit of 8.
      std::sort(related.begin(), related.end());
      if (related.size() > 8) return Fail(std::string(kTooAlike));  // 9! orders to try
      do {
        IdentifierIssuer copy = issuer;
        std::string path;
        std::vector<std::string> recursion;
        bool skip = false;
        for (const std::string& r : related) {
          if (const std::string* id = canonical_.Find(r)) {
            path += "_:" + *id;
          } else {
            // This test must precede Issue, which would make the node look known and leave it
            // unexplored.
            if (!copy.Find(r)) recursion.push_back(r);
            path += "_:" + copy.Issue(r);
          }
          // A path that is as long as the chosen one and already greater stays greater however it
          // grows, so the order can be dropped. With x as b1 and y as b2 already issued, the order
          // x, y gives "_:b1_:b2"; the order y, x passes at "_:b2", which is shorter, and is
          // dropped at "_:b2_:b1".
          if (!chosen_path.empty() && path.size() >= chosen_path.size() && path > chosen_path) {
            skip = true;
            break;
          }
        }
        if (!skip) {
          for (const std::string& r : recursion) {
            auto result = NDegree(r, copy);
            if (!result) return std::unexpected(result.error());
            // The loop above has issued r, so this only repeats its identifier.
            path += "_:" + copy.Issue(r);
            path += "<" + result->first + ">";
            copy = std::move(result->second);
            if (!chosen_path.empty() && path.size() >= chosen_path.size() && path > chosen_path) {
              skip = true;
              break;
            }
          }
        }
        if (!skip && (chosen_path.empty() || path < chosen_path)) {
          chosen_path = std::move(path);
          chosen_issuer = std::move(copy);
        }
      } while (std::next_permutation(related.begin(), related.end()));
      data += chosen_path;
      // Later groups go on numbering from the winning order's issuer, so walking the groups in
      // hash order matters.
      if (chosen_issuer) issuer = std::move(*chosen_issuer);
    }
    return std::make_pair(Sha256Hex(data), std::move(issuer));
  }

  const std::vector<const Quad*>& quads_;
  CanonicalizeOptions options_;
  IdentifierIssuer canonical_;
  std::unordered_map<std::string, std::vector<const Quad*>> blank_quads_;
  std::unordered_map<std::string, std::string> first_degree_;
  size_t work_ = 0;
};

}  // namespace

Result<std::unordered_map<std::string, std::string>> CanonicalLabels(const std::vector<const Quad*>& quads,
                                                                       CanonicalizeOptions options) {
  return Canonicalizer(quads, options).Run();
}

Result<void> Canonicalize(const Dataset& in, Dataset& out, CanonicalizeOptions options) {
  // The labelling needs every statement at hand as owned terms: this path is the slow one.
  std::vector<Quad> all;
  all.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) all.push_back(in.quad(i).ToQuad());
  std::vector<const Quad*> quads;
  quads.reserve(all.size());
  for (const Quad& q : all) quads.push_back(&q);
  auto labels = CanonicalLabels(quads, options);
  if (!labels) return std::unexpected(labels.error());
  struct Entry {
    std::string line;
    size_t from;
  };
  std::vector<Entry> entries;
  entries.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    Quad& q = all[i];
    // The labels are complete by now, so the quads can be changed in place. Run collected blank
    // nodes from these same three positions, so at() finds each of them.
    for (Term* t : {&q.s, &q.o, &q.g})
      if (t->IsBlank()) t->value = labels->at(t->value);
    entries.push_back({QuadLine(q), i});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.line < b.line; });
  for (const Entry& e : entries) {
    Dataset::Places places = in.offsets(e.from);
    // A statement with no recorded place is still added once; otherwise it is added once for each
    // place, which keeps all its offsets.
    if (places.empty()) out.Add(all[e.from]);
    for (const StatementOffsets& where : places) out.Add(all[e.from], where);
  }
  return {};
}

Result<std::string> CanonicalNQuads(const Dataset& in, CanonicalizeOptions options) {
  Dataset out;
  if (auto r = Canonicalize(in, out, options); !r) return std::unexpected(r.error());
  return WriteNQuads(out);
}

}  // namespace kelvane::rdf
