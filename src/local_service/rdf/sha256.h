// The SHA-256 digest of bytes in lowercase hex (OpenSSL): the hash of canonical blank node
// labels and the content digest of uploads.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::rdf {

std::string Sha256Hex(std::string_view data);

}  // namespace kelvane::rdf
