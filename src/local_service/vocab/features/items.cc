/*
 * Assigns every node to a top-level item: it marks the nodes another node refers to, floods out
 * from the rest, then floods from whatever is still unassigned. Both floods go through Cover and
 * share root_, where kNone means not reached yet. Main entities come last because top() needs the
 * finished root_.
 */
#include "vocab/features/items.h"

#include "vocab/term_checks.h"

namespace kelvane::vocab::features {

Items::Items(const Nodes& nodes) : root_(nodes.size(), kNone), main_of_(nodes.size(), kNone) {
  const rdf::Dataset& d = nodes.dataset();
  // A node that refers only to itself stays unmarked and so becomes top-level.
  std::vector<bool> referenced(nodes.size(), false);
  for (size_t n = 0; n < nodes.size(); ++n)
    for (StatementIndex i : nodes[n].statements)
      if (const Node* to = nodes.Find(d.ids(i).o); to && to != &nodes[n]) referenced[nodes.IndexOf(*to)] = true;

  std::vector<uint32_t> queue;
  for (size_t n = 0; n < nodes.size(); ++n)
    if (!referenced[n]) Cover(nodes, static_cast<uint32_t>(n), queue);
  // With A -> B -> A both are marked; A comes first, takes root A, and B follows it.
  for (size_t n = 0; n < nodes.size(); ++n)
    if (root_[n] == kNone) Cover(nodes, static_cast<uint32_t>(n), queue);

  for (size_t n = 0; n < nodes.size(); ++n) {
    if (!top(n)) continue;
    for (StatementIndex i : nodes[n].statements) {
      const rdf::QuadIds q = d.ids(i);
      if (SchemaOrgName(d.term(q.p).value) != "mainEntity") continue;
      // If several top-level items name the same main entity, the last in node order stays.
      if (const Node* to = nodes.Find(q.o); to && !top(nodes.IndexOf(*to)))
        main_of_[nodes.IndexOf(*to)] = static_cast<uint32_t>(n);
    }
  }
}

// Marks `from` as a top-level item and every node it reaches that no item has yet as its.
void Items::Cover(const Nodes& nodes, uint32_t from, std::vector<uint32_t>& queue) {
  const rdf::Dataset& d = nodes.dataset();
  root_[from] = from;
  queue.assign(1, from);
  while (!queue.empty()) {
    const uint32_t at = queue.back();
    queue.pop_back();
    for (StatementIndex i : nodes[at].statements) {
      const Node* to = nodes.Find(d.ids(i).o);
      if (!to) continue;
      const size_t t = nodes.IndexOf(*to);
      // The first item to reach a node keeps it; this check also ends cycles.
      if (root_[t] != kNone) continue;
      root_[t] = from;
      queue.push_back(static_cast<uint32_t>(t));
    }
  }
}

}  // namespace kelvane::vocab::features
