// multipart/form-data bodies (RFC 7578), read as they arrive: each part's content goes
// straight into its own FormPart, so the body is never held twice. Written here because
// the HTTP library reads messages, not forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/form.h"

namespace kelvane::server {

// The boundary of a "multipart/form-data; boundary=..." content type; nullopt for any other
// content type or a missing or malformed boundary.
std::optional<std::string> MultipartBoundary(std::string_view content_type);

// The value of parameter `name` of a header value like `form-data; name="a"; filename="b"`.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name);

class MultipartReader {
 public:
  // The part named "sourceFile" reserves `document_hint` bytes when it starts (the request's
  // length, when known).
  MultipartReader(std::string boundary, std::vector<FormPart>& parts, size_t document_hint = 0);

  // Takes the next bytes of the body; false once the body is malformed.
  bool Feed(std::string_view bytes);
  // Whether the body ended with its closing delimiter.
  bool Complete() const { return state_ == State::kDone; }

 private:
  enum class State { kPreamble, kAfterDelimiter, kHeaders, kContent, kDone, kBroken };
  bool Step();
  bool StartPart(std::string_view headers);

  std::string delimiter_;  // "\r\n--" + boundary
  std::vector<FormPart>& parts_;
  size_t document_hint_;
  State state_ = State::kPreamble;
  std::string pending_;  // bytes not yet placed: at most a delimiter's length, or a part's headers
};

}  // namespace kelvane::server
