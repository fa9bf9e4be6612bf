// gumbo parses whose memory comes from an arena, given back at once.
#pragma once

#include <gumbo.h>

#include <memory>
#include <string_view>

namespace kelvane::html {

// Parses texts one after another, each tree in the memory of the one before: at most one
// tree is alive, and its memory is reused rather than asked of the system anew.
class GumboParser {
 public:
  GumboParser();
  ~GumboParser();
  GumboParser(const GumboParser&) = delete;
  GumboParser& operator=(const GumboParser&) = delete;

  // The tree of `text` (which must outlive it), with parse errors not collected; it lives
  // until the next Parse or the parser's end (gumbo_destroy_output must not be called on
  // it). Null when gumbo gives no tree, or failed one of its own assertions.
  const GumboOutput* Parse(std::string_view text);
  // Whether gumbo failed an assertion of its own in any parse so far.
  bool failed() const { return failed_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool failed_ = false;
};

}  // namespace kelvane::html
