/*
 * Converts integer parameters to and from text and loads whole parameter sets. Handlers write
 * directly into the set's members, so defaults are applied only after every string was imported.
 */
#include "rdfio/params.h"

#include <fmt/format.h>

#include <charconv>

namespace kelvane::rdfio {

const Sentinel ErrNoImpliedValue{"missing value"};

std::string_view ToString(ImportValueBehavior behavior) {
  switch (behavior) {
    case ImportValueBehavior::kOverwrite:
      return "OVERWRITE";
  }
  return "";
}

Result<std::vector<std::string>> intScalar::ExportValues() const {
  return std::vector<std::string>{std::to_string(*target_)};
}

Result<> intScalar::ImportValue(std::string_view text) {
  std::string_view digits = text;
  // std::from_chars takes a minus sign but no plus, so "+5" is parsed as "5".
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits[0] == '-') digits = {};  // "+-1" is not a number
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 10);
  if (digits.empty() || end != digits.data() + digits.size() || ec == std::errc::invalid_argument)
    return Fail("parsing " + Quote(text) + ": invalid syntax");
  // Checked after the syntax: from_chars moves past all digits even on overflow, so an oversized
  // number with trailing letters counts as invalid syntax.
  if (ec == std::errc::result_out_of_range) return Fail("parsing " + Quote(text) + ": value out of range");
  *target_ = v;
  return {};
}

Result<> LoadAndApplyParams(Params& params, const std::vector<std::string>& strings) {
  Collection<ParamMeta> collection = params.NewParamsCollection();
  if (auto r = collection.ImportStrings(strings); !r) return r;
  params.ApplyDefaults();
  return {};
}

}  // namespace kelvane::rdfio
