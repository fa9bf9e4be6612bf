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
MessageFilter::~MessageFilter() = default;
MessageFilter::MessageFilter(MessageFilter&&) noexcept = default;

Result<MessageFilter> MessageFilter::Compile(std::string_view expression) {
  auto impl = std::make_unique<Impl>();
  const auto* info = Shared_MessageInfo::descriptor();
  const auto* scope = Document_Validate_Response_Message_MessageScope::descriptor();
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
  return value->IsTrue();
}

}  // namespace kelvane::document
