/*
 * Routes each open request through the managers in list order and compares IRIs by their text.
 * Both open methods share one search, which differs only in the call made on each manager.
 */
#include "rdfio/resource.h"

namespace kelvane::rdfio {

const Sentinel ErrUnsupportedResource{"resource not supported"};

bool IRI::TermEquals(const Term& other) const {
  const auto* iri = dynamic_cast<const IRI*>(&other);
  return iri != nullptr && iri->text_ == text_;
}

namespace {

// Asks each manager in turn; only the unwrapped not-supported answer moves on.
template <typename T, typename Open>
Result<std::unique_ptr<T>> FirstAnswer(const std::vector<std::shared_ptr<ResourceManager>>& managers, Open open) {
  for (const auto& m : managers) {
    Result<std::unique_ptr<T>> r = open(*m);
    // Any other error ends the search like a success does, so a manager that recognises a name but
    // fails to open it hides the later ones.
    if (!r && r.error().IsExactly(ErrUnsupportedResource)) continue;
    return r;
  }
  // Also the answer for an empty list.
  return Fail(Error(ErrUnsupportedResource));
}

}  // namespace

Result<std::unique_ptr<Reader>> ResourceManagerList::OpenReader(const Context& ctx, const ReaderOptions& options) {
  return FirstAnswer<Reader>(managers_, [&](ResourceManager& m) { return m.OpenReader(ctx, options); });
}

Result<std::unique_ptr<Writer>> ResourceManagerList::OpenWriter(const Context& ctx, const WriterOptions& options) {
  return FirstAnswer<Writer>(managers_, [&](ResourceManager& m) { return m.OpenWriter(ctx, options); });
}

}  // namespace kelvane::rdfio
