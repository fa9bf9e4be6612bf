/*
 * Builds a multipart/form-data body in which file contents are borrowed rather than copied.
 * Delimiters, part headers and field values gather in text_, which is moved into body_ whenever a
 * file's content has to follow it, so the pieces stay in sending order. Callers add parts, then
 * call Close for the final delimiter, then TakeBody; file contents must outlive the body's use.
 */
#include "net/multipart.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "core/strings.h"

namespace kelvane::net {
namespace {

void RandomBytes(unsigned char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it has; other errors fall through to random_device.
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(r);
  }
  if (got < n) {  // no getrandom: the standard library's non-deterministic source
    std::random_device rd;
    for (; got < n; ++got) out[got] = static_cast<unsigned char>(rd());
  }
}

std::string RandomBoundary() {
  unsigned char bytes[30];
  RandomBytes(bytes, sizeof bytes);
  return BytesToHex(bytes);
}

bool IsBChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '\'': case '(': case ')': case '+': case '_': case ',': case '-': case '.': case '/': case ':': case '=':
    case '?': case ' ':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EscapeQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      // Escaping quotes and backslashes keeps a name inside its quoted parameter, and encoding CR
      // and LF keeps it from starting a new header line: a"b becomes a\"b.
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

MultipartWriter::MultipartWriter() : boundary_(RandomBoundary()) {}

Result<MultipartWriter> MultipartWriter::WithBoundary(std::string boundary) {
  if (boundary.empty() || boundary.size() > 70) return Fail("mime: invalid boundary length");
  for (size_t i = 0; i < boundary.size(); ++i) {
    // A space is allowed inside a boundary but not at its end: "a b" passes, "a " fails.
    if (!IsBChar(boundary[i]) || (boundary[i] == ' ' && i + 1 == boundary.size()))
      return Fail("mime: invalid boundary character");
  }
  return MultipartWriter(std::move(boundary));
}

std::string MultipartWriter::ContentType() const {
  // Boundaries with characters outside the token set are quoted.
  bool quote = boundary_.find_first_of("()<>@,;:\\\"/[]?= ") != std::string::npos;
  // IsBChar admits neither a double quote nor a backslash, so the quoted form needs no escaping.
  return "multipart/form-data; boundary=" + (quote ? "\"" + boundary_ + "\"" : boundary_);
}

Result<> MultipartWriter::BeginPart(std::string_view headers, size_t content_size) {
  if (closed_) return Fail("multipart: can't write to finished writer");
  // The 8 covers the fixed bytes: four for CRLF and dashes, two after the boundary, two for the
  // blank line.
  text_.reserve(text_.size() + boundary_.size() + headers.size() + content_size + 8);
  // The leading CRLF ends the previous part's content, which therefore needs no newline of its
  // own.
  text_ += has_parts_ ? "\r\n--" : "--";
  text_ += boundary_;
  text_ += "\r\n";
  text_ += headers;
  text_ += "\r\n";
  has_parts_ = true;
  return {};
}

Result<> MultipartWriter::AddFile(std::string_view field, std::string_view filename, std::string_view content) {
  std::string headers = "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"; filename=\"" +
                        EscapeQuotes(filename) + "\"\r\nContent-Type: application/octet-stream\r\n";
  if (auto r = BeginPart(headers, 0); !r) return r;
  // Flushing text_ first puts earlier fields and this file's headers ahead of its content.
  body_.Append(std::move(text_));
  text_.clear();
  body_.AppendBorrowed(content);
  return {};
}

Result<> MultipartWriter::AddField(std::string_view name, std::string_view value) {
  std::string headers = "Content-Disposition: form-data; name=\"" + EscapeQuotes(name) + "\"\r\n";
  if (auto r = BeginPart(headers, value.size()); !r) return r;
  text_.append(value);
  return {};
}

Result<> MultipartWriter::Close() {
  if (closed_) return {};
  closed_ = true;
  // Without parts there is no content to end, so the body is just the closing delimiter.
  if (has_parts_) text_ += "\r\n";
  text_ += "--";
  text_ += boundary_;
  text_ += "--\r\n";
  return {};
}

net::Body MultipartWriter::TakeBody() {
  body_.Append(std::move(text_));
  text_.clear();
  return std::move(body_);
}

}  // namespace kelvane::net
