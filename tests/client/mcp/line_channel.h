// Test helpers for speaking to an MCP server line by line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/stream.h"

namespace kelvane::mcp::testing {

// An OutputStream that collects whole lines and hands them out one at a time.
class LineChannel final : public OutputStream {
 public:
  Result<> Write(std::string_view data) override {
    std::lock_guard lock(mu_);
    partial_.append(data);
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
    ready_.notify_all();
    return {};
  }
  // The next line, or nothing when none arrives within `timeout`.
  std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    if (!ready_.wait_for(lock, timeout, [&] { return !lines_.empty(); })) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }
  // Bytes written that did not end with a line break.
  std::string Partial() {
    std::lock_guard lock(mu_);
    return partial_;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  std::string partial_;
};

}  // namespace kelvane::mcp::testing
