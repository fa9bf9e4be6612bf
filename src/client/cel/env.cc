/*
 * Takes an expression from its declarations to a result. Variables, message types and enum values
 * collect in EnvData; Compile parses the text and checks it against them, Program builds a plan
 * from the checked tree, and Evaluate runs that plan on the values bound in an Activation.
 * Declarations have to be in place before Compile, because neither planning nor evaluation looks
 * at the environment again. Compile and Program report failure in a Result, while Evaluate yields
 * errors as values, which Eval turns into a failed Result.
 */
#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <set>

#include "cel/cel.h"
#include "cel/checker.h"
#include "cel/interpreter.h"
#include "cel/parser.h"

namespace kelvane::cel {

struct AstData {
  ParsedExpr parsed;
  CheckedInfo info;
};

// --- Activation ---

void Activation::Bind(std::string_view name, Value value) {
  // A name bound twice keeps one entry, the later value replacing the earlier one in place, so
  // Find has no duplicates to choose between.
  for (auto& [n, v] : bindings_) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  bindings_.emplace_back(std::string(name), std::move(value));
}

void Activation::BindMessage(std::string_view name, const google::protobuf::Message* message) {
  Bind(name, Value::Message(message));
}

// Null means the name is not bound. The pointer leads into the activation's own bindings, so
// binding the same name again changes the value behind it.
const Value* Activation::Find(std::string_view name) const {
  for (const auto& [n, v] : bindings_)
    if (n == name) return &v;
  return nullptr;
}

// --- Ast and Program ---

const Type& Ast::result_type() const { return data_->info.result_type; }
const std::string& Ast::expression() const { return data_->parsed.source->text(); }

Value Program::Evaluate(const Activation& activation) const { return RunPlan(*plan_, activation); }

Result<Value> Program::Eval(const Activation& activation) const {
  Value v = Evaluate(activation);
  if (v.IsError()) return Fail(std::string(v.error_message()));
  return v;
}

// --- Env ---

Env::Env() : data_(std::make_unique<EnvData>()) { data_->functions = &StandardFunctions(); }
Env::~Env() = default;
// The declarations are copied, so adding to one environment does not show in the other. The
// function table and the descriptors are held by pointer and stay shared.
Env::Env(const Env& other) : data_(std::make_unique<EnvData>(*other.data_)) {}
Env& Env::operator=(const Env& other) {
  if (this != &other) data_ = std::make_unique<EnvData>(*other.data_);
  return *this;
}

namespace {

void RegisterEnum(const google::protobuf::EnumDescriptor* e, EnvData* env) {
  // Protobuf scopes a value's full name beside its enum, as in "pkg.VALUE", so the key with the
  // enum's name in it is put together by hand.
  for (int i = 0; i < e->value_count(); ++i)
    env->enum_values[e->full_name() + "." + e->value(i)->name()] = e->value(i)->number();
}

void RegisterMessage(const google::protobuf::Descriptor* d, EnvData* env) {
  env->messages[d->full_name()] = d;
  for (int i = 0; i < d->nested_type_count(); ++i) RegisterMessage(d->nested_type(i), env);
  for (int i = 0; i < d->enum_type_count(); ++i) RegisterEnum(d->enum_type(i), env);
}

void RegisterFile(const google::protobuf::FileDescriptor* f, EnvData* env,
                  std::set<const google::protobuf::FileDescriptor*>* seen) {
  // Files that import each other's dependencies form a graph, not a tree: when two imports both
  // import a third file, the second visit stops here.
  if (!seen->insert(f).second) return;
  for (int i = 0; i < f->message_type_count(); ++i) RegisterMessage(f->message_type(i), env);
  for (int i = 0; i < f->enum_type_count(); ++i) RegisterEnum(f->enum_type(i), env);
  for (int i = 0; i < f->dependency_count(); ++i) RegisterFile(f->dependency(i), env, seen);
}

}  // namespace

Result<void> Env::AddMessageType(const google::protobuf::Descriptor* descriptor) {
  if (!descriptor) return Fail("AddMessageType: null descriptor");
  std::set<const google::protobuf::FileDescriptor*> seen;
  RegisterFile(descriptor->file(), data_.get(), &seen);
  return {};
}

namespace {

// Resolves message types named without a descriptor, and registers those
// given with one.
Result<Type> ResolveType(Env* env, EnvData* data, const Type& t) {
  switch (t.kind()) {
    case TypeKind::kMessage: {
      if (t.descriptor()) {
        // A name already registered spares the walk over its file and imports.
        if (!data->messages.contains(t.name())) {
          if (auto r = env->AddMessageType(t.descriptor()); !r) return std::unexpected(r.error());
        }
        return t;
      }
      // A type given by name alone must have been registered earlier, for instance through
      // AddMessageType.
      auto it = data->messages.find(t.name());
      if (it == data->messages.end()) return Fail(fmt::format("unknown message type '{}'", t.name()));
      return Type::Message(it->second);
    }
    case TypeKind::kList: {
      auto e = ResolveType(env, data, t.params()[0]);
      if (!e) return e;
      return Type::List(*e);
    }
    case TypeKind::kMap: {
      auto k = ResolveType(env, data, t.params()[0]);
      if (!k) return k;
      auto v = ResolveType(env, data, t.params()[1]);
      if (!v) return v;
      return Type::Map(*k, *v);
    }
    case TypeKind::kParam: return Fail(fmt::format("type parameter '{}' in a variable declaration", t.name()));
    default: return t;
  }
}

}  // namespace

Result<void> Env::AddVariable(std::string name, Type type) {
  if (name.empty()) return Fail("AddVariable: empty name");
  // Resolving comes first, so a type that fails leaves the variables as they were.
  auto resolved = ResolveType(this, data_.get(), type);
  if (!resolved) return std::unexpected(resolved.error().WithText("variable '" + name + "': " + resolved.error().message()));
  data_->variables[std::move(name)] = *resolved;
  return {};
}

Result<Ast> Env::Compile(std::string_view expression) const {
  auto parsed = Parse(expression);
  if (!parsed) return std::unexpected(parsed.error());
  auto data = std::make_shared<AstData>();
  data->parsed = std::move(*parsed);
  auto checked = Check(*data_, *data->parsed.root, *data->parsed.source);
  if (!checked) return std::unexpected(checked.error());
  data->info = std::move(*checked);
  Ast ast;
  ast.data_ = std::move(data);
  return ast;
}

Result<cel::Program> Env::Program(const Ast& ast) const {
  // A default-constructed Ast carries no data, and the lines below would dereference null.
  if (!ast.data_) return Fail("program: empty AST");
  auto plan = BuildPlan(*ast.data_->parsed.root, ast.data_->info);
  if (!plan) return std::unexpected(plan.error());
  cel::Program p;
  p.plan_ = std::move(*plan);
  return p;
}

}  // namespace kelvane::cel
