// The program's two tools, validate_structured_data and convert_structured_data: their
// descriptions for tools/list and their handlers, each bound to the shared App.
#pragma once

#include "app/app.h"
#include "mcp/tool.h"

namespace kelvane::mcp {

inline constexpr const char* kValidateToolName = "validate_structured_data";
inline constexpr const char* kConvertToolName = "convert_structured_data";

Tool BuildValidateTool();
Tool BuildConvertTool();
ToolHandler BuildValidateHandler(app::App& app);
ToolHandler BuildConvertHandler(app::App& app);

}  // namespace kelvane::mcp
