/*
 * Turns a checked CEL expression into a tree of evaluation nodes and runs it. BuildPlan hands the
 * expression to a one-shot Planner, which recurses through it, deals out slot numbers for
 * variables and loop variables, and folds subtrees whose inputs are constant. RunPlan fills a slot
 * array from the activation and evaluates the root; loops write to that array and SlotNode reads
 * it. Evaluation failures travel upwards as error values, which a node either passes on or
 * absorbs, while a planning failure is a null node plus the first message recorded.
 */
#include "cel/interpreter.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <re2/re2.h>

#include <array>

#include "cel/cel.h"
#include "cel/functions.h"
#include "cel/proto_value.h"

namespace kelvane::cel {

namespace {

using NodePtr = std::unique_ptr<Node>;

// A literal or a folded result. Its non-null ConstantValue is what Fold and PlanCall test for, and
// its Eval must not touch the slots, because Fold passes null for them.
class ConstNode final : public Node {
 public:
  explicit ConstNode(Value v) : v_(std::move(v)) {}
  Value Eval(Value*) const override { return v_; }
  const Value* ConstantValue() const override { return &v_; }

 private:
  Value v_;
};

// Reads activation variables and loop variables alike. It needs real slots, so it keeps the
// default null ConstantValue, which stops a parent from being folded.
class SlotNode final : public Node {
 public:
  explicit SlotNode(size_t slot) : slot_(slot) {}
  Value Eval(Value* slots) const override { return slots[slot_]; }

 private:
  size_t slot_;
};

// Field selection, or a presence test when test_only_ is set. Whether the operand is a message or
// a map is decided by its value at evaluation, not by its checked type.
class SelectNode final : public Node {
 public:
  SelectNode(NodePtr operand, std::string field, bool test_only, const google::protobuf::Descriptor* desc)
      : operand_(std::move(operand)), field_(std::move(field)), test_only_(test_only), desc_(desc) {
    field_desc_ = desc ? desc->FindFieldByName(field_) : nullptr;
  }

  Value Eval(Value* slots) const override {
    Value op = operand_->Eval(slots);
    switch (op.kind()) {
      case ValueKind::kMessage: {
        const google::protobuf::Message* m = op.message();
        const google::protobuf::Descriptor* d = m->GetDescriptor();
        // The field resolved at planning fits only messages with that very descriptor, since
        // reflection needs a field of the message's own type. Other messages, and operands without
        // a checked message type, are looked up by name on each evaluation.
        const google::protobuf::FieldDescriptor* f =
            d == desc_ && field_desc_ ? field_desc_ : d->FindFieldByName(field_);
        // An undeclared field is an error even for a presence test, whereas a missing map key
        // makes that test false.
        if (!f) return Value::Error(fmt::format("no such field '{}'", field_));
        if (test_only_) return Value::Bool(FieldIsSet(*m, m->GetReflection(), f));
        return FieldValue(*m, m->GetReflection(), f, op.owner());
      }
      case ValueKind::kMap: {
        Value v;
        bool found = op.map().Find(Value::StringView(field_), &v);
        if (test_only_) return Value::Bool(found);
        if (!found) return Value::Error(fmt::format("no such key: '{}'", field_));
        return v;
      }
      case ValueKind::kError: return op;
      default:
        return Value::Error(fmt::format("type '{}' does not support field selection", op.TypeName()));
    }
  }

 private:
  NodePtr operand_;
  std::string field_;
  bool test_only_;
  // Borrowed, like field_desc_, so the descriptors must outlive the plan.
  const google::protobuf::Descriptor* desc_;
  const google::protobuf::FieldDescriptor* field_desc_;
};

// Calls with one to three arguments, whose values sit in an array on the stack instead of a heap
// vector allocated on each evaluation.
template <size_t N>
class FixedCallNode final : public Node {
 public:
  FixedCallNode(FunctionImpl fn, std::vector<NodePtr> args) : fn_(fn) {
    // Needs at least N arguments; PlanCall picks N from the vector's size.
    for (size_t i = 0; i < N; ++i) args_[i] = std::move(args[i]);
  }
  Value Eval(Value* slots) const override {
    std::array<Value, N> a;
    for (size_t i = 0; i < N; ++i) {
      a[i] = args_[i]->Eval(slots);
      // The first error ends the call, so later arguments are not evaluated and fn_ never receives
      // an error.
      if (a[i].IsError()) return a[i];
    }
    return fn_(a.data(), N);
  }

 private:
  FunctionImpl fn_;
  std::array<NodePtr, N> args_;
};

// The same contract as FixedCallNode for other argument counts, including zero.
class CallNode final : public Node {
 public:
  CallNode(FunctionImpl fn, std::vector<NodePtr> args) : fn_(fn), args_(std::move(args)) {}
  Value Eval(Value* slots) const override {
    std::vector<Value> a(args_.size());
    for (size_t i = 0; i < args_.size(); ++i) {
      a[i] = args_[i]->Eval(slots);
      if (a[i].IsError()) return a[i];
    }
    return fn_(a.data(), a.size());
  }

 private:
  FunctionImpl fn_;
  std::vector<NodePtr> args_;
};

// _&&_ and _||_: commutative absorption of errors by the deciding value.
template <bool kAnd>
class LogicNode final : public Node {
 public:
  LogicNode(NodePtr l, NodePtr r) : l_(std::move(l)), r_(std::move(r)) {}
  Value Eval(Value* slots) const override {
    Value l = l_->Eval(slots);
    // The deciding value is the bool that differs from kAnd: false for &&, true for ||. The right
    // side is then skipped.
    if (l.kind() == ValueKind::kBool && l.bool_value() != kAnd) return l;
    Value r = r_->Eval(slots);
    // The right side can decide even when the left is an error or not a bool: in `1 / 0 > 0 ||
    // true` the left is an error, the right is true, and the result is true.
    if (r.kind() == ValueKind::kBool && r.bool_value() != kAnd) return r;
    // Two bools that both failed to decide are equal, so either one is the result.
    if (l.kind() == ValueKind::kBool && r.kind() == ValueKind::kBool) return l;
    if (l.IsError()) return l;
    if (r.IsError()) return r;
    Value args[2] = {l, r};
    return NoSuchOverload(kAnd ? "_&&_" : "_||_", args, 2);
  }

 private:
  NodePtr l_, r_;
};

class ConditionalNode final : public Node {
 public:
  ConditionalNode(NodePtr c, NodePtr t, NodePtr f) : c_(std::move(c)), t_(std::move(t)), f_(std::move(f)) {}
  Value Eval(Value* slots) const override {
    Value c = c_->Eval(slots);
    // Only the chosen branch is evaluated, so an error in the other one does not surface.
    if (c.kind() == ValueKind::kBool) return c.bool_value() ? t_->Eval(slots) : f_->Eval(slots);
    if (c.IsError()) return c;
    return NoSuchOverload("_?_:_", &c, 1);
  }

 private:
  NodePtr c_, t_, f_;
};

// matches() with a constant string pattern, compiled once at planning rather than on each
// evaluation.
class MatchesNode final : public Node {
 public:
  MatchesNode(NodePtr text, const std::string& pattern) : text_(std::move(text)) {
    RE2::Options opts;
    opts.set_log_errors(false);
    re_ = std::make_unique<RE2>(pattern, opts);
    // A bad pattern does not fail the plan. It is kept as a value and returned by Eval, so a
    // surrounding && or || can still absorb it.
    if (!re_->ok()) error_ = Value::Error(fmt::format("invalid regular expression '{}': {}", pattern, re_->error()));
  }
  Value Eval(Value* slots) const override {
    Value t = text_->Eval(slots);
    if (t.IsError()) return t;
    if (error_.IsError()) return error_;
    if (t.kind() != ValueKind::kString) return NoSuchOverload("matches", &t, 1);
    // The match is unanchored: pattern "b" matches text "abc".
    return Value::Bool(RE2::PartialMatch(re2::StringPiece(t.string_value().data(), t.string_value().size()), *re_));
  }

 private:
  NodePtr text_;
  std::unique_ptr<RE2> re_;
  Value error_;
};

class ListNode final : public Node {
 public:
  explicit ListNode(std::vector<NodePtr> elems) : elems_(std::move(elems)) {}
  Value Eval(Value* slots) const override {
    std::vector<Value> out;
    out.reserve(elems_.size());
    for (const auto& e : elems_) {
      out.push_back(e->Eval(slots));
      if (out.back().IsError()) return out.back();
    }
    return Value::List(std::move(out));
  }

 private:
  std::vector<NodePtr> elems_;
};

// kv_ holds keys and values alternately, so entry i is at 2i and 2i + 1.
class MapNode final : public Node {
 public:
  explicit MapNode(std::vector<NodePtr> kv) : kv_(std::move(kv)) {}
  Value Eval(Value* slots) const override {
    std::vector<std::pair<Value, Value>> out;
    out.reserve(kv_.size() / 2);
    for (size_t i = 0; i + 1 < kv_.size(); i += 2) {
      Value k = kv_[i]->Eval(slots);
      if (k.IsError()) return k;
      Value v = kv_[i + 1]->Eval(slots);
      if (v.IsError()) return v;
      out.emplace_back(std::move(k), std::move(v));
    }
    return Value::Map(std::move(out));
  }

 private:
  std::vector<NodePtr> kv_;
};

// Runs the macros over a list's elements or a map's keys. a_ is the predicate, except for kMap,
// where it is the transform; b_ is the transform of kMapFilter and is null when the macro has one
// argument.
class ComprehensionNode final : public Node {
 public:
  ComprehensionNode(MacroKind macro, size_t slot, NodePtr range, NodePtr a, NodePtr b)
      : macro_(macro), slot_(slot), range_(std::move(range)), a_(std::move(a)), b_(std::move(b)) {}

  Value Eval(Value* slots) const override {
    Value range = range_->Eval(slots);
    if (range.IsError()) return range;
    bool is_list = range.kind() == ValueKind::kList;
    if (!is_list && range.kind() != ValueKind::kMap)
      return Value::Error(fmt::format("cannot iterate over a value of type '{}'", range.TypeName()));
    size_t n = is_list ? range.list().size() : range.map().size();
    auto elem = [&](size_t i) { return is_list ? range.list().Get(i) : range.map().KeyAt(i); };
    // Each comprehension has its own slot, so a nested loop does not overwrite the variable of the
    // loop around it.
    Value& var = slots[slot_];
    switch (macro_) {
      case MacroKind::kAll:
      case MacroKind::kExists: {
        // The bool that settles the result at once: true for exists, false for all.
        const bool decisive = macro_ == MacroKind::kExists;
        Value err;
        for (size_t i = 0; i < n; ++i) {
          var = elem(i);
          Value v = a_->Eval(slots);
          if (v.kind() == ValueKind::kBool) {
            if (v.bool_value() == decisive) return v;
          } else if (!err.IsError()) {
            // Only the first error is kept and the loop goes on, as a later element may still
            // decide. For `[0, 2].all(x, 4 / x > 2)`, 0 gives a division error, then 2 gives 2 >
            // 2, so the result is false.
            err = v.IsError() ? v : NoSuchOverload(decisive ? "exists" : "all", &v, 1);
          }
        }
        if (err.IsError()) return err;
        // Also the result for an empty range: true for all, false for exists.
        return Value::Bool(!decisive);
      }
      case MacroKind::kExistsOne: {
        int64_t count = 0;
        for (size_t i = 0; i < n; ++i) {
          var = elem(i);
          Value v = a_->Eval(slots);
          // Unlike all and exists, an error here ends the loop. The loop also does not stop at a
          // second match, so an error in a later element is still reported.
          if (v.kind() != ValueKind::kBool) return v.IsError() ? v : NoSuchOverload("exists_one", &v, 1);
          if (v.bool_value()) ++count;
        }
        return Value::Bool(count == 1);
      }
      case MacroKind::kFilter:
      case MacroKind::kMap:
      case MacroKind::kMapFilter: {
        std::vector<Value> out;
        for (size_t i = 0; i < n; ++i) {
          var = elem(i);
          if (macro_ != MacroKind::kMap) {
            Value keep = a_->Eval(slots);
            if (keep.kind() != ValueKind::kBool)
              return keep.IsError() ? keep : NoSuchOverload(macro_ == MacroKind::kFilter ? "filter" : "map", &keep, 1);
            if (!keep.bool_value()) continue;
          }
          if (macro_ == MacroKind::kFilter) {
            out.push_back(var);
            continue;
          }
          // Reached by kMap for every element and by kMapFilter for those its predicate kept.
          Value v = (macro_ == MacroKind::kMap ? a_ : b_)->Eval(slots);
          if (v.IsError()) return v;
          out.push_back(std::move(v));
        }
        return Value::List(std::move(out));
      }
    }
    return Value::Error("unknown macro");
  }

 private:
  MacroKind macro_;
  size_t slot_;
  NodePtr range_, a_, b_;
};

// The name a type has as a runtime value. Empty for a message type without a descriptor, which
// tells FromReference to use the type's own name.
std::string_view TypeValueName(const Type& t) {
  switch (t.kind()) {
    case TypeKind::kMessage:
      if (t.descriptor()) return t.descriptor()->full_name();
      return {};
    case TypeKind::kParam:
    case TypeKind::kError: return "dyn";
    default: return t.KindName();
  }
}

// Holds the state of a single planning run. Methods that return a NodePtr give null on failure,
// and callers pass the null up without a new message.
class Planner {
 public:
  explicit Planner(const CheckedInfo& info) : info_(info) {}

  Result<std::shared_ptr<const Plan>> Run(const Expr& root) {
    auto node = PlanExpr(root);
    // Qualified because the member Fail would otherwise hide the namespace's function.
    if (!node) return kelvane::Fail(error_);
    auto plan = std::make_shared<Plan>();
    plan->root = std::move(node);
    plan->variables = variables_;
    plan->slot_count = next_slot_;
    return std::shared_ptr<const Plan>(std::move(plan));
  }

 private:
  NodePtr Fail(std::string msg) {
    // The first message wins, so the innermost cause is not replaced while the recursion unwinds.
    if (error_.empty()) error_ = std::move(msg);
    return nullptr;
  }

  const Reference* Ref(const Expr& e) const {
    auto it = info_.references.find(e.id);
    return it == info_.references.end() ? nullptr : &it->second;
  }

  // Repeated uses of a name share one slot. Numbers come from the same counter as loop variables,
  // so the two can interleave: in `[1, 2].all(x, x < y)`, x gets 0 and y gets 1.
  size_t VariableSlot(const std::string& name) {
    for (const auto& [n, slot] : variables_)
      if (n == name) return slot;
    variables_.emplace_back(name, next_slot_);
    return next_slot_++;
  }

  NodePtr FromReference(const Reference& ref) {
    switch (ref.kind) {
      case Reference::Kind::kVariable: return std::make_unique<SlotNode>(VariableSlot(ref.name));
      case Reference::Kind::kEnumConstant: return std::make_unique<ConstNode>(Value::Int(ref.enum_value));
      case Reference::Kind::kType: {
        std::string_view name = TypeValueName(ref.type);
        if (name.empty()) return std::make_unique<ConstNode>(Value::OwnedType(ref.type.name()));
        return std::make_unique<ConstNode>(Value::Type(name));
      }
      case Reference::Kind::kFunction: break;
    }
    return Fail("unexpected function reference");
  }

  // Folds a node whose inputs are all constants.
  static NodePtr Fold(NodePtr node, const std::vector<const Node*>& inputs) {
    // The pointers must still be alive here: inputs are owned by the node or by the caller's
    // argument list. With no inputs, as for an empty list, the node is folded too. An error result
    // is folded like any other value.
    for (const Node* n : inputs)
      if (!n->ConstantValue()) return node;
    // Own(): the inputs, which the result may borrow from, are dropped here.
    return std::make_unique<ConstNode>(node->Eval(nullptr).Own());
  }

  NodePtr PlanExpr(const Expr& e) {
    switch (e.kind) {
      case ExprKind::kConst: return std::make_unique<ConstNode>(ConstValue(e.constant));
      case ExprKind::kIdent: {
        // A leading dot names the root scope, so loop variables are skipped.
        bool root = e.name.starts_with(".");
        std::string_view name = root ? std::string_view(e.name).substr(1) : std::string_view(e.name);
        if (!root) {
          // Searched from the innermost scope outwards, so an inner loop variable shadows an outer
          // one of the same name, and both shadow activation variables.
          for (size_t i = scopes_.size(); i-- > 0;)
            if (scopes_[i].first == name) return std::make_unique<SlotNode>(scopes_[i].second);
        }
        if (const Reference* ref = Ref(e)) return FromReference(*ref);
        return Fail(fmt::format("unresolved identifier '{}'", name));
      }
      case ExprKind::kSelect: {
        // A reference on the select itself means the whole dotted name was resolved, so the
        // operand is not planned as a value.
        if (const Reference* ref = Ref(e)) return FromReference(*ref);
        auto operand = PlanExpr(*e.target);
        if (!operand) return nullptr;
        const google::protobuf::Descriptor* desc = nullptr;
        if (auto it = info_.types.find(e.target->id); it != info_.types.end() && it->second.kind() == TypeKind::kMessage)
          desc = it->second.descriptor();
        // Taken before the operand is moved into the node, which keeps it alive at the same
        // address.
        const Node* in = operand.get();
        return Fold(std::make_unique<SelectNode>(std::move(operand), e.name, e.test_only, desc), {in});
      }
      case ExprKind::kCall: return PlanCall(e);
      case ExprKind::kList: {
        std::vector<NodePtr> elems;
        std::vector<const Node*> in;
        for (const auto& a : e.args) {
          if (!PlanOperand(*a, elems, in)) return nullptr;
        }
        return Fold(std::make_unique<ListNode>(std::move(elems)), in);
      }
      case ExprKind::kMap: {
        std::vector<NodePtr> kv;
        std::vector<const Node*> in;
        for (const auto& a : e.args) {
          if (!PlanOperand(*a, kv, in)) return nullptr;
        }
        return Fold(std::make_unique<MapNode>(std::move(kv)), in);
      }
      case ExprKind::kStruct: return Fail(fmt::format("message construction is not supported: '{}'", e.name));
      case ExprKind::kComprehension: {
        auto range = PlanExpr(*e.target);
        if (!range) return nullptr;
        // The scope opens after the range is planned, so in `x.all(x, x > 0)` the range is the
        // outer x.
        size_t slot = next_slot_++;
        scopes_.emplace_back(e.iter_var, slot);
        auto a = PlanExpr(*e.args[0]);
        NodePtr b;
        if (a && e.args.size() > 1) b = PlanExpr(*e.args[1]);
        // Popped before the failure check, so the scopes stay balanced on every path.
        scopes_.pop_back();
        if (!a || (e.args.size() > 1 && !b)) return nullptr;
        // Not folded even when the range is constant: Eval writes the loop variable to the slots,
        // and Fold supplies none.
        return std::make_unique<ComprehensionNode>(e.macro, slot, std::move(range), std::move(a), std::move(b));
      }
    }
    return Fail("unknown expression kind");
  }

  // Plans `e` into `nodes`, and notes its plan in `in`, the inputs that constant folding
  // looks at. False when planning failed.
  bool PlanOperand(const Expr& e, std::vector<NodePtr>& nodes, std::vector<const Node*>& in) {
    auto n = PlanExpr(e);
    if (!n) return false;
    in.push_back(n.get());
    nodes.push_back(std::move(n));
    return true;
  }

  NodePtr PlanCall(const Expr& e) {
    std::vector<NodePtr> args;
    std::vector<const Node*> in;
    // The receiver goes first, the order FunctionImpl expects.
    if (e.target && !PlanOperand(*e.target, args, in)) return nullptr;
    for (const auto& a : e.args) {
      if (!PlanOperand(*a, args, in)) return nullptr;
    }
    NodePtr node;
    // These operators and the conditional need their own nodes because a plain call evaluates its
    // arguments up front and stops at the first error, which would lose short-circuiting and
    // absorption.
    if ((e.name == "_&&_" || e.name == "_||_") && args.size() == 2) {
      if (e.name == "_&&_") node = std::make_unique<LogicNode<true>>(std::move(args[0]), std::move(args[1]));
      else node = std::make_unique<LogicNode<false>>(std::move(args[0]), std::move(args[1]));
    } else if (e.name == "_?_:_" && args.size() == 3) {
      node = std::make_unique<ConditionalNode>(std::move(args[0]), std::move(args[1]), std::move(args[2]));
    } else if (e.name == "matches" && args.size() == 2 && args[1]->ConstantValue() &&
               args[1]->ConstantValue()->kind() == ValueKind::kString) {
      std::string pattern(args[1]->ConstantValue()->string_value());
      // The pattern's node stays behind in args, which keeps the pointer to it in `in` valid until
      // Fold has run.
      node = std::make_unique<MatchesNode>(std::move(args[0]), pattern);
    } else {
      FunctionImpl fn = FindStandardFunction(e.name);
      if (!fn) return Fail(fmt::format("no implementation of function '{}'", e.name));
      switch (args.size()) {
        case 1: node = std::make_unique<FixedCallNode<1>>(fn, std::move(args)); break;
        case 2: node = std::make_unique<FixedCallNode<2>>(fn, std::move(args)); break;
        case 3: node = std::make_unique<FixedCallNode<3>>(fn, std::move(args)); break;
        default: node = std::make_unique<CallNode>(fn, std::move(args)); break;
      }
    }
    return Fold(std::move(node), in);
  }

  static Value ConstValue(const Constant& c) {
    switch (c.kind) {
      case Constant::Kind::kNull: return Value::Null();
      case Constant::Kind::kBool: return Value::Bool(c.bool_value);
      case Constant::Kind::kInt: return Value::Int(c.int_value);
      case Constant::Kind::kUint: return Value::Uint(c.uint_value);
      case Constant::Kind::kDouble: return Value::Double(c.double_value);
      case Constant::Kind::kString: return Value::String(c.string_value);
      case Constant::Kind::kBytes: return Value::Bytes(c.string_value);
    }
    return Value::Null();
  }

  const CheckedInfo& info_;
  std::vector<std::pair<std::string, size_t>> variables_;
  size_t next_slot_ = 0;
  // Loop variables in scope with their slots, innermost last.
  std::vector<std::pair<std::string, size_t>> scopes_;
  std::string error_;
};

}  // namespace

Result<std::shared_ptr<const Plan>> BuildPlan(const Expr& root, const CheckedInfo& info) {
  return Planner(info).Run(root);
}

// Slots belong to one run and the plan is not modified, so a plan can be run repeatedly with
// different activations.
Value RunPlan(const Plan& plan, const Activation& activation) {
  constexpr size_t kInline = 8;
  std::array<Value, kInline> inline_slots;
  std::vector<Value> heap_slots;
  Value* slots = inline_slots.data();
  // Up to 8 slots use the stack array; a ninth moves all of them to the heap.
  if (plan.slot_count > kInline) {
    heap_slots.resize(plan.slot_count);
    slots = heap_slots.data();
  }
  for (const auto& [name, slot] : plan.variables) {
    const Value* v = activation.Find(name);
    // An unbound variable puts an error in its slot instead of failing the run, so it matters only
    // if it is read and not absorbed: `true || x` is true without x.
    slots[slot] = v ? *v : Value::Error(fmt::format("no such attribute: '{}' is not bound", name));
  }
  return plan.root->Eval(slots);
}

}  // namespace kelvane::cel
