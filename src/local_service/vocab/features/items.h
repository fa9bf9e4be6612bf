// Where each node of a document sits: the top-level items (no other item refers to them),
// the main entities of top-level items, and for every node the top-level item it belongs to.
// Items that only refer to each other in a cycle have no unreferenced member: the first of
// them in the document stands as their top-level item.
#pragma once

#include <cstdint>
#include <vector>

#include "vocab/nodes.h"

namespace kelvane::vocab::features {

class Items {
 public:
  explicit Items(const Nodes& nodes);

  static constexpr uint32_t kNone = 0xFFFFFFFF;
  bool top(size_t node) const { return root_[node] == node; }
  // The top-level item whose mainEntity the node is, or kNone.
  uint32_t main_of(size_t node) const { return main_of_[node]; }
  // The top-level item the node belongs to (itself when top-level).
  uint32_t root(size_t node) const { return root_[node]; }

 private:
  void Cover(const Nodes& nodes, uint32_t from, std::vector<uint32_t>& queue);
  std::vector<uint32_t> root_;
  std::vector<uint32_t> main_of_;
};

}  // namespace kelvane::vocab::features
