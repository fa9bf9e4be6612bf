// The CEL type checker: resolves names against the environment's
// declarations, deduces a type for every sub-expression and selects the
// function overloads that may apply.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cel/ast.h"
#include "cel/type.h"
#include "core/error.h"

namespace google::protobuf {
class Descriptor;
}  // namespace google::protobuf

namespace kelvane::cel {

struct OverloadDecl {
  std::string id;
  bool member = false;  // receiver style: target.f(args)
  std::vector<Type> params;  // the receiver first when member
  Type result;
  std::vector<std::string> type_params;
};

struct FunctionDecl {
  std::string name;
  std::vector<OverloadDecl> overloads;
};

// Everything the checker and the planner need to know about an environment.
struct EnvData {
  std::map<std::string, Type, std::less<>> variables;
  std::map<std::string, const google::protobuf::Descriptor*, std::less<>> messages;
  std::map<std::string, int64_t, std::less<>> enum_values;  // "pkg.Enum.VALUE" -> number
  // The standard library, built once and shared by every environment.
  const std::map<std::string, FunctionDecl, std::less<>>* functions = nullptr;
};

// The standard library's function declarations.
const std::map<std::string, FunctionDecl, std::less<>>& StandardFunctions();

// What a name or a call resolved to.
struct Reference {
  enum class Kind : uint8_t { kVariable, kEnumConstant, kType, kFunction };
  Kind kind = Kind::kVariable;
  std::string name;       // variable name, or the type's name for kType
  int64_t enum_value = 0;
  Type type;              // the denoted type for kType
  std::vector<std::string> overload_ids;
};

struct CheckedInfo {
  std::unordered_map<int64_t, Type> types;
  std::unordered_map<int64_t, Reference> references;
  Type result_type;
};

// Fails with the issues' text, one "ERROR: <input>:L:C: ..." block per issue.
Result<CheckedInfo> Check(const EnvData& env, const Expr& root, const Source& source);

// Parses a type written as in declarations: "int", "list(A)", "map(K, V)",
// "type(A)", "google.protobuf.Timestamp"; single capital letters are type
// parameters (collected into `params` when given).
Type ParseTypeText(std::string_view text, std::vector<std::string>* params = nullptr);

}  // namespace kelvane::cel
