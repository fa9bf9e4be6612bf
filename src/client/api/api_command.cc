/*
 * Builds the root of the `api` command tree from protobuf descriptors. NewApiCommand gives the
 * command a getter and a callback; when the callback runs, it walks Services() and adds one
 * subtree per service found, each reaching the manager through that same getter.
 */
#include "api/api_command.h"

#include <array>
#include <string_view>

#include "api/service_command.h"
#include "core/lazy_value.h"

namespace kelvane::api {
namespace {

// A lazily computed ClientManager seen as a getter: nothing is built before a method runs.
class ValueGetter final : public app::ClientManagerGetter {
 public:
  explicit ValueGetter(Value<app::ClientManager*>::NewValueFunc f) : value_(std::move(f)) {}
  Result<app::ClientManager*> Get() override { return value_.Get(); }

 private:
  Value<app::ClientManager*> value_;
};

}  // namespace

std::vector<const google::protobuf::ServiceDescriptor*> Services() {
  static constexpr std::array<std::string_view, 3> kNames = {
      "kelvane.api.v1.Service", "kelvane.api.client_v1.Service", "kelvane.api.examples_v1.Service"};
  std::vector<const google::protobuf::ServiceDescriptor*> out;
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  // A name the generated pool does not know yields null and is skipped, so the result may be
  // shorter than kNames but holds no null pointer.
  for (std::string_view name : kNames)
    if (const auto* service = pool->FindServiceByName(std::string(name))) out.push_back(service);
  return out;
}

std::unique_ptr<command::Command> NewApiCommand(app::ClientManager& manager) {
  auto cmd = std::make_unique<command::Command>();
  cmd->use = "api";
  cmd->hidden = true;
  // The getter refers to `manager` and the callback holds a raw pointer to the getter, so
  // `manager` must outlive the command tree.
  auto* getter =
      cmd->Keep(std::make_shared<ValueGetter>([&manager]() -> Result<app::ClientManager*> { return &manager; }));
  cmd->add_children_lazily = [getter](command::Command& self) {
    for (const auto* service : Services()) self.AddCommand(NewServiceCommand(*getter, *service));
  };
  return cmd;
}

}  // namespace kelvane::api
