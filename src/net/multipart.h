// A multipart/form-data writer that builds the whole body in memory (document uploads).
// Layout: parts separated by "\r\n--boundary\r\n" (the first one
// without the leading CRLF), part headers in name order, then "\r\n--boundary--\r\n".
// libcurl's curl_mime streams its own body during a transfer; uploads need the body in
// memory with a boundary known before the request is built, hence this small writer.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace kelvane::net {

class MultipartWriter {
 public:
  // A fresh random boundary: 30 bytes from the kernel's CSPRNG, hex-encoded (60 characters).
  MultipartWriter();
  // A fixed boundary (tests). It must be 1 to 70 characters of RFC 2046 bchars, not ending in space.
  static Result<MultipartWriter> WithBoundary(std::string boundary);

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>".
  std::string ContentType() const;

  // Reserves room for `n` more bytes of body.
  void Reserve(size_t n) { body_.reserve(body_.size() + n); }

  // A form-file part: Content-Disposition: form-data; name="field"; filename="name",
  // Content-Type: application/octet-stream. The content is copied once into the body.
  Result<> AddFile(std::string_view field, std::string_view filename, std::string_view content);
  // A text field: Content-Disposition: form-data; name="name".
  Result<> AddField(std::string_view name, std::string_view value);
  // Writes the final boundary. Adding parts afterwards fails.
  Result<> Close();

  const std::string& Body() const { return body_; }
  // Moves the body out (for Request::body), leaving the writer empty.
  std::string TakeBody() { return std::move(body_); }

 private:
  explicit MultipartWriter(std::string boundary) : boundary_(std::move(boundary)) {}
  Result<> BeginPart(std::string_view headers, size_t content_size);

  std::string boundary_;
  std::string body_;
  bool has_parts_ = false;
  bool closed_ = false;
};

// A name for a quoted Content-Disposition parameter: `\` and `"` backslash-escaped, CR and
// LF written as %0D and %0A, so that no name can leave its part header.
std::string EscapeQuotes(std::string_view s);

}  // namespace kelvane::net
