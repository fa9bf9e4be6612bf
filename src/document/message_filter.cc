/*
 * Turns down every filter expression with an error that quotes it, so Compile yields no filter;
 * the destructor is defaulted after Impl is complete, as deleting through unique_ptr requires.
 */
#include "document/message_filter.h"

#include <fmt/format.h>



namespace kelvane::document {

struct MessageFilter::Impl {};

MessageFilter::MessageFilter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MessageFilter::~MessageFilter() = default;
MessageFilter::MessageFilter(MessageFilter&&) noexcept = default;

Result<MessageFilter> MessageFilter::Compile(std::string_view expression) {
  return Fail(fmt::format("filter: compile \"{}\": not available", expression));
}

Result<bool> MessageFilter::Keep(const api::v1::Document_Validate_Response_Message&) const { return false; }

}  // namespace kelvane::document
