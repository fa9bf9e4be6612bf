// The --filter of validate: a CEL expression over `info` and `scope`, compiled once before
// any input is read and evaluated once per message.
#pragma once

#include <memory>
#include <optional>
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

// True when the message has info and its severity is ERROR or FATAL.
bool IsErrorOrFatal(const api::v1::Document_Validate_Response_Message& message);

// What the answer's messages go through as they are decoded, one at a time: the filter, and
// the note of an ERROR or FATAL message among those kept.
class MessageSieve {
 public:
  explicit MessageSieve(const MessageFilter* filter) : filter_(filter) {}

  // Whether `message` is kept. After the filter's first failure nothing more is kept (the
  // failure is reported once the whole answer is known to be readable).
  bool Keep(const api::v1::Document_Validate_Response_Message& message);

  const std::optional<Error>& error() const { return error_; }
  bool error_or_fatal() const { return error_or_fatal_; }

 private:
  const MessageFilter* filter_;
  std::optional<Error> error_;
  bool error_or_fatal_ = false;
};

// The messages of `response` that `sieve` keeps, in order; the others are deleted.
void SieveMessages(MessageSieve& sieve, api::v1::Document_Validate_Response& response);

}  // namespace kelvane::document
