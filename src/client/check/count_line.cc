/*
 * Redraws and wipes a one-line progress counter with plain writes to a descriptor; while the
 * descriptor stays -1, nothing is ever drawn.
 */
#include "check/count_line.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace kelvane::check {

CountLine::CountLine(int fd) {
  const char* term = std::getenv("TERM");
  if (::isatty(fd) == 1 && (term == nullptr || std::string_view(term) != "dumb")) fd_ = fd;
}

void CountLine::Show(size_t done, size_t found) {
  if (fd_ < 0) return;
  // "\r" and erase-to-end-of-line: the line is redrawn where it stands.
  const std::string text = fmt::format("\r\x1b[KChecked {} of {} documents", done, found);
  shown_ = ::write(fd_, text.data(), text.size()) > 0;
}

void CountLine::Erase() {
  // Without a drawn line there is nothing to wipe, so repeated calls, the destructor's included,
  // write no bytes.
  if (!shown_) return;
  shown_ = false;
  static constexpr std::string_view kErase = "\r\x1b[K";
  (void)!::write(fd_, kErase.data(), kErase.size());
}

}  // namespace kelvane::check
