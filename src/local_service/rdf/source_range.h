// Places in an uploaded document: byte ranges, and their "L<line>C<col>" text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::rdf {

// A half-open byte range [begin, end) of the uploaded document. `end == begin` with
// `valid == false` means "no place known".
struct SourceRange {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool valid = false;

  static SourceRange Of(size_t begin, size_t end) {
    return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end), true};
  }
  SourceRange Shifted(size_t by) const {
    return valid ? Of(begin + by, end + by) : SourceRange{};
  }
  bool operator==(const SourceRange&) const = default;
};

// Line starts of a document, built once, for turning byte offsets into lines and byte
// columns. Lines end at "\n"; a carriage return before it stays part of its line.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  // 1-based line and byte column of `offset` (an offset past the end counts from the last line).
  std::pair<uint64_t, uint64_t> Position(size_t offset) const;
  // "L<line>C<col>:L<line>C<col>", the end exclusive; empty for an invalid range.
  std::string Format(SourceRange r) const;
  // The byte offset of a 1-based line and byte column, clamped to the text: a column past
  // the end of the text (where a reader reports an error at the end) gives the text's size.
  size_t Offset(uint64_t line, uint64_t column) const;

 private:
  std::vector<size_t> starts_;
  size_t size_ = 0;
};

}  // namespace kelvane::rdf
