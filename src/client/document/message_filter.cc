/*
 * Compiles a CEL expression once and applies it to validation messages one at a time.
 * `MessageFilter` answers whether a single message matches; `MessageSieve` wraps an optional
 * filter, remembers its first error and notes whether a kept message was ERROR or FATAL.
 * `SieveMessages` runs a whole response through a sieve and shrinks it in place. Callers have to
 * look at the sieve's `error()` afterwards, because a failed evaluation shows up in `Keep` only as
 * a dropped message.
 */
#include "document/message_filter.h"

#include <fmt/format.h>

#include "cel/cel.h"
#include "core/strings.h"
#include "kelvane/api/v1/shared.pb.h"

namespace kelvane::document {

using api::v1::Document_Validate_Response_Message_MessageScope;
using api::v1::Shared_MessageInfo;

struct MessageFilter::Impl {
  cel::Env env;
  cel::Program program;
  // Rebound for each message; the filter runs on one thread.
  mutable cel::Activation activation;
};

MessageFilter::MessageFilter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here rather than in the header because deleting the `unique_ptr` target needs the
// complete `Impl` type.
MessageFilter::~MessageFilter() = default;
MessageFilter::MessageFilter(MessageFilter&&) noexcept = default;

Result<MessageFilter> MessageFilter::Compile(std::string_view expression) {
  auto impl = std::make_unique<Impl>();
  const auto* info = Shared_MessageInfo::descriptor();
  const auto* scope = Document_Validate_Response_Message_MessageScope::descriptor();
  // All four registrations run, in this order, before the loop checks the results; the message
  // types come before the variables that use them. The first failure is the one reported.
  for (auto r : {impl->env.AddMessageType(info), impl->env.AddMessageType(scope),
                 impl->env.AddVariable("info", cel::Type::Message(info)),
                 impl->env.AddVariable("scope", cel::Type::Message(scope))}) {
    if (!r) return Fail(r.error().Wrap("filter"));
  }
  auto ast = impl->env.Compile(expression);
  if (!ast) return Fail(fmt::format("filter: compile {}: {}", Quote(expression), ast.error().message()));
  auto program = impl->env.Program(*ast);
  if (!program) return Fail(fmt::format("filter: program {}: {}", Quote(expression), program.error().message()));
  impl->program = std::move(*program);
  return MessageFilter(std::move(impl));
}

Result<bool> MessageFilter::Keep(const api::v1::Document_Validate_Response_Message& message) const {
  // An absent info or scope reads as its default instance: an empty message.
  impl_->activation.BindMessage("info", &message.info());
  impl_->activation.BindMessage("scope", &message.scope());
  auto value = impl_->program.Eval(impl_->activation);
  if (!value) return Fail(value.error().Wrap("filter: eval"));
  // An expression that yields something other than a boolean is not an error here; the message is
  // simply dropped.
  return value->IsTrue();
}

bool IsErrorOrFatal(const api::v1::Document_Validate_Response_Message& message) {
  if (!message.has_info()) return false;
  const auto severity = message.info().severity();
  return severity == api::v1::Shared_MessageInfo_SeverityEnum_Value_ERROR ||
         severity == api::v1::Shared_MessageInfo_SeverityEnum_Value_FATAL;
}

bool MessageSieve::Keep(const api::v1::Document_Validate_Response_Message& message) {
  if (error_) return false;
  if (filter_ != nullptr) {
    auto keep = filter_->Keep(message);
    if (!keep) {
      error_ = keep.error();
      return false;
    }
    if (!*keep) return false;
  }
  if (IsErrorOrFatal(message)) error_or_fatal_ = true;
  return true;
}

void SieveMessages(MessageSieve& sieve, api::v1::Document_Validate_Response& response) {
  auto* data = response.mutable_data();
  int kept = 0;
  for (int i = 0; i < data->size(); ++i) {
    if (!sieve.Keep(data->Get(i))) continue;
    // Positions below `kept` hold the kept messages in order. With A B C D and B rejected, the
    // swaps give A C B D, then A C D B, and the last element is deleted.
    if (kept != i) data->SwapElements(kept, i);
    ++kept;
  }
  data->DeleteSubrange(kept, data->size() - kept);
}

}  // namespace kelvane::document
