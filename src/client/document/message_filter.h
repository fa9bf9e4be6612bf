// The --filter of validate: a CEL expression over `info` and `scope`, compiled once before
// any input is read and evaluated once per message.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "kelvane/api/v1/document_validate.pb.h"

namespace kelvane::document {

class MessageFilter {
 public:
  ~MessageFilter();
  MessageFilter(MessageFilter&&) noexcept;

  // Errors: "filter: <error>", "filter: compile <quoted expression>: <error>",
  // "filter: program <quoted expression>: <error>".
  static Result<MessageFilter> Compile(std::string_view expression);

  // True when the expression yields the boolean true for this message; a missing info or
  // scope is seen as an empty message. Errors: "filter: eval: <error>".
  Result<bool> Keep(const api::v1::Document_Validate_Response_Message& message) const;

 private:
  struct Impl;
  explicit MessageFilter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane::document
