// Response handling: error reports, decoding by content type and the JSON output form.
#include <google/protobuf/stubs/strutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "app/app.h"
#include "google/rpc/status.pb.h"
#include "net/url.h"
#include "protojson/field_path.h"
#include "protojson/json_decode.h"
#include "protojson/json_output.h"

namespace kelvane::app {
namespace {

// At most this many bytes of an unreadable error body are shown, Base64-encoded.
constexpr size_t kErrorBodyPreview = 256;

// Closes the response body when the scope ends, whatever the outcome.
struct BodyCloser {
  net::Response& response;
  ~BodyCloser() { response.Close(); }
};

// The body with room after it for the JSON decoder, so that it is parsed in place.
Result<std::string> ReadBody(net::Response& response) {
  auto body = ReadAllPadded(response.Body(), protojson::kDecodeTailRoom);
  if (!body) return Fail(body.error().Wrap("failed to read response"));
  return body;
}

}  // namespace

Error App::HandleErrorResponse(const net::Request& /*request*/, net::Response& response) {
  auto body = [&] {
    BodyCloser closer{response};
    return ReadBody(response);
  }();
  if (!body) return body.error();

  // Bounded in depth and linear in time: a hostile body falls back to its Base64 form.
  google::rpc::Status status;
  if (!protojson::DecodeJsonBuffer(*body, status)) {
    std::string preview;
    google::protobuf::Base64Escape(std::string_view(*body).substr(0, kErrorBodyPreview), &preview);
    return Error(fmt::format("unexpected response [status={}]: {}", response.status, preview));
  }
  // The report is formed first and written in one piece, so that reports of requests running
  // at the same time never interleave.
  std::string report;
  StringOutput buffer(report);
  if (auto w = WriteMessage(buffer, status); !w) return w.error().Wrap("write error message");
  {
    std::lock_guard lock(stderr_mu_);
    if (auto w = stderr_.Write(report); !w) return w.error().Wrap("write error message");
  }
  return Error("request failed with an error from the server");
}

Result<> App::DecodeResponseMessage(const Context& /*ctx*/, net::Response& response,
                                    google::protobuf::Message& message) {
  return DecodeResponse(response, message, nullptr);
}

Result<> App::DecodeResponseMessage(const Context& /*ctx*/, net::Response& response, google::protobuf::Message& message,
                                    protojson::DeferredElements& held) {
  return DecodeResponse(response, message, &held);
}

Result<> App::DecodeResponse(net::Response& response, google::protobuf::Message& message,
                             protojson::DeferredElements* held) {
  BodyCloser closer{response};
  const std::string content_type = response.headers.Get("Content-Type");
  if (content_type == "application/json") {
    auto body = ReadBody(response);
    if (!body) return std::unexpected(body.error());
    auto d = held != nullptr ? protojson::DecodeJsonDeferring(std::move(*body), message, *held)
                             : protojson::DecodeJsonBuffer(*body, message);
    if (!d) return Fail(fmt::format("failed to parse response: {}", d.error().message()));
    return {};
  }
  if (content_type == "application/protobuf") {
    auto body = ReadBody(response);
    if (!body) return std::unexpected(body.error());
    if (!message.ParsePartialFromString(*body))
      return Fail(fmt::format("failed to parse response: cannot decode {} from the wire format",
                              message.GetDescriptor()->full_name()));
    return {};
  }
  return Fail(fmt::format("unexpected content type: {}", content_type));
}

Result<> App::HandleRequestResponse(const Context& ctx, const net::Request& request, net::Response& response,
                                    google::protobuf::Message& message) {
  std::string note;
  if (response.status == 201) {
    if (std::string location = response.headers.Get("Content-Location"); !location.empty()) {
      auto resolved = net::ResolveReference(request.url, location);
      // A relative location takes the request's user information, which must not show.
      note = fmt::format("ok: resource: {} (created)\n", net::Redacted(resolved ? *resolved : location));
    }
  }
  protojson::DeferredElements held;
  if (auto d = DecodeResponseMessage(ctx, response, message, held); !d) return Fail(d.error().Wrap("decode response"));
  if (auto w = WriteMessage(stdout_, message, held); !w) return Fail(w.error().Wrap("write"));
  if (!note.empty()) (void)stderr_.Write(note);
  return {};
}

Result<> App::WriteMessage(OutputStream& out, const google::protobuf::Message& message) {
  return protojson::WriteJsonOutputForm(out, message);
}

Result<> App::WriteMessage(OutputStream& out, const google::protobuf::Message& message,
                           const protojson::DeferredElements& held) {
  return protojson::WriteJsonOutputForm(out, message, &held);
}

Result<> App::HandleMessageValidation(const google::protobuf::Message& message) {
  const auto& validator = MessageValidator.Get();
  if (!validator) {
    std::fputs("message validator factory failed\n", stderr);
    std::abort();
  }
  ValidationOutcome outcome = (*validator)->Validate(message);
  if (std::holds_alternative<std::monostate>(outcome)) return {};
  if (auto* err = std::get_if<Error>(&outcome)) return std::unexpected(*err);
  for (const Violation& v : std::get<std::vector<Violation>>(outcome)) {
    std::string path;
    for (const std::string& element : v.field_path) {
      if (!path.empty()) path += '.';
      path += element;
    }
    (void)stderr_.Write(fmt::format("Error: field[={}]: {}\n",
                                    protojson::ConvertPathFromTextToJSON(message.GetDescriptor(), path), v.message));
  }
  return Fail("failed to validate message");
}

}  // namespace kelvane::app
