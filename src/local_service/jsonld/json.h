// A JSON parser that keeps where every value sits in the source text, for messages and
// statement offsets that point into the uploaded document. Neither JSON library of the
// platform keeps value positions in its tree, so this one is our own: a compact tree of
// 8-byte nodes whose strings point into the source unless they hold escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "rdf/source_range.h"

namespace kelvane::jsonld {

enum class JsonType : uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

class JsonDocument;

// A handle to one value of a parsed document; cheap to copy, valid while the document lives.
class JsonValue {
 public:
  JsonValue() = default;
  JsonValue(const JsonDocument* doc, uint32_t index) : doc_(doc), index_(index) {}

  bool valid() const { return doc_ != nullptr; }
  inline JsonType type() const;
  bool IsNull() const { return type() == JsonType::kNull; }
  bool IsBool() const { return type() == JsonType::kTrue || type() == JsonType::kFalse; }
  bool IsNumber() const { return type() == JsonType::kNumber; }
  bool IsString() const { return type() == JsonType::kString; }
  bool IsArray() const { return type() == JsonType::kArray; }
  bool IsObject() const { return type() == JsonType::kObject; }
  bool IsScalar() const { return !IsArray() && !IsObject() && !IsNull(); }

  inline std::string_view String() const;      // decoded text of a string
  inline std::string_view NumberText() const;  // the number as written
  double Number() const;
  bool Bool() const { return type() == JsonType::kTrue; }

  inline size_t size() const;                  // elements of an array, members of an object
  inline JsonValue operator[](size_t i) const;  // element i of an array
  inline JsonValue Key(size_t i) const;         // the key (a string value) of member i of an object
  inline JsonValue Value(size_t i) const;       // the value of member i of an object
  // The value of the last member named `key`, or an invalid handle.
  JsonValue Find(std::string_view key) const;

  // The value's bytes in the parsed text (a string includes its quotes).
  inline rdf::SourceRange Range() const;
  // The source bytes of the value, as written.
  inline std::string_view Raw() const;

 private:
  const JsonDocument* doc_ = nullptr;
  uint32_t index_ = 0;
};

struct JsonSyntaxError {
  std::string message;
  size_t offset = 0;  // the offending byte (or the end of the text)
  size_t length = 1;  // 0 at the end of the text
  // The parse was asked to stop (rdf::StopRequested) before its end: the text may be good.
  bool stopped = false;
};

struct JsonParseOptions {
  size_t max_depth = 512;  // arrays and objects nested deeper are a syntax error
};

class JsonDocument {
 public:
  // Parses `text`, which must outlive the document. A UTF-8 byte order mark is skipped.
  // A request asked to stop (rdf::StopRequested, looked at every rdf::StopCheck::kEvery values)
  // ends the parse with a `stopped` error.
  static std::expected<JsonDocument, JsonSyntaxError> Parse(std::string_view text, JsonParseOptions options = {});

  JsonValue root() const { return JsonValue(this, root_); }
  std::string_view text() const { return text_; }

  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;

 private:
  friend class JsonValue;
  friend class JsonParser;
  // Eight bytes a value: the type sits in the top bits of `begin_type`; `end_extra` holds the
  // end offset, or (top bit set) the index of an Extra, for values that need more: arrays
  // and objects (first child and count) and strings with escapes (their decoded text).
  struct Node {
    uint32_t begin_type, end_extra;
    JsonType type() const { return static_cast<JsonType>(begin_type >> 29); }
    uint32_t begin() const { return begin_type & kOffsetMask; }
    bool has_extra() const { return (end_extra >> 31) != 0; }
    uint32_t extra() const { return end_extra & ~(1u << 31); }
  };
  struct Extra {
    uint32_t end;
    uint32_t a, b;  // decoded string: text offset and length; array/object: first child and count
  };
  static constexpr uint32_t kOffsetMask = (1u << 29) - 1;

  const Node& NodeAt(uint32_t i) const { return nodes_[i]; }
  uint32_t End(const Node& n) const { return n.has_extra() ? extras_[n.extra()].end : n.end_extra; }

 public:
  // Texts longer than this (512 MiB) are refused.
  static constexpr size_t kMaxText = kOffsetMask;

 private:
  JsonDocument() = default;

  std::string_view text_;
  std::vector<Node> nodes_;
  std::vector<Extra> extras_;
  // Arrays: their element nodes; objects: their key nodes (a member's value node always
  // follows its key's).
  std::vector<uint32_t> children_;
  std::string decoded_;  // unescaped strings
  uint32_t root_ = 0;
};

// The accessors are inline: the converter calls them for every value it visits.
inline JsonType JsonValue::type() const { return doc_->nodes_[index_].type(); }

inline std::string_view JsonValue::String() const {
  const auto& n = doc_->nodes_[index_];
  if (n.type() != JsonType::kString) return {};
  if (n.has_extra()) {
    const auto& e = doc_->extras_[n.extra()];
    return std::string_view(doc_->decoded_.data() + e.a, e.b);
  }
  return std::string_view(doc_->text_.data() + n.begin() + 1, n.end_extra - n.begin() - 2);
}

inline std::string_view JsonValue::NumberText() const { return Raw(); }

inline size_t JsonValue::size() const {
  const auto& n = doc_->nodes_[index_];
  return (n.type() == JsonType::kArray || n.type() == JsonType::kObject) ? doc_->extras_[n.extra()].b : 0;
}

inline JsonValue JsonValue::operator[](size_t i) const {
  return JsonValue(doc_, doc_->children_[doc_->extras_[doc_->nodes_[index_].extra()].a + i]);
}
inline JsonValue JsonValue::Key(size_t i) const {
  return JsonValue(doc_, doc_->children_[doc_->extras_[doc_->nodes_[index_].extra()].a + i]);
}
inline JsonValue JsonValue::Value(size_t i) const {
  return JsonValue(doc_, doc_->children_[doc_->extras_[doc_->nodes_[index_].extra()].a + i] + 1);
}

inline rdf::SourceRange JsonValue::Range() const {
  const auto& n = doc_->nodes_[index_];
  return rdf::SourceRange::Of(n.begin(), doc_->End(n));
}

inline std::string_view JsonValue::Raw() const {
  const auto& n = doc_->nodes_[index_];
  return std::string_view(doc_->text_.data() + n.begin(), doc_->End(n) - n.begin());
}

}  // namespace kelvane::jsonld
