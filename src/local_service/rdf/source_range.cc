/*
 * Offsets become line and column by binary search over the sorted line starts; the way back is a
 * clamped lookup.
 */
#include "rdf/source_range.h"

#include <algorithm>

#include <fmt/core.h>

namespace kelvane::rdf {

LineIndex::LineIndex(std::string_view text) : size_(text.size()) {
  starts_.push_back(0);
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) starts_.push_back(i + 1);
}

std::pair<uint64_t, uint64_t> LineIndex::Position(size_t offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  size_t line = static_cast<size_t>(it - starts_.begin());  // >= 1, since starts_[0] == 0
  return {line, offset - starts_[line - 1] + 1};
}

std::string LineIndex::Format(SourceRange r) const {
  if (!r.valid) return {};
  auto [l1, c1] = Position(r.begin);
  auto [l2, c2] = Position(r.end);
  return fmt::format("L{}C{}:L{}C{}", l1, c1, l2, c2);
}

size_t LineIndex::Offset(uint64_t line, uint64_t column) const {
  if (line == 0) line = 1;
  if (line > starts_.size()) line = starts_.size();
  size_t start = starts_[line - 1];
  // No start exceeds `size_`, even after a final newline, so this subtraction cannot wrap.
  return start + static_cast<size_t>(std::min<uint64_t>(column > 0 ? column - 1 : 0, size_ - start));
}

}  // namespace kelvane::rdf
