/*
 * Hashes the input in one OpenSSL call and hex-encodes just the `len` bytes written, 32 for
 * SHA-256.
 */
#include "rdf/sha256.h"

#include <openssl/evp.h>

#include "core/strings.h"

namespace kelvane::rdf {

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  return BytesToHex({digest, len});
}

}  // namespace kelvane::rdf
