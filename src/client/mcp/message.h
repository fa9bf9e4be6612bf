// Incoming messages: one line of the transport parsed and sorted into a request, a
// notification, a response from the client, or an error to answer with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvane::mcp {

// Nesting deeper than this is refused before parsing: no real message comes close, and the
// bound keeps a hostile line from building a huge tree.
inline constexpr size_t kMaxJsonDepth = 128;

struct Incoming {
  enum class Kind {
    kRequest,       // id, method, params
    kNotification,  // method, params
    kResponse,      // a result or error sent by the client; this server sends no requests
    kInvalid,       // answer with `error_code` / `error_message`, echoing `id` when readable
    kEmpty,         // a blank line
  };
  Kind kind = Kind::kInvalid;
  nlohmann::json id;  // string or integer; null when absent or unreadable
  std::string method;
  nlohmann::json params = nlohmann::json::object();
  int error_code = 0;
  std::string error_message;
};

// Parses one line (without its line break). Never throws: malformed JSON and invalid UTF-8
// give a parse error, a batch or a message that is no valid request an invalid-request error.
Incoming ParseMessage(std::string_view line);

// True for a JSON-RPC id this protocol accepts: a string or an integer (never null).
bool IsValidId(const nlohmann::json& id);

}  // namespace kelvane::mcp
