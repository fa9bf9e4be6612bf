// The one way the commands and the MCP tools call the service: a request built by the
// ClientManager, sent on its client, and its answer checked for a status from 200 to 299.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/client_manager.h"
#include "core/context.h"
#include "core/error.h"
#include "net/http.h"

namespace kelvane::app {

// What a caller puts into a request besides what NewRequestWithContext adds (the resolved
// URL, User-Agent and Authorization).
struct OutgoingRequest {
  std::string method;
  std::string path;      // a reference resolved against the API server
  net::Headers headers;  // set, in order, after the identification headers
  net::Body body;        // its borrowed pieces must outlive the response
};

// The contexts of the two failures that come before an answer: a request that cannot be
// built, and one that cannot be sent or gets no response in time.
struct SendFailureTexts {
  std::string_view build;
  std::string_view execute;
};

// The commands' contexts; the MCP tools have their own.
inline constexpr SendFailureTexts kCommandFailureTexts{"failed to build request", "failed to execute request"};

// A request that was sent and its successful answer.
struct Exchange {
  net::Request request;  // as sent, without its body: the client took that
  std::unique_ptr<net::Response> response;
};

// Builds `outgoing` into a request with `cm.NewRequestWithContext`, sends it with the client
// of `cm.GetClient` and returns the exchange when the status is from 200 to 299. Failures are
// "<texts.build>: <cause>" and "<texts.execute>: <cause>"; any other status gives the error
// of `cm.HandleErrorResponse`, which has reported the service's answer.
Result<Exchange> Send(ClientManager& cm, const Context& ctx, OutgoingRequest outgoing, const SendFailureTexts& texts);

}  // namespace kelvane::app
