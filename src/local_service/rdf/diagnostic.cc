#include "rdf/diagnostic.h"

#include "core/hash.h"

namespace kelvane::rdf {
namespace {

// A hash of what `d` says. The texts come from documents, so the hash is seeded (a document
// cannot be made for its findings to collide).
uint64_t HashOfSaid(const Diagnostic& d) {
  const StringHash hash;
  uint64_t h = static_cast<uint64_t>(d.severity);
  auto mix = [&](std::string_view text) { h = (h ^ hash(text)) * 0x9E3779B97F4A7C15ULL; };
  mix(d.kind);
  mix(d.description);
  for (const auto& [key, value] : d.metadata) {
    mix(key);
    mix(value);
  }
  for (const auto& [description, url] : d.links) {
    mix(description);
    mix(url);
  }
  return h ^ (h >> 29);
}

bool SaySame(const Diagnostic& a, const Diagnostic& b) {
  return a.severity == b.severity && a.kind == b.kind && a.description == b.description && a.metadata == b.metadata &&
         a.links == b.links;
}

}  // namespace

void FindingList::Add(Diagnostic d) {
  Item item{0, d.range, d.statement};
  d.range = {};
  d.statement.reset();
  const uint64_t h = HashOfSaid(d);
  auto [at, end] = by_hash_.equal_range(h);
  while (at != end && !SaySame(said_[at->second], d)) ++at;
  if (at != end) {
    item.said = at->second;
  } else {
    item.said = static_cast<uint32_t>(said_.size());
    said_.push_back(std::move(d));
    by_hash_.emplace(h, item.said);
  }
  items_.push_back(item);
}

Diagnostic FindingList::Get(size_t i) const {
  Diagnostic d = said(i);
  d.range = items_[i].range;
  d.statement = items_[i].statement;
  return d;
}

}  // namespace kelvane::rdf
