// A dataset of quads, each kept once with every place in the document where it was stated.
// Terms are interned in a table and quads held as four term ids, so a document's dataset
// takes about as much memory as its text rather than many times it.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/hash.h"
#include "rdf/source_range.h"
#include "rdf/term.h"

namespace kelvane::rdf {

// Where one statement was found: the graph name, subject, predicate and object.
struct StatementOffsets {
  SourceRange g, s, p, o;
};

// Receives quads as a reader produces them. Readers hand over the terms by reference, so a
// sink that only writes them out copies nothing.
class QuadSink {
 public:
  virtual ~QuadSink() = default;
  virtual void AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) = 0;
  void Add(const Quad& q, const StatementOffsets& where) { AddTerms(q.s, q.p, q.o, q.g, where); }
  // Which terms of a quad are blank nodes made by the reader for the item it is reading.
  enum Made : unsigned { kMadeSubject = 1, kMadeObject = 2, kMadeGraph = 4 };
  // A quad holding a blank node that the reader made for the item it is reading (a node
  // without an identifier, a list cell), in the places `made` tells: no quad before that
  // item can equal it, and none after the item's EndScope() can. A sink that removes
  // duplicates may forget such quads at EndScope() instead of keeping them for the whole
  // document (unless it drops the made term, as N-Triples drops the graph).
  virtual void AddScoped(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where,
                         unsigned made) {
    (void)made;
    AddTerms(s, p, o, g, where);
  }
  // A quad that the reader knows no other can equal (a list cell's rdf:first or rdf:rest).
  virtual void AddUnique(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) {
    AddScoped(s, p, o, g, where, kMadeSubject);
  }
  // The end of a top-level item: every blank node made for it is out of use.
  virtual void EndScope() {}
};

// Hands out fresh blank node labels ("b0", "b1", ..., or with another prefix letter), shared
// by every reader of one upload so that blank nodes of different blocks never merge.
class BlankNodeIssuer {
 public:
  explicit BlankNodeIssuer(char prefix = 'b') : prefix_(prefix) {}
  std::string Next() {
    std::string label;
    NextInto(label);
    return label;
  }
  // The next label, written over `label` (whose memory is reused).
  void NextInto(std::string& label) {
    char buf[24] = {prefix_};
    auto end = std::to_chars(buf + 1, buf + sizeof buf, next_++).ptr;
    label.assign(buf, end);
  }

 private:
  char prefix_;
  size_t next_ = 0;
};

using TermId = uint32_t;
inline constexpr TermId kDefaultGraphId = 0;  // every term table starts with the default graph

struct QuadIds {
  TermId s, p, o, g;
  bool operator==(const QuadIds&) const = default;
};

namespace internal {

// Elements in fixed chunks that never move: appending never copies what is already there
// (no doubling peak), and views into the elements stay valid.
template <typename T, size_t kShift = 13>
class ChunkedArray {
 public:
  size_t size() const { return size_; }
  T& operator[](size_t i) { return chunks_[i >> kShift][i & kMask]; }
  const T& operator[](size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  void push_back(const T& v) {
    if ((size_ & kMask) == 0) chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
    chunks_.back()[size_ & kMask] = v;
    ++size_;
  }
  bool empty() const { return size_ == 0; }
  void resize(size_t n) {  // grows only
    while (size_ < n) push_back(T{});
  }

 private:
  static constexpr size_t kChunk = size_t{1} << kShift, kMask = kChunk - 1;
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};

// An open-addressing hash set of 32-bit positions into a table kept by its owner, which
// hashes and compares the keys. Each slot holds the position and its key's 32-bit hash, so
// most mismatches are told apart without reading the key and growing needs no key at all:
// eight bytes an entry where a node-based set spends forty and an allocation.
class PositionIndex {
 public:
  // The position whose key `equal` accepts, if any; else `pos` is added and returned.
  template <typename Equal>
  uint32_t FindOrAdd(uint32_t hash, uint32_t pos, Equal&& equal) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = uint64_t{hash} << 32 | (uint64_t{pos} + 1);
        ++count_;
        return pos;
      }
      if (static_cast<uint32_t>(slot >> 32) == hash && equal(static_cast<uint32_t>(slot) - 1))
        return static_cast<uint32_t>(slot) - 1;
    }
  }
  size_t size() const { return count_; }
  // Forgets every position; a table far larger than what it held is given back.
  void Clear();

 private:
  void Grow();
  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

// A 32-bit hash of a 64-bit one, folding both halves.
inline uint32_t Fold(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

}  // namespace internal

// The distinct terms of a dataset, each stored once; texts in blocks that never move, so
// the views handed out stay valid as long as the table. Each text is followed by a NUL, for
// C libraries (serd) that read them as C strings.
class TermTable {
 public:
  TermTable();
  TermTable(const TermTable&) = delete;
  TermTable& operator=(const TermTable&) = delete;

  TermId Intern(const Term& t) { return Intern(t.kind, t.value, t.datatype, t.language); }
  TermId Intern(TermKind kind, std::string_view value, std::string_view datatype = {},
                std::string_view language = {});
  // What tells `t`'s kind, datatype and language apart, as a number: two terms are the same
  // when their tags and texts are.
  uint32_t Tag(const Term& t) { return Extra(t.kind, t.datatype, t.language); }
  // A new entry for `t` (whose Tag() is `tag`) without looking for an equal one, which
  // Intern() will not find either: for terms compared by their texts (Same) rather than by
  // id, at no cost of a look-up.
  TermId Append(const Term& t, uint32_t tag);
  bool Same(TermId id, uint32_t tag, std::string_view value) const {
    const Entry& e = entries_[id];
    return e.extra == tag && SameText(std::string_view(e.data, e.size), value);
  }
  uint32_t TagOf(TermId id) const { return entries_[id].extra; }
  TermView Get(TermId id) const {
    const Entry& e = entries_[id];
    std::string_view value(e.data, e.size);
    if (e.extra >= kDefaultGraphTag) return {Kind(e.extra), value, {}, {}};
    if (e.extra & kLanguageBit) return {TermKind::kLiteral, value, kRdfLangString, languages_[e.extra & ~kLanguageBit]};
    const Entry& d = entries_[e.extra];
    return {TermKind::kLiteral, value, std::string_view(d.data, d.size), {}};
  }
  size_t size() const { return entries_.size(); }

 private:
  // `extra` tells the kind: a tag for the default graph, IRIs and blank nodes; for a literal
  // the id of its datatype, or with the top bit set the index of its language tag.
  struct Entry {
    const char* data;
    uint32_t size;
    uint32_t extra;
  };
  static constexpr uint32_t kDefaultGraphTag = 0xFFFFFFFD, kIriTag = 0xFFFFFFFE, kBlankTag = 0xFFFFFFFF;
  static constexpr uint32_t kLanguageBit = 0x80000000;
  static TermKind Kind(uint32_t tag) {
    return tag == kIriTag ? TermKind::kIri : tag == kBlankTag ? TermKind::kBlank : TermKind::kDefaultGraph;
  }

  TermId Add(std::string_view value, uint32_t extra);
  uint32_t Extra(TermKind kind, std::string_view datatype, std::string_view language);
  const char* Store(std::string_view text);
  uint32_t Language(std::string_view tag);

  internal::ChunkedArray<Entry> entries_;
  internal::PositionIndex index_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_free_ = nullptr;
  size_t block_left_ = 0;
  size_t next_block_ = 0;
  std::vector<std::string_view> languages_;
  std::unordered_map<std::string_view, uint32_t, StringHash, StringEqual> language_index_;
  // The datatype of the last literal, which is most often the next one's too.
  std::string_view last_datatype_;
  TermId last_datatype_id_ = 0;
  // Terms met lately, found again without the hash table (and its cache misses): a
  // document names the same predicates, types and subjects over and over. Each slot
  // holds a term's size and first bytes, so most mismatches cost no read of the table.
  struct Recent {
    TermId id = kDefaultGraphId;  // none
    uint32_t size = 0;
    uint64_t head = 0;
  };
  std::array<Recent, 512> recent_{};
};

class Dataset final : public QuadSink {
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  // Smaller chunks than the statements', so that a small document's places take little.
  template <typename T>
  using Chunks = internal::ChunkedArray<T, 10>;
  struct Place {
    StatementOffsets where;
    uint32_t next;
  };

 public:
  // The places a statement was found, in the order found.
  class Places {
   public:
    class iterator {
     public:
      const StatementOffsets& operator*() const { return (*places_)[at_].where; }
      const StatementOffsets* operator->() const { return &**this; }
      iterator& operator++() {
        at_ = (*places_)[at_].next;
        return *this;
      }
      bool operator==(const iterator& o) const { return at_ == o.at_; }

     private:
      friend class Places;
      iterator(const Chunks<Place>* places, uint32_t at) : places_(places), at_(at) {}
      const Chunks<Place>* places_;
      uint32_t at_;
    };
    iterator begin() const { return {places_, first_}; }
    iterator end() const { return {places_, kNone}; }
    bool empty() const { return first_ == kNone; }
    const StatementOffsets& front() const { return *begin(); }
    size_t size() const {
      size_t n = 0;
      for (auto it = begin(); it != end(); ++it) ++n;
      return n;
    }

   private:
    friend class Dataset;
    Places(const Chunks<Place>* places, uint32_t first) : places_(places), first_(first) {}
    const Chunks<Place>* places_;
    uint32_t first_;
  };

  Dataset() = default;
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  // Adds the quad unless present; records `where` when it holds any range.
  void AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) override;
  void Add(const Quad& quad, const StatementOffsets& where = {}) { AddTerms(quad.s, quad.p, quad.o, quad.g, where); }
  // The same with terms of this dataset's table (or interned with `terms()`).
  void AddIds(QuadIds q, const StatementOffsets& where = {});

  size_t size() const { return triples_.size(); }
  bool empty() const { return size() == 0; }
  QuadIds ids(size_t i) const {
    const Triple& t = triples_[i];
    return {t.s, t.p, t.o, named_graphs_ ? graphs_[i] : kDefaultGraphId};
  }
  QuadView quad(size_t i) const {
    QuadIds q = ids(i);
    return {terms_.Get(q.s), terms_.Get(q.p), terms_.Get(q.o), terms_.Get(q.g)};
  }
  TermView term(TermId id) const { return terms_.Get(id); }
  TermTable& terms() { return terms_; }
  const TermTable& terms() const { return terms_; }
  bool has_named_graphs() const { return named_graphs_; }
  Places offsets(size_t i) const { return {&places_, i < first_place_.size() ? first_place_[i].first : kNone}; }

 private:
  struct Triple {
    TermId s, p, o;
  };
  struct PlaceList {
    uint32_t first = kNone, last = kNone;
  };

  TermTable terms_;
  internal::ChunkedArray<Triple> triples_;
  bool named_graphs_ = false;
  std::vector<TermId> graphs_;  // each statement's graph, once any is not the default graph
  internal::PositionIndex index_;
  Chunks<PlaceList> first_place_;  // filled once any statement has a place
  Chunks<Place> places_;
};

}  // namespace kelvane::rdf
