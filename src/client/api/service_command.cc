/*
 * Turns a protobuf service into a group of commands and carries out their requests.
 * NewServiceCommand derives each bound method's route while building the group and stores it in
 * the command's closure. Running the command passes that route and the typed words to RunRoute,
 * which builds the reference, sends the request and hands the response on with an empty message of
 * the method's output type.
 */
#include "api/service_command.h"

#include <google/protobuf/message.h>

#include "api/arguments.h"
#include "app/exchange.h"

namespace kelvane::api {

// The last part of the package name: "kelvane.api.client_v1" has its last dot at 11, so the result
// is "client_v1".
std::string ApiName(const google::protobuf::ServiceDescriptor& service) {
  const std::string& package = service.file()->package();
  return package.substr(package.rfind('.') + 1);  // npos + 1 == 0: a package without dots
}

Result<> RunRoute(app::ClientManagerGetter& getter, const Route& route, const Context& ctx,
                  const std::vector<std::string>& words) {
  auto manager = getter.Get();
  if (!manager) return Fail(manager.error());
  app::ClientManager& cm = **manager;

  // The words are checked before anything is sent, so a bad one ends the command without a
  // request.
  auto reference = RequestReference(route, words);
  if (!reference) return Fail(reference.error());
  app::OutgoingRequest outgoing{.method = route.method, .path = std::move(*reference)};
  outgoing.headers.Set("Accept", "application/protobuf");
  // The response closes its body when it is destroyed, so every return below releases it.
  auto sent = app::Send(cm, ctx, std::move(outgoing), app::kCommandFailureTexts);
  if (!sent) return Fail(sent.error());

  // The response type is known only at run time, so the message is made from its descriptor's
  // prototype; New() leaves ownership with the caller.
  std::unique_ptr<google::protobuf::Message> answer(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(route.response)->New());
  // The request sent is the base of a 201 answer's Content-Location.
  return cm.HandleRequestResponse(ctx, sent->request, *sent->response, *answer);
}

// The run closures capture `getter` by reference, so it must outlive the returned group.
std::unique_ptr<command::Command> NewServiceCommand(app::ClientManagerGetter& getter,
                                                    const google::protobuf::ServiceDescriptor& service) {
  auto group = std::make_unique<command::Command>();
  group->use = ApiName(service);
  for (int i = 0; i < service.method_count(); ++i) {
    const google::protobuf::MethodDescriptor& method = *service.method(i);
    if (!HasHttpBinding(method)) continue;
    auto cmd = std::make_unique<command::Command>();
    auto route = DeriveRoute(method);
    if (route) {
      // Usage() has to be read first: the next statement moves the route into the closure.
      cmd->use = route->Usage();
      cmd->run = [&getter, r = std::move(*route)](command::Command&, const Context& ctx,
                                                  const std::vector<std::string>& words) {
        return RunRoute(getter, r, ctx, words);
      };
    } else {
      // A binding no command can serve stays visible and says why when run.
      cmd->use = CommandName(method.name());
      cmd->run = [error = route.error()](command::Command&, const Context&, const std::vector<std::string>&) {
        return Result<>(Fail(error));
      };
    }
    group->AddCommand(std::move(cmd));
  }
  return group;
}

}  // namespace kelvane::api
