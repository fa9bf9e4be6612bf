/*
 * Looks up arguments by name: RequiredString reports a missing or mistyped value, while
 * OptionalString turns both into an empty string.
 */
#include "mcp/arguments.h"

#include <fmt/format.h>

#include "core/strings.h"

namespace kelvane::mcp {

const nlohmann::json& ArgumentsObject(const nlohmann::json& arguments) {
  // Static because a reference to it is returned, which would dangle with a local object.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  return arguments.is_object() ? arguments : kEmpty;
}

Result<std::string> RequiredString(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end()) return Fail(fmt::format("required argument {} not found", Quote(name)));
  if (!it->is_string()) return Fail(fmt::format("argument {} is not a string", Quote(name)));
  return it->get<std::string>();
}

std::string OptionalString(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace kelvane::mcp
