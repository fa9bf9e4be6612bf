// Errors as values: a message text plus the identities of the sentinel errors
// it wraps, so callers can recognise a cause without comparing texts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane {

// A sentinel error: one shared value, recognised by its address.
struct Sentinel {
  std::string_view text;
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  // The sentinel itself, unwrapped.
  Error(const Sentinel& s) : message_(s.text), kinds_{&s} {}  // NOLINT(google-explicit-constructor)

  // CleanExitError: asks the entry point to exit with `code`, printing nothing.
  static Error CleanExit(int code) {
    Error e{std::string()};
    e.clean_exit_code_ = code;
    return e;
  }
  bool IsCleanExit() const { return clean_exit_code_ >= 0; }
  int ExitCode() const { return clean_exit_code_; }

  const std::string& message() const {
    if (IsCleanExit()) {
      std::fputs("CleanExitError should not be used as a regular error\n", stderr);
      std::abort();
    }
    return message_;
  }

  // True when `s` is this error or any error it wraps (see Wrap).
  bool Is(const Sentinel& s) const {
    for (const Sentinel* k : kinds_)
      if (k == &s) return true;
    return false;
  }
  // True when this error is exactly the sentinel, not a wrapped copy.
  bool IsExactly(const Sentinel& s) const { return kinds_.size() == 1 && kinds_[0] == &s && message_ == s.text; }

  // "context: cause", keeping the cause's identity: Is() still finds the sentinels it wraps.
  Error Wrap(std::string_view context) const& {
    Error e(std::string(context) + ": " + message_);
    e.kinds_ = kinds_;
    return e;
  }
  // A new text around this error that keeps its identity; `text` is the whole message.
  Error WithText(std::string text) const {
    Error e(std::move(text));
    e.kinds_ = kinds_;
    return e;
  }

 private:
  std::string message_;
  std::vector<const Sentinel*> kinds_;
  int clean_exit_code_ = -1;
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace kelvane
