/*
 * Turns one line of text into an Incoming value; a refused line comes back as kInvalid with a
 * code, a text and the id when usable. ParseMessage checks in a fixed order: blank, nesting, JSON
 * syntax, top-level type, response, then the members of a request. The nesting scan precedes the
 * parser because it builds no tree, whatever the line holds.
 */
#include "mcp/message.h"

#include "mcp/protocol.h"

namespace kelvane::mcp {
namespace {

// The deepest nesting of arrays and objects in `text`, looking past strings; stops counting
// once `limit` is passed.
size_t NestingDepth(std::string_view text, size_t limit) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        // Stopping here returns limit + 1, which is enough for the caller's comparison and spares
        // scanning the rest of a long line.
        if (deepest > limit) return deepest;
        break;
      case ']':
      case '}':
        // A stray closer must not wrap the unsigned depth below zero; the parser rejects such text
        // later.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

Incoming Invalid(int code, std::string message, nlohmann::json id = nullptr) {
  Incoming m;
  m.kind = Incoming::Kind::kInvalid;
  m.error_code = code;
  m.error_message = std::move(message);
  m.id = std::move(id);
  return m;
}

}  // namespace

bool IsValidId(const nlohmann::json& id) { return id.is_string() || id.is_number_integer(); }

Incoming ParseMessage(std::string_view line) {
  if (IsBlank(line)) return Incoming{.kind = Incoming::Kind::kEmpty};
  if (NestingDepth(line, kMaxJsonDepth) > kMaxJsonDepth) return Invalid(kParseError, "Parse error: nesting too deep");
  nlohmann::json doc = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Invalid(kParseError, "Parse error");
  if (doc.is_array()) return Invalid(kInvalidRequest, "Invalid Request: batches are not supported");
  if (!doc.is_object()) return Invalid(kInvalidRequest, "Invalid Request: a message must be an object");

  auto id_it = doc.find("id");
  const bool has_id = id_it != doc.end();
  // An unusable id such as 1.5 or null becomes null here, while has_id still records that one was
  // sent. The two together separate a notification from a request with a bad id.
  nlohmann::json id = has_id && IsValidId(*id_it) ? *id_it : nlohmann::json();
  auto method_it = doc.find("method");

  // Tested before the jsonrpc member, so a response with a wrong version is still ignored rather
  // than answered with an error.
  if (method_it == doc.end() && (doc.contains("result") || doc.contains("error"))) {
    Incoming m;
    m.kind = Incoming::Kind::kResponse;
    m.id = std::move(id);
    return m;
  }
  auto version = doc.find("jsonrpc");
  if (version == doc.end() || *version != "2.0")
    return Invalid(kInvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"", std::move(id));
  if (method_it == doc.end() || !method_it->is_string())
    return Invalid(kInvalidRequest, "Invalid Request: method must be a string", std::move(id));
  if (has_id && id.is_null()) return Invalid(kInvalidRequest, "Invalid Request: id must be a string or an integer");

  Incoming m;
  m.kind = has_id ? Incoming::Kind::kRequest : Incoming::Kind::kNotification;
  m.id = std::move(id);
  m.method = method_it->get<std::string>();
  // Without params, m.params stays the empty object it starts as, so handlers can call find on it
  // unchecked.
  if (auto params = doc.find("params"); params != doc.end()) {
    if (!params->is_object()) {
      if (!has_id) return Invalid(kInvalidRequest, "Invalid Request: params must be an object");
      return Invalid(kInvalidParams, "Invalid params: params must be an object", std::move(m.id));
    }
    m.params = std::move(*params);
  }
  return m;
}

}  // namespace kelvane::mcp
