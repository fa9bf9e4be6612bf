/*
 * Turns a parsed expression tree into a map from node id to type and a map from node id to what a
 * name or call refers to, or into one error text. Function declarations are written as short type
 * texts, parsed once into a shared table and matched against argument types by unification. The
 * walk goes bottom-up: a node's children get their types first, and names, selections, calls and
 * comprehensions then derive their own. Type parameters bound along the way live in one mapping
 * shared by the whole walk, so a later node can settle the type of an earlier one. The recorded
 * types are therefore final only after the closing substitution in Run.
 */
#include "cel/checker.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace kelvane::cel {

// ---------------------------------------------------------------------------
// Type texts and the standard declarations

namespace {

// The built-in type denotations usable as identifiers. dyn is not one: it exists only for the
// checker, and as an identifier it is undeclared.
std::optional<Type> BuiltinTypeName(std::string_view name) {
  if (name == "int") return Type::Int();
  if (name == "uint") return Type::Uint();
  if (name == "double") return Type::Double();
  if (name == "bool") return Type::Bool();
  if (name == "string") return Type::String();
  if (name == "bytes") return Type::Bytes();
  // As identifiers, list and map carry no element types, so they denote list(dyn) and map(dyn,
  // dyn).
  if (name == "list") return Type::List(Type::Dyn());
  if (name == "map") return Type::Map(Type::Dyn(), Type::Dyn());
  if (name == "null_type") return Type::Null();
  if (name == "type") return Type::TypeOf(Type::Dyn());
  if (name == "google.protobuf.Timestamp") return Type::Timestamp();
  if (name == "google.protobuf.Duration") return Type::Duration();
  return std::nullopt;
}

// Type texts of declarations: "int", "list(A)", "map(string, dyn)", "type(A)"; a single capital
// letter is a type parameter.
class TypeTextParser {
 public:
  TypeTextParser(std::string_view s, std::vector<std::string>* params) : s_(s), params_(params) {}

  // Recursive descent: a name, then optional arguments in parentheses, each parsed by the same
  // method. "map(string, dyn)" reads the name map, parses string and dyn into args, and builds the
  // map type from those two. A list, map or type followed by too few arguments makes args.at
  // throw.
  Type Parse() {
    std::string name = Name();
    if (Eat('(')) {
      std::vector<Type> args;
      if (!Eat(')')) {
        do {
          args.push_back(Parse());
        } while (Eat(','));
        Eat(')');
      }
      if (name == "list") return Type::List(args.at(0));
      if (name == "map") return Type::Map(args.at(0), args.at(1));
      if (name == "type") return Type::TypeOf(args.at(0));
    }
    // A parameter goes into params_ once, at its first appearance, so "map(A, B)" after "A" adds
    // just B. With a null params_ the letter still becomes a parameter but is not collected.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
      if (params_ && std::find(params_->begin(), params_->end(), name) == params_->end()) params_->push_back(name);
      return Type::Param(name);
    }
    // Beside the built-in names, declarations use dyn and the short names of the time types.
    if (name == "dyn") return Type::Dyn();
    if (name == "timestamp") return Type::Timestamp();
    if (name == "duration") return Type::Duration();
    if (auto builtin = BuiltinTypeName(name)) return *builtin;
    // Whatever is left is taken as a message name; no lookup happens here, so a misspelled
    // built-in name in a declaration becomes a message type instead of an error.
    return Type::MessageNamed(name);
  }

 private:
  void Space() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Dots do not end a name, so a qualified name such as google.protobuf.Duration is read as one
  // piece.
  std::string Name() {
    Space();
    size_t start = i_;
    while (i_ < s_.size() && s_[i_] != '(' && s_[i_] != ')' && s_[i_] != ',' && s_[i_] != ' ') ++i_;
    return std::string(s_.substr(start, i_ - start));
  }

  std::string_view s_;
  std::vector<std::string>* params_;
  size_t i_ = 0;
};

// For a member function the first type in args is the receiver: contains with "string;string" is
// string.contains(string).
struct StdDecl {
  const char* fn;
  bool member;
  const char* args;  // ';'-separated type texts
  const char* result;
};

// clang-format off
const StdDecl kStdDecls[] = {
  {"!_", false, "bool", "bool"},
  {"-_", false, "int", "int"},
  {"-_", false, "double", "double"},
  {"_&&_", false, "bool;bool", "bool"},
  {"_||_", false, "bool;bool", "bool"},
  {"_?_:_", false, "bool;A;A", "A"},
  {"_==_", false, "A;A", "bool"},
  {"_!=_", false, "A;A", "bool"},
  {"_+_", false, "int;int", "int"},
  {"_+_", false, "uint;uint", "uint"},
  {"_+_", false, "double;double", "double"},
  {"_+_", false, "string;string", "string"},
  {"_+_", false, "bytes;bytes", "bytes"},
  {"_+_", false, "list(A);list(A)", "list(A)"},
  {"_+_", false, "timestamp;duration", "timestamp"},
  {"_+_", false, "duration;timestamp", "timestamp"},
  {"_+_", false, "duration;duration", "duration"},
  {"_-_", false, "int;int", "int"},
  {"_-_", false, "uint;uint", "uint"},
  {"_-_", false, "double;double", "double"},
  {"_-_", false, "timestamp;timestamp", "duration"},
  {"_-_", false, "timestamp;duration", "timestamp"},
  {"_-_", false, "duration;duration", "duration"},
  {"_*_", false, "int;int", "int"},
  {"_*_", false, "uint;uint", "uint"},
  {"_*_", false, "double;double", "double"},
  {"_/_", false, "int;int", "int"},
  {"_/_", false, "uint;uint", "uint"},
  {"_/_", false, "double;double", "double"},
  {"_%_", false, "int;int", "int"},
  {"_%_", false, "uint;uint", "uint"},
  {"_[_]", false, "list(A);int", "A"},
  {"_[_]", false, "map(K, V);K", "V"},
  {"@in", false, "A;list(A)", "bool"},
  {"@in", false, "A;map(A, B)", "bool"},
  {"size", false, "string", "int"},
  {"size", false, "bytes", "int"},
  {"size", false, "list(A)", "int"},
  {"size", false, "map(A, B)", "int"},
  {"size", true, "string", "int"},
  {"size", true, "bytes", "int"},
  {"size", true, "list(A)", "int"},
  {"size", true, "map(A, B)", "int"},
  {"contains", true, "string;string", "bool"},
  {"startsWith", true, "string;string", "bool"},
  {"endsWith", true, "string;string", "bool"},
  {"matches", false, "string;string", "bool"},
  {"matches", true, "string;string", "bool"},
  {"int", false, "int", "int"},
  {"int", false, "uint", "int"},
  {"int", false, "double", "int"},
  {"int", false, "string", "int"},
  {"int", false, "timestamp", "int"},
  {"uint", false, "uint", "uint"},
  {"uint", false, "int", "uint"},
  {"uint", false, "double", "uint"},
  {"uint", false, "string", "uint"},
  {"double", false, "double", "double"},
  {"double", false, "int", "double"},
  {"double", false, "uint", "double"},
  {"double", false, "string", "double"},
  {"string", false, "string", "string"},
  {"string", false, "int", "string"},
  {"string", false, "uint", "string"},
  {"string", false, "double", "string"},
  {"string", false, "bool", "string"},
  {"string", false, "bytes", "string"},
  {"string", false, "timestamp", "string"},
  {"string", false, "duration", "string"},
  {"bytes", false, "bytes", "bytes"},
  {"bytes", false, "string", "bytes"},
  {"bool", false, "bool", "bool"},
  {"bool", false, "string", "bool"},
  {"dyn", false, "A", "dyn"},
  {"type", false, "A", "type(A)"},
  {"timestamp", false, "timestamp", "timestamp"},
  {"timestamp", false, "string", "timestamp"},
  {"timestamp", false, "int", "timestamp"},
  {"duration", false, "duration", "duration"},
  {"duration", false, "string", "duration"},
};
// clang-format on

const char* const kOrderingOps[] = {"_<_", "_<=_", "_>_", "_>=_"};
// Ordering accepts mixed numeric operands, so 1 < 1.5 checks through the int, double pair.
// Equality is declared as A;A and has no such pairs, so 1 == 1.5 finds no overload. The 14 pairs
// give each of the four operators 14 overloads.
const char* const kOrderingTypes[][2] = {
    {"bool", "bool"},     {"int", "int"},         {"uint", "uint"},      {"double", "double"},
    {"string", "string"}, {"bytes", "bytes"},     {"timestamp", "timestamp"}, {"duration", "duration"},
    {"int", "uint"},      {"int", "double"},      {"uint", "int"},       {"uint", "double"},
    {"double", "int"},    {"double", "uint"}};
const char* const kTimestampAccessors[] = {"getFullYear", "getMonth",   "getDayOfYear", "getDayOfMonth",
                                           "getDate",     "getDayOfWeek", "getHours",   "getMinutes",
                                           "getSeconds",  "getMilliseconds"};

// The id is built from the name, the member mark and the parameter types. The result type is not
// part of it, so two overloads that differ in nothing but their result would share an id.
std::string OverloadId(std::string_view fn, bool member, const std::vector<Type>& params) {
  std::string id = member ? "member:" : "";
  id += fn;
  for (const auto& p : params) id += "/" + p.ToString();
  return id;
}

// Adds one overload, creating the function's entry on the first one. Overloads keep the order in
// which they are added, which is also the order CheckCall tries them in.
void AddDecl(std::map<std::string, FunctionDecl, std::less<>>* out, std::string_view fn, bool member,
             std::string_view args, std::string_view result) {
  OverloadDecl ov;
  ov.member = member;
  size_t start = 0;
  // For "int;uint" (8 characters) the first pass ends at 3 and moves start to 4; the second ends
  // at 8 and moves start to 9, which stops the loop. An empty args text still makes one pass, so
  // this notation cannot declare a function without parameters.
  while (start <= args.size()) {
    size_t end = args.find(';', start);
    if (end == std::string_view::npos) end = args.size();
    ov.params.push_back(ParseTypeText(args.substr(start, end - start), &ov.type_params));
    start = end + 1;
  }
  // The result shares type_params with the parameters, so the A in "list(A)" and in the result "A"
  // are the same parameter, and CheckCall renames them together.
  ov.result = ParseTypeText(result, &ov.type_params);
  ov.id = OverloadId(fn, member, ov.params);
  auto& decl = (*out)[std::string(fn)];
  decl.name = std::string(fn);
  decl.overloads.push_back(std::move(ov));
}

}  // namespace

Type ParseTypeText(std::string_view text, std::vector<std::string>* params) {
  return TypeTextParser(text, params).Parse();
}

// The table is built on the first call, under the thread-safe initialization of function statics,
// and is deliberately not freed: references to it stay valid even while other statics are being
// destroyed.
const std::map<std::string, FunctionDecl, std::less<>>& StandardFunctions() {
  static const auto* fns = [] {
    auto* m = new std::map<std::string, FunctionDecl, std::less<>>();
    for (const auto& d : kStdDecls) AddDecl(m, d.fn, d.member, d.args, d.result);
    for (const char* op : kOrderingOps)
      for (const auto& t : kOrderingTypes) AddDecl(m, op, false, fmt::format("{};{}", t[0], t[1]), "bool");
    for (const char* acc : kTimestampAccessors) {
      AddDecl(m, acc, true, "timestamp", "int");
      AddDecl(m, acc, true, "timestamp;string", "int");
    }
    // These four accessors also apply to a duration, but without the extra string argument that
    // the timestamp form accepts.
    for (const char* acc : {"getHours", "getMinutes", "getSeconds", "getMilliseconds"})
      AddDecl(m, acc, true, "duration", "int");
    return m;
  }();
  return *fns;
}

// ---------------------------------------------------------------------------
// The checker

namespace {

using Mapping = std::unordered_map<std::string, Type>;

// Holds the state of one walk over one expression. Run moves the result out of info_, so an
// instance serves for a single Run.
class Checker {
 public:
  Checker(const EnvData& env, const Source& source) : env_(env), source_(source) {}

  Result<CheckedInfo> Run(const Expr& root) {
    Type t = Check(root);
    // Checking carries on after an error, so the text can hold several messages, in the order the
    // walk met them, joined by line breaks.
    if (!errors_.empty()) {
      std::string text;
      for (const auto& e : errors_) {
        if (!text.empty()) text += "\n";
        text += e;
      }
      return Fail(std::move(text));
    }
    // Types were stored when their node was visited, possibly before their parameters were bound.
    // In [] + [1] the empty list is stored as list(_var0); the call then binds _var0 to _var1 and
    // _var1 to int, and this pass turns the entry into list(int). Parameters still unbound become
    // dyn.
    for (auto& [id, ty] : info_.types) ty = Substitute(ty, true);
    info_.result_type = Substitute(t, true);
    return std::move(info_);
  }

 private:
  void Error(const Expr& e, std::string msg) { errors_.push_back(source_.FormatError(e.offset, msg)); }

  Type Set(const Expr& e, Type t) {
    info_.types[e.id] = t;
    return t;
  }

  // --- type algebra (after the reference checker's rules) ---

  Type Substitute(const Type& t, bool final) const {
    // Follows chains of bindings until it meets a concrete type or an unbound parameter. It ends
    // because ValidSubstitution refuses bindings that would form a cycle. With final false an
    // unbound parameter is kept, so that a later node can still bind it.
    switch (t.kind()) {
      case TypeKind::kParam: {
        auto it = mapping_.find(t.name());
        if (it != mapping_.end()) return Substitute(it->second, final);
        return final ? Type::Dyn() : t;
      }
      case TypeKind::kList: return Type::List(Substitute(t.params()[0], final));
      case TypeKind::kMap: return Type::Map(Substitute(t.params()[0], final), Substitute(t.params()[1], final));
      case TypeKind::kType:
        if (t.params().empty()) return t;
        return Type::TypeOf(Substitute(t.params()[0], final));
      default: return t;
    }
  }

  // Replaces parameters by a single lookup, without following chains. CheckCall uses it to rename
  // declared parameters: with A mapped to _var1, list(A) becomes list(_var1).
  static Type SubstituteWith(const Mapping& m, const Type& t) {
    switch (t.kind()) {
      case TypeKind::kParam: {
        auto it = m.find(t.name());
        return it != m.end() ? it->second : t;
      }
      case TypeKind::kList: return Type::List(SubstituteWith(m, t.params()[0]));
      case TypeKind::kMap: return Type::Map(SubstituteWith(m, t.params()[0]), SubstituteWith(m, t.params()[1]));
      case TypeKind::kType:
        if (t.params().empty()) return t;
        return Type::TypeOf(SubstituteWith(m, t.params()[0]));
      default: return t;
    }
  }

  // Scalars, lists and maps do not take null, so 1 == null has no matching overload: A is bound to
  // int, and null does not fit int.
  static bool NullAssignable(const Type& t) {
    switch (t.kind()) {
      case TypeKind::kNull:
      case TypeKind::kMessage:
      case TypeKind::kTimestamp:
      case TypeKind::kDuration:
      case TypeKind::kDyn:
      case TypeKind::kError: return true;
      default: return false;
    }
  }

  // True when a is at least as general as b, with dyn and parameters as the most general.
  // list(dyn) against list(int) is true, the reverse is false, and MostGeneral picks list(dyn)
  // either way round.
  static bool EqualOrLessSpecific(const Type& a, const Type& b) {
    if (a.kind() == TypeKind::kDyn || a.kind() == TypeKind::kParam) return true;
    if (b.kind() == TypeKind::kDyn || b.kind() == TypeKind::kParam) return false;
    if (a.kind() != b.kind()) return false;
    if (a.kind() == TypeKind::kList) return EqualOrLessSpecific(a.params()[0], b.params()[0]);
    if (a.kind() == TypeKind::kMap)
      return EqualOrLessSpecific(a.params()[0], b.params()[0]) && EqualOrLessSpecific(a.params()[1], b.params()[1]);
    if (a.kind() == TypeKind::kType) return true;
    return a == b;
  }
  static Type MostGeneral(const Type& a, const Type& b) { return EqualOrLessSpecific(a, b) ? a : b; }

  // Occurs check that also looks through existing bindings. Without it, _var0 could be bound to
  // list(_var0), and Substitute would recurse without end.
  static bool NotReferencedIn(const Mapping& m, const Type& param, const Type& within) {
    if (within.kind() == TypeKind::kParam) {
      if (within.name() == param.name()) return false;
      auto it = m.find(within.name());
      return it == m.end() || NotReferencedIn(m, param, it->second);
    }
    for (const auto& p : within.params())
      if (!NotReferencedIn(m, param, p)) return false;
    return true;
  }

  // t2 is a type parameter: is t1 a valid substitution for it?
  static std::pair<bool, bool> ValidSubstitution(Mapping& m, const Type& t1, const Type& t2) {
    // The first flag says whether the substitution holds, the second whether t2 was already
    // settled, by a binding or by being equal to t1. Assignable needs the second to tell a real
    // conflict from a binding it may still try the other way round.
    if (t1.kind() == t2.kind() && t1 == t2) return {true, true};
    auto it = m.find(t2.name());
    if (it != m.end()) {
      Type sub = it->second;
      if (t1 == sub) return {true, true};
      if (Assignable(m, t1, sub)) {
        // An existing binding may widen: if A is bound to int and a dyn value follows, A becomes
        // dyn. The binding stays as it was when the wider type refers back to the parameter
        // itself.
        Type general = MostGeneral(t1, sub);
        if (NotReferencedIn(m, t2, general)) m[t2.name()] = general;
        return {true, true};
      }
      return {false, true};
    }
    if (NotReferencedIn(m, t2, t1)) {
      m[t2.name()] = t1;
      return {true, false};
    }
    return {false, false};
  }

  // Whether a value of type t2 may be used where t1 is expected.
  static bool Assignable(Mapping& m, const Type& t1, const Type& t2) {
    // A parameter on the t2 side is tried first. A conflict with its existing binding is final; if
    // it was unbound and the binding was refused as circular, the checks below still get their
    // turn.
    if (t2.kind() == TypeKind::kParam) {
      auto [valid, has_sub] = ValidSubstitution(m, t1, t2);
      if (valid) return true;
      if (has_sub) return false;
    }
    // The arguments are swapped because ValidSubstitution expects the parameter to be bound in
    // second place.
    if (t1.kind() == TypeKind::kParam) return ValidSubstitution(m, t2, t1).first;
    if (t1.IsDynOrError() || t2.IsDynOrError()) return true;
    // Null must be handled before the kinds are compared, since it matches types of a different
    // kind.
    if (t1.kind() == TypeKind::kNull) return NullAssignable(t2);
    if (t2.kind() == TypeKind::kNull) return NullAssignable(t1);
    // There is no numeric promotion, so 1 + 1.0 finds no overload.
    if (t1.kind() != t2.kind()) return false;
    switch (t1.kind()) {
      case TypeKind::kList: return Assignable(m, t1.params()[0], t2.params()[0]);
      case TypeKind::kMap:
        return Assignable(m, t1.params()[0], t2.params()[0]) && Assignable(m, t1.params()[1], t2.params()[1]);
      // Messages match by name, so a type declared by name fits one that came with a descriptor.
      case TypeKind::kMessage: return t1.name() == t2.name();
      case TypeKind::kType: return true;  // type values compare loosely
      default: return true;
    }
  }

  // Works on a copy because a failed attempt can leave bindings behind, for example when a map's
  // key types match and its value types do not. The copy replaces mapping_ only on success.
  bool IsAssignable(const Type& t1, const Type& t2) {
    Mapping copy = mapping_;
    if (!Assignable(copy, t1, t2)) return false;
    mapping_ = std::move(copy);
    return true;
  }

  // Names such as _var0 cannot clash with declared parameters, which are single capital letters,
  // and the counter keeps them distinct within one walk.
  Type FreshParam() { return Type::Param(fmt::format("_var{}", fresh_++)); }

  // Combines the types of list elements, map keys or map values. [1, 2] stays list(int), while [1,
  // 'a'] becomes list(dyn) rather than an error; once dyn, the joined type stays dyn.
  Type Join(const std::optional<Type>& prev, const Type& cur) {
    if (!prev) return cur;
    if (IsAssignable(*prev, cur)) return MostGeneral(*prev, cur);
    return Type::Dyn();
  }

  // --- name resolution ---

  const Type* LocalVar(std::string_view name) const {
    // Searches from the innermost scope outwards, so a nested comprehension variable hides an
    // outer one of the same name.
    for (size_t i = scopes_.size(); i-- > 0;)
      if (scopes_[i].first == name) return &scopes_[i].second;
    return nullptr;
  }

  // Resolves a (possibly qualified) global name: variables, enum constants, types.
  bool ResolveGlobal(std::string_view name, Reference* ref, Type* type) const {
    // The order decides conflicts: a declared variable hides an enum constant of the same name,
    // and both hide a type name.
    if (auto it = env_.variables.find(name); it != env_.variables.end()) {
      ref->kind = Reference::Kind::kVariable;
      ref->name = std::string(name);
      *type = it->second;
      return true;
    }
    if (auto it = env_.enum_values.find(name); it != env_.enum_values.end()) {
      ref->kind = Reference::Kind::kEnumConstant;
      ref->name = std::string(name);
      ref->enum_value = it->second;
      *type = Type::Int();
      return true;
    }
    std::optional<Type> denoted = BuiltinTypeName(name);
    if (!denoted) {
      if (auto it = env_.messages.find(name); it != env_.messages.end()) denoted = Type::Message(it->second);
    }
    if (denoted) {
      ref->kind = Reference::Kind::kType;
      ref->name = std::string(name);
      // The reference carries the type that is named, while the expression itself has the type
      // type(T): the identifier int is a value of type type(int).
      ref->type = *denoted;
      *type = Type::TypeOf(*denoted);
      return true;
    }
    return false;
  }

  // Rebuilds the dotted name of a chain of plain selections: a.b.c is a selection of c on a
  // selection of b on the identifier a. A chain that starts from anything else, such as a call,
  // returns false and leaves out untouched.
  static bool QualifiedName(const Expr& e, std::string* out) {
    if (e.kind == ExprKind::kIdent) {
      *out = e.name;
      return true;
    }
    if (e.kind == ExprKind::kSelect && !e.test_only && e.target && QualifiedName(*e.target, out)) {
      *out += "." + e.name;
      return true;
    }
    return false;
  }

  // --- expressions ---

  Type Check(const Expr& e) {
    switch (e.kind) {
      case ExprKind::kConst: return Set(e, ConstType(e.constant));
      case ExprKind::kIdent: return Set(e, CheckIdent(e));
      case ExprKind::kSelect: return Set(e, CheckSelect(e));
      case ExprKind::kCall: return Set(e, CheckCall(e));
      case ExprKind::kList: {
        std::optional<Type> elem;
        for (const auto& a : e.args) elem = Join(elem, Check(*a));
        // An empty list gets a fresh element parameter instead of dyn, so the surrounding
        // expression can still decide its element type.
        return Set(e, Type::List(elem ? *elem : FreshParam()));
      }
      case ExprKind::kMap: {
        std::optional<Type> key, val;
        // Args alternates keys and values. They are joined separately, so {1: 'a', 'b': 'c'} has
        // the type map(dyn, string).
        for (size_t i = 0; i + 1 < e.args.size(); i += 2) {
          key = Join(key, Check(*e.args[i]));
          val = Join(val, Check(*e.args[i + 1]));
        }
        return Set(e, Type::Map(key ? *key : FreshParam(), val ? *val : FreshParam()));
      }
      case ExprKind::kStruct:
        // The field values are still checked, so mistakes inside them are reported too.
        for (const auto& a : e.args) Check(*a);
        Error(e, fmt::format("message construction is not supported: '{}'", e.name));
        return Set(e, Type::Error());
      case ExprKind::kComprehension: return Set(e, CheckComprehension(e));
    }
    return Type::Error();
  }

  static Type ConstType(const Constant& c) {
    switch (c.kind) {
      case Constant::Kind::kNull: return Type::Null();
      case Constant::Kind::kBool: return Type::Bool();
      case Constant::Kind::kInt: return Type::Int();
      case Constant::Kind::kUint: return Type::Uint();
      case Constant::Kind::kDouble: return Type::Double();
      case Constant::Kind::kString: return Type::String();
      case Constant::Kind::kBytes: return Type::Bytes();
    }
    return Type::Dyn();
  }

  Type CheckIdent(const Expr& e) {
    bool root = e.name.starts_with(".");
    std::string_view name = root ? std::string_view(e.name).substr(1) : std::string_view(e.name);
    // A leading dot skips comprehension variables and goes straight to the global names. A local
    // variable leaves no entry in references, unlike a resolved global.
    if (!root) {
      if (const Type* t = LocalVar(name)) return *t;
    }
    Reference ref;
    Type t;
    if (ResolveGlobal(name, &ref, &t)) {
      info_.references[e.id] = std::move(ref);
      return t;
    }
    Error(e, fmt::format("undeclared reference to '{}' (in container '')", name));
    // The error type is assignable to and from other types, so one unknown name does not set off
    // further errors in the expressions around it.
    return Type::Error();
  }

  Type CheckSelect(const Expr& e) {
    std::string qname;
    // The longest dotted name is tried first, because variables and enum constants may have dots
    // in their names. If a.b.c is unknown, checking the target tries a.b and then a. On a match
    // the inner nodes are not visited and get no recorded type.
    if (!e.test_only && QualifiedName(e, &qname)) {
      bool root = qname.starts_with(".");
      std::string_view name = root ? std::string_view(qname).substr(1) : std::string_view(qname);
      std::string_view first = name.substr(0, name.find('.'));
      // A comprehension variable hides globals that start with its name: inside items.all(a, a.b >
      // 0), a.b is a field of the element even if a global a.b exists.
      if (root || !LocalVar(first)) {
        Reference ref;
        Type t;
        if (ResolveGlobal(name, &ref, &t)) {
          info_.references[e.id] = std::move(ref);
          return t;
        }
      }
    }
    Type operand = Substitute(Check(*e.target), false);
    Type result = Type::Error();
    switch (operand.kind()) {
      case TypeKind::kMessage: {
        const google::protobuf::Descriptor* d = operand.descriptor();
        // A message type given by name may lack a descriptor, so it is looked up among the
        // registered messages. If it is not there either, the field is reported as undefined.
        if (!d) {
          auto it = env_.messages.find(operand.name());
          if (it != env_.messages.end()) d = it->second;
        }
        const google::protobuf::FieldDescriptor* f = d ? d->FindFieldByName(e.name) : nullptr;
        if (!f) {
          Error(e, fmt::format("undefined field '{}'", e.name));
          return Type::Error();
        }
        result = Type::FromField(f);
        break;
      }
      case TypeKind::kMap: result = operand.params()[1]; break;
      case TypeKind::kDyn:
      case TypeKind::kError:
      // Nothing is known about the field when the operand is dynamic, so the selection is accepted
      // as dyn.
      case TypeKind::kParam: result = Type::Dyn(); break;
      default:
        Error(e, fmt::format("type '{}' does not support field selection", operand.ToString()));
        return Type::Error();
    }
    // The switch has already run for has() as well, so has(m.x) on a message without a field x is
    // an error and not a false result.
    return e.test_only ? Type::Bool() : result;
  }

  // The receiver becomes argument 0, matching the declarations. Arguments are checked before the
  // function is looked up, so errors inside them are reported even when the function is unknown.
  Type CheckCall(const Expr& e) {
    std::vector<Type> args;
    if (e.target) args.push_back(Check(*e.target));
    for (const auto& a : e.args) args.push_back(Check(*a));
    auto it = env_.functions->find(e.name);
    if (it == env_.functions->end()) {
      Error(e, fmt::format("undeclared reference to '{}' (in container '')", e.name));
      return Type::Error();
    }
    bool member = e.target != nullptr;
    std::optional<Type> result;
    Reference ref;
    ref.kind = Reference::Kind::kFunction;
    ref.name = e.name;
    // The loop does not stop at the first match, because a dyn argument can fit several overloads.
    // size(dyn(x)) matches all four one-argument forms and records four ids, which leaves the
    // choice to evaluation.
    for (const auto& ov : it->second.overloads) {
      if (ov.member != member || ov.params.size() != args.size()) continue;
      // Each candidate gets its own parameters. Reusing the declared A directly would tie together
      // the element types of unrelated calls in the same expression.
      Mapping fresh;
      for (const auto& p : ov.type_params) fresh[p] = FreshParam();
      // Bindings go to a trial copy, so a candidate that fails on its second argument leaves no
      // trace of its first. A match is committed, and later candidates start from its bindings.
      Mapping trial = mapping_;
      bool ok = true;
      for (size_t i = 0; i < args.size() && ok; ++i)
        ok = Assignable(trial, SubstituteWith(fresh, ov.params[i]), args[i]);
      if (!ok) continue;
      mapping_ = std::move(trial);
      ref.overload_ids.push_back(ov.id);
      Type rt = Substitute(SubstituteWith(fresh, ov.result), false);
      // Matches that agree keep their type, so the four size overloads give int. If they differ,
      // as for + on two dyn operands, the result is dyn.
      if (!result) result = rt;
      else if (!result->IsDyn() && *result != rt) result = Type::Dyn();
    }
    if (!result) {
      std::string list;
      for (const auto& a : args) {
        if (!list.empty()) list += ", ";
        list += Substitute(a, true).ToString();
      }
      Error(e, fmt::format("found no matching overload for '{}' applied to '{}({})'", e.name,
                           member ? Substitute(args[0], true).ToString() + "." : "", list));
      return Type::Error();
    }
    info_.references[e.id] = std::move(ref);
    return *result;
  }

  Type CheckComprehension(const Expr& e) {
    // The range is checked before the iteration variable enters scope, so in x.all(x, x > 0) the
    // first x is the outer one.
    Type range = Substitute(Check(*e.target), false);
    Type iter;
    switch (range.kind()) {
      case TypeKind::kList: iter = range.params()[0]; break;
      // Iterating a map visits its keys, so the variable has the key type.
      case TypeKind::kMap: iter = range.params()[0]; break;
      case TypeKind::kDyn:
      case TypeKind::kError:
      case TypeKind::kParam: iter = Type::Dyn(); break;
      default:
        Error(*e.target, fmt::format("expression of type '{}' cannot be the range of a comprehension (must be "
                                     "list, map, or dynamic)",
                                     range.ToString()));
        // After the error the variable becomes dyn, so the body can still be checked and report
        // its own mistakes.
        iter = Type::Dyn();
    }
    scopes_.emplace_back(e.iter_var, iter);
    // Dyn predicates pass, and an open parameter gets bound to bool: in [].all(x, x) this settles
    // the empty list as list(bool).
    auto expect_bool = [&](const Expr& p) {
      Type t = Check(p);
      if (!IsAssignable(Type::Bool(), t))
        Error(p, fmt::format("expected type 'bool' but found '{}'", Substitute(t, true).ToString()));
    };
    Type result = Type::Bool();
    switch (e.macro) {
      case MacroKind::kAll:
      case MacroKind::kExists:
      case MacroKind::kExistsOne: expect_bool(*e.args[0]); break;
      case MacroKind::kFilter:
        expect_bool(*e.args[0]);
        // The result is a list even when the range is a map: {'a': 1}.filter(k, true) has the type
        // list(string).
        result = Type::List(iter);
        break;
      case MacroKind::kMap: result = Type::List(Check(*e.args[0])); break;
      case MacroKind::kMapFilter:
        expect_bool(*e.args[0]);
        result = Type::List(Check(*e.args[1]));
        break;
    }
    // The variable must stay in scope until both predicate and transform are checked. Leaving
    // earlier without this pop would let it capture names outside the comprehension.
    scopes_.pop_back();
    return result;
  }

  // Environment and source are held by reference and must outlive the checker.
  const EnvData& env_;
  const Source& source_;
  std::vector<std::string> errors_;
  // Bindings of type parameters for the whole expression. Trial matches use copies, so a failed
  // match does not alter it.
  Mapping mapping_;
  int fresh_ = 0;
  std::vector<std::pair<std::string, Type>> scopes_;
  CheckedInfo info_;
};

}  // namespace

// A new checker per call keeps bindings, scopes and errors from carrying over. The source must be
// the text root was parsed from, since error positions come from the node offsets.
Result<CheckedInfo> Check(const EnvData& env, const Expr& root, const Source& source) {
  return Checker(env, source).Run(root);
}

}  // namespace kelvane::cel
