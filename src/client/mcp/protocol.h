// Protocol constants: revisions served, JSON-RPC error codes and the reserved _meta keys.
#pragma once

#include <array>
#include <string_view>

namespace kelvane::mcp {

// Handshake revisions answered through `initialize`, newest first; a client asking for any
// other is offered the first.
inline constexpr std::array<std::string_view, 4> kLegacyVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                    "2024-11-05"};
// The first handshake revision with structured tool results (outputSchema, structuredContent);
// every stateless revision has them. Revisions are dates, so they compare as text.
inline constexpr std::string_view kFirstStructuredVersion = "2025-06-18";
// Stateless revisions, whose requests carry their version in `_meta`.
inline constexpr std::array<std::string_view, 1> kModernVersions = {"2026-07-28"};

inline constexpr std::string_view kMetaProtocolVersion = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kMetaClientCapabilities = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view kMetaClientInfo = "io.modelcontextprotocol/clientInfo";
inline constexpr std::string_view kMetaServerInfo = "io.modelcontextprotocol/serverInfo";

// JSON-RPC 2.0 error codes and the protocol's own.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kUnsupportedProtocolVersion = -32022;

}  // namespace kelvane::mcp
