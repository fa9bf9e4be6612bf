/*
 * Turns terms into ids and quads into rows of four ids, finding duplicates of both through the
 * same kind of open-addressing index. A quad's terms go through Intern, which tries a small cache
 * before the index, and Store copies the text of a new term; AddIds then looks up the four ids
 * together. Both tables offer the index the position their next element would take, and must
 * append that element when this position comes back, or later lookups would read the wrong one.
 */
#include "rdf/dataset.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"

namespace kelvane::rdf {
namespace internal {

// Slots are reinserted by the hash in their upper half without comparing keys, since the entries
// already differ. The size stays a power of two so that a mask can wrap positions: 16 slots take
// 12 entries, and the thirteenth doubles them to 32.
void PositionIndex::Grow() {
  std::vector<uint64_t> old = std::move(slots_);
  const size_t size = old.empty() ? 16 : old.size() * 2;
  slots_.reserve(size);
  PreferHugePages(slots_.data(), size * sizeof(uint64_t));  // before the zeros touch its pages
  slots_.resize(size);
  const size_t mask = slots_.size() - 1;
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = (slot >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// With no entries the slots are already zero. A table of 4096 slots that held 200 entries is
// released (4096 > 3200), while one that held 300 is zeroed and kept.
void PositionIndex::Clear() {
  if (count_ == 0) return;
  if (slots_.size() > 1024 && slots_.size() > 16 * count_) slots_ = {};
  else std::fill(slots_.begin(), slots_.end(), 0);
  count_ = 0;
}

}  // namespace internal

namespace {

// Texts are stored in blocks that grow with the table, up to a size worth huge pages.
constexpr size_t kFirstBlock = size_t{64} << 10, kLargestBlock = size_t{8} << 20;

}  // namespace

// The default graph takes id 0 without entering the index, which frees 0 to mean "none" in the
// caches.
TermTable::TermTable() { entries_.push_back({"", 0, kDefaultGraphTag}); }

const char* TermTable::Store(std::string_view text) {
  if (text.empty()) return "";
  const size_t size = text.size() + 1;  // with its NUL
  char* at;
  if (size > kFirstBlock / 4) {
    // A long text gets a block of its own; the current block stays open for short ones.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    at = blocks_.back().get();
  } else {
    if (size > block_left_) {
      // Starting from 0, sizes run 64 KiB, 128 KiB and so on up to 8 MiB. What is left of the
      // previous block is abandoned: less than 16 KiB, as longer texts never come here.
      next_block_ = std::clamp(next_block_ * 2, kFirstBlock, kLargestBlock);
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(next_block_));
      block_free_ = blocks_.back().get();
      block_left_ = next_block_;
      PreferHugePages(block_free_, block_left_);
    }
    at = block_free_;
    block_free_ += size;
    block_left_ -= size;
  }
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return at;
}

uint32_t TermTable::Language(std::string_view tag) {
  if (auto it = language_index_.find(tag); it != language_index_.end()) return it->second;
  std::string_view stored(Store(tag), tag.size());
  auto index = static_cast<uint32_t>(languages_.size());
  languages_.push_back(stored);
  language_index_.emplace(stored, index);
  return index;
}

TermId TermTable::Add(std::string_view value, uint32_t extra) {
  uint64_t h = StringHash{}(value) ^ (uint64_t{extra} * 0x9E3779B97F4A7C15ULL);
  uint32_t hash = internal::Fold(h);
  auto next = static_cast<uint32_t>(entries_.size());
  TermId id = index_.FindOrAdd(hash, next, [&](uint32_t i) {
    const Entry& e = entries_[i];
    return e.extra == extra && SameText(std::string_view(e.data, e.size), value);
  });
  if (id == next) entries_.push_back({Store(value), static_cast<uint32_t>(value.size()), extra});
  return id;
}

uint32_t TermTable::Extra(TermKind kind, std::string_view datatype, std::string_view language) {
  switch (kind) {
    case TermKind::kDefaultGraph: return kDefaultGraphTag;
    case TermKind::kIri: return kIriTag;
    case TermKind::kBlank: return kBlankTag;
    case TermKind::kLiteral: break;
  }
  if (!language.empty()) return kLanguageBit | Language(language);
  // An empty datatype would equal the initial empty view, so the id tells whether anything is
  // cached yet. Interning the datatype as an IRI comes back to this method only for its tag, so
  // the recursion ends there.
  if (datatype != last_datatype_ || last_datatype_id_ == kDefaultGraphId) {
    last_datatype_id_ = Intern(TermKind::kIri, datatype);
    last_datatype_ = Get(last_datatype_id_).value;
  }
  return last_datatype_id_;
}

TermId TermTable::Append(const Term& t, uint32_t tag) {
  if (t.IsDefaultGraph()) return kDefaultGraphId;
  auto id = static_cast<TermId>(entries_.size());
  entries_.push_back({Store(t.value), static_cast<uint32_t>(t.value.size()), tag});
  return id;
}

TermId TermTable::Intern(TermKind kind, std::string_view value, std::string_view datatype, std::string_view language) {
  if (kind == TermKind::kDefaultGraph) return kDefaultGraphId;
  const uint32_t extra = Extra(kind, datatype, language);
  // The first and last eight bytes (fewer for a short term), its size and kind pick the slot.
  uint64_t head = 0, tail = 0;
  if (value.size() >= 8) {
    std::memcpy(&head, value.data(), 8);
    std::memcpy(&tail, value.data() + value.size() - 8, 8);
  } else {
    std::memcpy(&head, value.data(), value.size());
  }
  uint64_t mix = (head ^ (tail * 0xE7037ED1A0B428DBULL) ^ (uint64_t{extra} << 32 | value.size())) * 0x9E3779B97F4A7C15ULL;
  Recent& recent = recent_[mix >> 55];
  // Size and first bytes only filter; the tag and full text decide. A term that loses its slot to
  // another is still found by Add.
  if (recent.id != kDefaultGraphId && recent.size == value.size() && recent.head == head) {
    const Entry& e = entries_[recent.id];
    if (e.extra == extra && SameText(std::string_view(e.data, e.size), value)) return recent.id;
  }
  TermId id = Add(value, extra);
  recent = {id, static_cast<uint32_t>(value.size()), head};
  return id;
}

void Dataset::AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) {
  AddIds({terms_.Intern(s), terms_.Intern(p), terms_.Intern(o), terms_.Intern(g)}, where);
}

void Dataset::AddIds(QuadIds q, const StatementOffsets& where) {
  auto next = static_cast<uint32_t>(size());
  static_assert(sizeof(QuadIds) == 16);
  uint32_t hash = internal::Fold(StringHash{}(std::string_view(reinterpret_cast<const char*>(&q), sizeof q)));
  uint32_t at = index_.FindOrAdd(hash, next, [&](uint32_t i) { return ids(i) == q; });
  if (at == next) {
    triples_.push_back({q.s, q.p, q.o});
    // The graph column exists only once a statement lies outside the default graph.
    if (q.g != kDefaultGraphId && !named_graphs_) {
      // Earlier rows are filled in as default graph: after three such statements, a first one in
      // graph g leaves the column as 0, 0, 0, g.
      graphs_.assign(next, kDefaultGraphId);
      named_graphs_ = true;
    }
    if (named_graphs_) graphs_.push_back(q.g);
    if (!first_place_.empty()) first_place_.push_back({});
  }
  if (!(where.g.valid || where.s.valid || where.p.valid || where.o.valid)) return;
  if (first_place_.empty()) first_place_.resize(size());
  PlaceList& list = first_place_[at];
  auto place = static_cast<uint32_t>(places_.size());
  places_.push_back({where, kNone});
  // A repeated quad extends the list of its earlier row. Found at places 0 and 5, it has first 0
  // and last 5, and is read back in that order.
  if (list.last == kNone) list.first = place;
  else places_[list.last].next = place;
  list.last = place;
}

}  // namespace kelvane::rdf
