// Web inputs are fetched at most a few at a time from one host, so that a run over a site
// does not put more load on it than a browser would.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvane::check {

// Web inputs fetched at once from one host.
inline constexpr int kPerHost = 2;

// The host (and port) of an http(s) URL, lower-cased; empty for anything else.
std::string HostOf(std::string_view url);

// Lets at most `limit` holders in per key at once.
class KeyedLimiter {
 public:
  explicit KeyedLimiter(int limit) : limit_(limit) {}
  void Acquire(const std::string& key);
  void Release(const std::string& key);

 private:
  const int limit_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::map<std::string, int> held_;
};

}  // namespace kelvane::check
