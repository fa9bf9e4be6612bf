// Request building: endpoint resolution, identification and the access token rules.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "core/os_error.h"
#include "core/strings.h"
#include "net/url.h"

namespace kelvane::app {
namespace {

constexpr size_t kMaxTokenBytes = 1024;
constexpr std::string_view kAuthorizationPrefix = "Authorization:";

// A token without a space is a bearer token; one with a space is a complete header value.
std::string HeaderValueFor(std::string_view token) {
  if (token.find(' ') != std::string_view::npos) return std::string(token);
  return fmt::format("Bearer {}", token);
}

bool HasControlBreak(std::string_view v) { return v.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

std::string UserAgentDetail(const Context& ctx) {
  if (const std::any* v = ctx.Find(kUserAgentDetailsContextKey)) {
    if (const auto* s = std::any_cast<std::string>(v)) return *s;
  }
  return "cli";
}

}  // namespace

// The Authorization header value, or an empty string when no token is configured.
Result<std::string> App::AuthorizationValue() const {
  if (token_flag.empty()) {
    const char* env = std::getenv(kTokenEnv);
    if (env == nullptr || *env == '\0') return std::string();
    return HeaderValueFor(env);
  }
  std::string token;
  if (token_flag.front() == '@') {
    const std::string path = token_flag.substr(1);
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(fmt::format("read auth token file: {}", OsError("open", path, errno)));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return Fail(fmt::format("read auth token file: {}", OsError("read", path, errno)));
    std::string_view text = TrimSpace(content.view());
    if (text.size() >= kAuthorizationPrefix.size() && text.starts_with(kAuthorizationPrefix))
      text = TrimSpace(text.substr(kAuthorizationPrefix.size()));
    token = text;
  } else {
    token = token_flag;
  }
  if (token.size() > kMaxTokenBytes) return Fail(fmt::format("auth token is too long: {} bytes", token.size()));
  return HeaderValueFor(token);
}

Result<net::Request> App::NewRequestWithContext(const Context& ctx, std::string method, std::string path,
                                                std::string body) {
  auto server = net::ParseURL(api_server);
  if (!server) return Fail(server.error().Wrap("invalid server URL"));
  auto ref = net::ParseURL(path);
  if (!ref) return Fail(ref.error().Wrap("invalid path"));
  auto url = net::ResolveReference(*server, *ref);
  if (!url) return std::unexpected(url.error());

  net::Request req;
  req.context = ctx;
  req.method = std::move(method);
  req.url = url->String();
  req.body = std::move(body);

  const std::string detail = UserAgentDetail(ctx);
  // Header values are checked here so that a line break can never inject a header,
  // and the value itself is never echoed: it may be a secret.
  if (HasControlBreak(detail)) return Fail("user agent detail contains a line break or NUL character");
  req.headers.Set("User-Agent", fmt::format("kelvane/{} ({})", version_, detail));

  auto auth = AuthorizationValue();
  if (!auth) return std::unexpected(auth.error());
  if (!auth->empty()) {
    if (HasControlBreak(*auth)) return Fail("auth token contains a line break or NUL character");
    req.headers.Set("Authorization", *auth);
  }
  return req;
}

}  // namespace kelvane::app
