// A multipart/form-data writer that builds the whole body in memory (document uploads).
// Layout: parts separated by "\r\n--boundary\r\n" (the first one
// without the leading CRLF), part headers in name order, then "\r\n--boundary--\r\n".
// libcurl's curl_mime streams its own body during a transfer; uploads need the body in
// memory with a boundary known before the request is built, hence this small writer.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "net/http.h"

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

  // A form-file part: Content-Disposition: form-data; name="field"; filename="name",
  // Content-Type: application/octet-stream. The content is borrowed, not copied: it must stay
  // valid until the request that carries the body is done.
  Result<> AddFile(std::string_view field, std::string_view filename, std::string_view content);
  // A text field: Content-Disposition: form-data; name="name".
  Result<> AddField(std::string_view name, std::string_view value);
  // Writes the final boundary. Adding parts afterwards fails.
  Result<> Close();

  // The body so far as one string (tests).
  std::string Contents() const { return body_.ToString() + text_; }
  // Moves the body out (for Request::body), leaving the writer empty.
  net::Body TakeBody();

 private:
  explicit MultipartWriter(std::string boundary) : boundary_(std::move(boundary)) {}
  Result<> BeginPart(std::string_view headers, size_t content_size);

  std::string boundary_;
  net::Body body_;
  std::string text_;  // owned text not yet appended to body_
  bool has_parts_ = false;
  bool closed_ = false;
};

// A name for a quoted Content-Disposition parameter: `\` and `"` backslash-escaped, CR and
// LF written as %0D and %0A, so that no name can leave its part header.
std::string EscapeQuotes(std::string_view s);

}  // namespace kelvane::net
