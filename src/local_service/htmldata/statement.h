// The statements that Microdata and RDFa markup of a page give, with where the page
// states each part (byte ranges of the page).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::htmldata {

inline constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

struct Term {
  enum class Kind { kIri, kBlank, kLiteral };
  Kind kind = Kind::kLiteral;
  std::string value;     // IRI, blank node label (without "_:") or lexical form
  std::string datatype;  // literals: empty for a plain string
  std::string language;

  static Term Iri(std::string v) { return {Kind::kIri, std::move(v), {}, {}}; }
  static Term Blank(std::string v) { return {Kind::kBlank, std::move(v), {}, {}}; }
  bool operator==(const Term&) const = default;
};

// A half-open byte range [begin, end) of the page.
struct Range {
  size_t begin = 0, end = 0;
  bool operator==(const Range&) const = default;
};

struct Statement {
  Term s, p, o;
  Range s_range, p_range, o_range;
};

// Names blank nodes "<prefix>0", "<prefix>1", ... across one page.
class BlankLabels {
 public:
  explicit BlankLabels(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string Next() { return prefix_ + std::to_string(next_++); }

 private:
  std::string prefix_;
  size_t next_ = 0;
};

}  // namespace kelvane::htmldata
