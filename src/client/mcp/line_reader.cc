/*
 * Cuts incoming chunks into lines for a callback, carrying an unfinished line over from one Feed
 * to the next. Finish must follow the last Feed, or a last line without a line break is lost.
 */
#include "mcp/line_reader.h"

#include <cstring>

namespace kelvane::mcp {

void LineSplitter::Emit(std::string_view line, const LineFunc& on_line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  on_line(line, false);
}

void LineSplitter::Feed(std::string_view bytes, const LineFunc& on_line) {
  while (!bytes.empty()) {
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    const size_t len = nl == nullptr ? bytes.size() : static_cast<const char*>(nl) - bytes.data();
    std::string_view piece = bytes.substr(0, len);
    // Checked before the append, so partial_ never grows past max_: with max_ 10, 8 bytes held and
    // a piece of 3, 11 > 10 starts the skipping. The swap gives the buffer back, which clear()
    // need not do.
    if (!skipping_ && partial_.size() + piece.size() > max_) {
      skipping_ = true;
      std::string().swap(partial_);
    }
    if (nl == nullptr) {
      if (!skipping_) partial_.append(piece);
      return;
    }
    bytes.remove_prefix(len + 1);
    if (skipping_) {
      skipping_ = false;
      on_line({}, true);
    } else if (partial_.empty()) {
      Emit(piece, on_line);  // the common case: a whole line inside one read, never copied
    } else {
      partial_.append(piece);
      std::string line = std::move(partial_);
      partial_.clear();
      Emit(line, on_line);
    }
  }
}

void LineSplitter::Finish(const LineFunc& on_line) {
  if (skipping_) {
    skipping_ = false;
    on_line({}, true);
  } else if (!partial_.empty()) {
    std::string line = std::move(partial_);
    partial_.clear();
    Emit(line, on_line);
  }
}

}  // namespace kelvane::mcp
