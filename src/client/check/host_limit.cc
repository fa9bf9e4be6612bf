/*
 * Cuts the host out of a URL and counts holders per key, with Acquire blocking until a Release
 * makes room.
 */
#include "check/host_limit.h"

#include "core/strings.h"

namespace kelvane::check {

std::string HostOf(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return AsciiLower(rest);
}

void KeyedLimiter::Acquire(const std::string& key) {
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return held_[key] < limit_; });
  ++held_[key];
}

void KeyedLimiter::Release(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    if (--held_[key] == 0) held_.erase(key);
  }
  // Waiters for different keys share this condition, so notify_one could wake one whose key is
  // still full.
  freed_.notify_all();
}

}  // namespace kelvane::check
