// The project's CEL (Common Expression Language) engine.
//
//   cel::Env env;
//   env.AddMessageType(MessageInfo::descriptor());           // + its file's types
//   env.AddVariable("info", cel::Type::Message(MessageInfo::descriptor()));
//   auto ast = env.Compile("info.severity >= 4");             // parse + type-check
//   auto program = env.Program(*ast);                        // plan once
//   cel::Activation act;
//   act.BindMessage("info", &message);                       // no copy
//   auto value = program->Eval(act);                         // Result<Value>
//   bool keep = value && value->IsTrue();
//
// Env, Ast and Program are immutable once built (Env while it is not being
// changed) and may be shared between threads; Program::Eval is thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cel/type.h"
#include "cel/value.h"
#include "core/error.h"

namespace google::protobuf {
class Descriptor;
class Message;
}  // namespace google::protobuf

namespace kelvane::cel {

struct EnvData;
struct AstData;
struct Plan;

// Names bound to values for one evaluation.
class Activation {
 public:
  // Binds (or rebinds) `name`.
  void Bind(std::string_view name, Value value);
  // Binds a message without copying it: it must outlive the evaluation and
  // every value taken from the result.
  void BindMessage(std::string_view name, const google::protobuf::Message* message);
  const Value* Find(std::string_view name) const;
  void Clear() { bindings_.clear(); }

 private:
  std::vector<std::pair<std::string, Value>> bindings_;
};

// A parsed and type-checked expression.
class Ast {
 public:
  // The deduced type of the whole expression (dyn when not known).
  const Type& result_type() const;
  const std::string& expression() const;

 private:
  friend class Env;
  std::shared_ptr<const AstData> data_;
};

// An evaluable program, planned once from an Ast.
class Program {
 public:
  // Evaluates; an evaluation error (an error value) becomes the Error.
  Result<Value> Eval(const Activation& activation) const;
  // Evaluates; errors are returned as error values (kind kError).
  Value Evaluate(const Activation& activation) const;

 private:
  friend class Env;
  std::shared_ptr<const Plan> plan_;
};

// Declarations an expression is compiled against: the standard library, the
// declared variables and the registered protobuf message and enum types.
class Env {
 public:
  Env();
  ~Env();
  Env(const Env&);
  Env& operator=(const Env&);

  // Declares a variable. A message type given by name must be registered;
  // one given by descriptor is registered along with its file.
  Result<void> AddVariable(std::string name, Type type);
  // Registers `descriptor` together with every message and enum declared in
  // its file and in every file that file imports (transitively). Enum values
  // become int constants named "<enum full name>.<VALUE>".
  Result<void> AddMessageType(const google::protobuf::Descriptor* descriptor);

  // Parses and type-checks. Errors: the issues' text, each
  // "ERROR: <input>:LINE:COLUMN: ..." with the source line and a caret.
  Result<Ast> Compile(std::string_view expression) const;
  // Plans an evaluable program from a compiled Ast.
  Result<cel::Program> Program(const Ast& ast) const;

 private:
  std::unique_ptr<EnvData> data_;
};

}  // namespace kelvane::cel
