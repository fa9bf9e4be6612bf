// The transport's framing: one message per line. LineSplitter cuts a byte stream into lines
// and refuses to hold more than a bound of any one line, so an endless line costs no more
// memory than the bound.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelvane::mcp {

// The longest line kept: a longer one is skipped up to its line break and reported as too long.
inline constexpr size_t kMaxLineBytes = size_t{64} << 20;

class LineSplitter {
 public:
  // Called once per line, without its line break (a trailing "\r" dropped too). `too_long`
  // is set, with an empty `line`, for a line whose length passed the bound.
  using LineFunc = std::function<void(std::string_view line, bool too_long)>;

  explicit LineSplitter(size_t max_line_bytes = kMaxLineBytes) : max_(max_line_bytes) {}

  void Feed(std::string_view bytes, const LineFunc& on_line);
  // End of input: hands over a last line that had no line break.
  void Finish(const LineFunc& on_line);

 private:
  void Emit(std::string_view line, const LineFunc& on_line);

  size_t max_;
  std::string partial_;    // the start of a line whose end has not arrived
  bool skipping_ = false;  // inside a line already known to be too long
};

}  // namespace kelvane::mcp
