// The parsed form of a CEL expression: one tree of Expr nodes, each with a
// unique id and the byte offset of the token it starts at. Macros are already
// expanded by the parser: has(e.f) becomes a test-only selection, and
// all/exists/exists_one/map/filter become comprehension nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::cel {

// Literal values as written in the source.
struct Constant {
  enum class Kind : uint8_t { kNull, kBool, kInt, kUint, kDouble, kString, kBytes };
  Kind kind = Kind::kNull;
  bool bool_value = false;
  int64_t int_value = 0;
  uint64_t uint_value = 0;
  double double_value = 0;
  std::string string_value;  // UTF-8 text for strings, raw octets for bytes
};

enum class ExprKind : uint8_t {
  kConst,          // constant
  kIdent,          // name (a leading '.' is kept in `name`)
  kSelect,         // target.name, or has(target.name) when test_only
  kCall,           // name(args) or target.name(args)
  kList,           // [args...]
  kMap,            // {args[0]: args[1], args[2]: args[3], ...}
  kStruct,         // name{field_names[i]: args[i]} (parsed, not supported by the checker)
  kComprehension,  // target.macro(iter_var, args...)
};

enum class MacroKind : uint8_t {
  kAll,        // args: predicate
  kExists,     // args: predicate
  kExistsOne,  // args: predicate
  kMap,        // args: transform
  kMapFilter,  // args: filter, transform
  kFilter,     // args: predicate
};

struct Expr {
  Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  // Frees the subtree without recursing, however deep it is.
  ~Expr();

  int64_t id = 0;
  int32_t offset = 0;  // byte offset into the source text
  ExprKind kind = ExprKind::kConst;
  Constant constant;
  std::string name;
  bool test_only = false;
  MacroKind macro = MacroKind::kAll;
  std::string iter_var;
  std::unique_ptr<Expr> target;
  std::vector<std::unique_ptr<Expr>> args;
  std::vector<std::string> field_names;
};

// The source text with a line index, to turn offsets into line:column.
class Source {
 public:
  explicit Source(std::string text);
  const std::string& text() const { return text_; }
  // 1-based line and column (columns count code points).
  void LineColumn(int32_t offset, int* line, int* column) const;
  // "ERROR: <input>:L:C: message" followed by the source line and a caret.
  std::string FormatError(int32_t offset, std::string_view message) const;

 private:
  std::string text_;
  std::vector<int32_t> line_starts_;
};

}  // namespace kelvane::cel
