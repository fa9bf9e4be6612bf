#include "app/exchange.h"

#include <utility>

namespace kelvane::app {

Result<Exchange> Send(ClientManager& cm, const Context& ctx, OutgoingRequest outgoing, const SendFailureTexts& texts) {
  auto request = cm.NewRequestWithContext(ctx, std::move(outgoing.method), std::move(outgoing.path), std::string());
  if (!request) return Fail(request.error().Wrap(texts.build));
  for (const auto& [name, value] : outgoing.headers.All()) request->headers.Set(name, value);
  // The client takes the request, body and all; its head stays for the error report and
  // the caller.
  Exchange exchange{.request = {request->context, request->method, request->url, request->headers, {}}};
  request->body = std::move(outgoing.body);

  auto response = cm.GetClient()->Do(std::move(*request));
  if (!response) return Fail(response.error().Wrap(texts.execute));
  if ((*response)->status < 200 || (*response)->status > 299)
    return Fail(cm.HandleErrorResponse(exchange.request, **response));
  exchange.response = std::move(*response);
  return exchange;
}

}  // namespace kelvane::app
