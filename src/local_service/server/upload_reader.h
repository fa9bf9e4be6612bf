// The body of a document request as it arrives: decoded from its Content-Encoding (gzip or
// none), counted as decoded against the upload limit and the gzip ratio bound, and handed to
// the multipart reader, so a body over the limit is refused the moment it passes it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/form.h"
#include "server/multipart.h"

namespace kelvane::server {

enum class BodyCoding { kIdentity, kGzip };

// The coding of a Content-Encoding value; nullopt for one this service cannot decode (415).
std::optional<BodyCoding> ParseContentEncoding(std::string_view value);

// A gzip body may inflate to this many times its size, and no more (past the first MiB).
inline constexpr size_t kMaxGzipRatio = 200;

ServiceError UnsupportedEncoding(std::string_view value);

class UploadReader {
 public:
  // `content_type` is the request's; `length_hint` its Content-Length, when it has one.
  UploadReader(std::string_view content_type, BodyCoding coding, size_t max_upload, size_t length_hint);
  ~UploadReader();
  UploadReader(const UploadReader&) = delete;
  UploadReader& operator=(const UploadReader&) = delete;

  // Takes the next bytes of the body as sent.
  std::expected<void, ServiceError> Feed(std::string_view bytes);
  // The body, once all of it came.
  std::expected<UploadBody, ServiceError> Finish();

  size_t decoded_size() const { return decoded_; }

 private:
  std::expected<void, ServiceError> Take(std::string_view decoded);

  UploadBody body_;
  std::optional<MultipartReader> multipart_;
  size_t max_upload_;
  size_t sent_ = 0, decoded_ = 0;
  std::unique_ptr<z_stream> zlib_;  // set for a gzip body
  bool gzip_ended_ = false;
};

}  // namespace kelvane::server
