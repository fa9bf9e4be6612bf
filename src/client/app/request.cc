// Request building: endpoint resolution, identification and the access token rules.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// The whole token file. A directory, or a device that never ends, fails with the system's
// reason instead of reading as an empty or endless token.
Result<std::string> ReadTokenFile(const std::string& path) {
  constexpr size_t kMaxFileBytes = 1 << 20;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(OsError("open", path, errno));
  std::string content;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Fail(OsError("read", path, err));
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    if (content.size() > kMaxFileBytes) {
      ::close(fd);
      return Fail(fmt::format("read {}: file too large (over {} bytes)", path, kMaxFileBytes));
    }
  }
  ::close(fd);
  return content;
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
    auto content = ReadTokenFile(token_flag.substr(1));
    if (!content) return Fail(content.error().Wrap("read auth token file"));
    std::string_view text = TrimSpace(*content);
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
