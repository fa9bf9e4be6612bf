// Recursive-descent parser for the whole CEL grammar (langdef "Syntax"), with
// macro expansion, over the tokens of cel/lexer.
#pragma once

#include <memory>
#include <string_view>

#include "cel/ast.h"
#include "core/error.h"

namespace kelvane::cel {

struct ParsedExpr {
  std::unique_ptr<Expr> root;
  std::shared_ptr<const Source> source;
  int64_t max_id = 0;
};

struct ParseOptions {
  int max_recursion_depth = 250;
  size_t max_expression_size = 100'000;  // bytes
};

// Errors read "ERROR: <input>:LINE:COLUMN: Syntax error: ..." followed by the
// offending source line and a caret under the column.
Result<ParsedExpr> Parse(std::string_view text, const ParseOptions& options = {});

}  // namespace kelvane::cel
