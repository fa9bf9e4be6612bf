// The evaluator: a checked expression is planned once into a tree of
// evaluation nodes with names resolved to slots, fields to descriptors and
// functions to implementations; evaluation walks that tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cel/ast.h"
#include "cel/checker.h"
#include "cel/value.h"
#include "core/error.h"

namespace kelvane::cel {

class Activation;

class Node {
 public:
  virtual ~Node() = default;
  // `slots` holds the variables (first) and the comprehension variables.
  virtual Value Eval(Value* slots) const = 0;
  virtual const Value* ConstantValue() const { return nullptr; }
};

struct Plan {
  std::unique_ptr<Node> root;
  std::vector<std::pair<std::string, size_t>> variables;  // name and slot
  size_t slot_count = 0;
};

Result<std::shared_ptr<const Plan>> BuildPlan(const Expr& root, const CheckedInfo& info);
Value RunPlan(const Plan& plan, const Activation& activation);

}  // namespace kelvane::cel
