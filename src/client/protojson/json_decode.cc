// The decoder's walk over the document: its root, messages and their fields, lists and maps
// (json_decoder.h has the whole of it), and the entry points of json_decode.h.
#include "protojson/json_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <simdjson.h>

#include "core/memory.h"
#include "protojson/json_decoder.h"
#include "protojson/json_string.h"
#include "protojson/message_arena.h"
#include "protojson/well_known.h"

namespace kelvane::protojson {
namespace {

namespace pb = google::protobuf;
namespace od = simdjson::ondemand;
using FD = pb::FieldDescriptor;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The name the runtime uses for a field's type in its error texts.
std::string TypeName(const FD* f) {
  if (f->message_type() != nullptr) return TypeUrl(f->message_type()->full_name());
  if (f->enum_type() != nullptr) return TypeUrl(f->enum_type()->full_name());
  return pb::FieldDescriptorProto_Type_Name(static_cast<pb::FieldDescriptorProto_Type>(f->type()));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string Failure::Text() const {
  switch (kind) {
    case Kind::kSyntax:
      return detail;
    case Kind::kValue:
      return fmt::format("({}): {}", path, detail);
    case Kind::kField:
      return path.empty() ? detail : fmt::format("({}) {}", path, detail);
  }
  return detail;
}

bool KeySet::Insert(std::string_view key, bool escaped) {
  if (escaped) key = *owned_.emplace_back(std::make_unique<std::string>(key));
  if (listed_ > kListed) return set_.insert(key).second;
  const auto end = list_.begin() + listed_;
  if (std::find(list_.begin(), end, key) != end) return false;
  if (listed_ == kListed) {
    set_.insert(list_.begin(), end);
    set_.insert(key);
  } else {
    list_[listed_] = key;
  }
  ++listed_;
  return true;
}

bool Decoder::Run(simdjson::padded_string_view json, pb::Message& message) {
  root_ = &message;
  const std::string_view text(json.data(), json.size());
  size_t first = 0;
  while (first < text.size() && IsSpace(text[first])) ++first;
  if (first < text.size() && text[first] != '{' && text[first] != '[') return RunScalarRoot(text, message);

  auto doc = parser_.iterate(json);
  if (doc.error()) return Syntax(doc.error());
  doc_ = &doc.value_unsafe();
  od::value root;
  if (auto e = doc.get_value().get(root)) return Syntax(e);
  if (!Value(root, message, nullptr)) return false;
  // A document whose root was read whole must end there.
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == simdjson::SUCCESS) return Syntax(simdjson::TRAILING_CONTENT);
  return true;
}

bool Decoder::RunScalarRoot(std::string_view text, pb::Message& message) {
  simdjson::padded_string wrapped(text.size() + 2);
  wrapped.data()[0] = '[';
  std::memcpy(wrapped.data() + 1, text.data(), text.size());
  wrapped.data()[text.size() + 1] = ']';
  auto doc = parser_.iterate(wrapped);
  if (doc.error()) return Syntax(doc.error());
  doc_ = &doc.value_unsafe();
  od::array array;
  if (auto e = doc.get_array().get(array)) return Syntax(e);
  size_t n = 0;
  for (auto element : array) {
    od::value v;
    if (auto e = element.get(v)) return Syntax(e);
    if (n++ > 0) return Syntax(simdjson::TRAILING_CONTENT);
    if (!Value(v, message, nullptr)) return false;
  }
  if (n == 0) return Syntax(simdjson::EMPTY);
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == simdjson::SUCCESS) return Syntax(simdjson::TRAILING_CONTENT);
  return true;
}

// ---- failures ----------------------------------------------------------------------------------

bool Decoder::Syntax(simdjson::error_code e) {
  if (e == simdjson::DEPTH_ERROR) return TooDeep();
  failure_ = {Failure::Kind::kSyntax, "", fmt::format("invalid JSON: {}", simdjson::error_message(e))};
  return false;
}

bool Decoder::TooDeep() {
  failure_ = {Failure::Kind::kSyntax, "", fmt::format("JSON nested deeper than {} levels", max_depth_)};
  return false;
}

bool Decoder::InvalidValue(std::string_view value, std::string_view type) {
  failure_ = {Failure::Kind::kValue, "", fmt::format("invalid value {} for type {}", value, type)};
  return false;
}

bool Decoder::InvalidValue(std::string_view value, const FD* f) { return InvalidValue(value, TypeName(f)); }

bool Decoder::InvalidValue(std::string_view value, const pb::Descriptor* type) {
  return InvalidValue(value, TypeUrl(type->full_name()));
}

bool Decoder::FieldError(std::string_view key, std::string_view what) {
  failure_ = {Failure::Kind::kField, "", fmt::format("{}: {}", key, what)};
  return false;
}

bool Decoder::Within(std::string_view segment) {
  if (failure_.kind == Failure::Kind::kSyntax) return false;
  if (failure_.path.empty()) {
    failure_.path = segment;
  } else if (failure_.path.front() == '[') {
    failure_.path.insert(0, segment);
  } else {
    failure_.path.insert(0, ".");
    failure_.path.insert(0, segment);
  }
  return false;
}

bool Decoder::WithinIndex(size_t i) { return Within(fmt::format("[{}]", i)); }

// ---- JSON reading helpers ----------------------------------------------------------------------

bool Decoder::Type(od::value& v, od::json_type& t) {
  if (auto e = v.type().get(t)) return Syntax(e);
  return true;
}

bool Decoder::String(od::value& v, std::string& out) {
  od::raw_json_string raw;
  if (auto e = v.get_raw_json_string().get(raw)) return Syntax(e);
  if (auto err = UnescapeJsonString(raw.raw(), out)) {
    failure_ = {Failure::Kind::kSyntax, "", std::string(*err)};
    return false;
  }
  return true;
}

bool Decoder::SkipString(od::value& v) {
  std::string ignored;
  return String(v, ignored);
}

std::string Decoder::Describe(od::value& v) {
  od::json_type t{};
  if (v.type().get(t) == simdjson::SUCCESS) {
    if (t == od::json_type::object) return "{...}";
    if (t == od::json_type::array) return "[...]";
  }
  return std::string(Trim(v.raw_json_token()));
}

bool Decoder::Null(od::value& v, bool& is_null) {
  od::json_type t{};
  if (!Type(v, t)) return false;
  is_null = false;
  if (t != od::json_type::null) return true;
  if (auto e = v.is_null().get(is_null)) return Syntax(e);
  if (!is_null) return Syntax(simdjson::N_ATOM_ERROR);
  return true;
}

bool Decoder::ReadNull(od::value& v) {
  bool is_null = false;
  if (auto e = v.is_null().get(is_null); e || !is_null) return Syntax(e ? e : simdjson::N_ATOM_ERROR);
  return true;
}

bool Decoder::Key(od::raw_json_string raw, std::string& buffer, std::string_view& key) {
  const char* p = raw.raw();
  const char* q = FindQuoteOrBackslash(p);
  if (*q == '"') {
    key = std::string_view(p, static_cast<size_t>(q - p));
    return true;
  }
  if (auto err = UnescapeJsonString(p, buffer)) {
    failure_ = {Failure::Kind::kSyntax, "", std::string(*err)};
    return false;
  }
  key = buffer;
  return true;
}

bool Decoder::WrongKind(od::value& v, od::json_type t, const FD* f) {
  switch (t) {
    case od::json_type::object:
      return InvalidValue("{...}", f);
    case od::json_type::array:
      return InvalidValue("[...]", f);
    case od::json_type::string: {
      std::string s;
      if (!String(v, s)) return false;
      return InvalidValue(fmt::format("\"{}\"", s), f);
    }
    case od::json_type::boolean: {
      bool b = false;
      if (auto e = v.get_bool().get(b)) return Syntax(e);
      return InvalidValue(b ? "true" : "false", f);
    }
    default:
      return InvalidValue(Describe(v), f);
  }
}

// ---- messages ----------------------------------------------------------------------------------

bool Decoder::Value(od::value& v, pb::Message& m, const FD* field) {
  const pb::Descriptor* d = m.GetDescriptor();
  const WellKnown kind = ClassifyWellKnown(d);
  od::json_type t{};
  if (!Type(v, t)) return false;
  // The well-known types have forms of their own; the runtime also reads the plain
  // object form of those whose own form is not an object ({"seconds": 1}, {"value": 2}).
  switch (kind) {
    case WellKnown::kNone:
      break;
    case WellKnown::kAny:
      return Any(v, m);
    case WellKnown::kStruct:
      return Struct(v, m);
    case WellKnown::kValue:
      return StructValue(v, m);
    case WellKnown::kTimestamp:
    case WellKnown::kDuration:
      if (t != od::json_type::object) return Time(v, m);
      break;
    case WellKnown::kFieldMask:
      if (t != od::json_type::object) return FieldMask(v, m);
      break;
    case WellKnown::kListValue:
      if (t != od::json_type::object) return ListValue(v, m);
      break;
    case WellKnown::kWrapper:
      if (t != od::json_type::object) {
        const Nesting nesting(*this, kMessage);
        if (!nesting) return TooDeep();
        return Field(v, m, m.GetReflection(), d->field(0));
      }
      break;
  }
  if (t != od::json_type::object) {
    if (field != nullptr) return WrongKind(v, t, field);
    if (t == od::json_type::array) return FieldError("", "Root element must be a message.");
    return InvalidValue(Describe(v), d);
  }
  return Object(v, m, d);
}

bool Decoder::Object(od::value& v, pb::Message& m, const pb::Descriptor* d) {
  const Nesting nesting(*this, kMessageObject);
  if (!nesting) return TooDeep();
  od::object object;
  if (auto e = v.get_object().get(object)) return Syntax(e);
  return Fields(object, m, d, false);
}

const FD* Decoder::FindField(const pb::Descriptor* d, std::string_view key, int likely) {
  const int n = d->field_count();
  if (likely < n) {
    const FD* f = d->field(likely);
    if (f->json_name() == key || f->name() == key) return f;
  }
  for (int i = 0; i < n; ++i) {
    const FD* f = d->field(i);
    if (f->json_name() == key || f->name() == key) return f;
  }
  return nullptr;
}

bool Decoder::AcceptsNull(const FD* f) {
  if (f->is_repeated()) return false;
  if (f->message_type() != nullptr) return ClassifyWellKnown(f->message_type()) == WellKnown::kValue;
  return f->enum_type() != nullptr && f->enum_type()->full_name() == "google.protobuf.NullValue";
}

bool Decoder::IsArrayWellKnown(const pb::Descriptor* d) {
  const WellKnown k = ClassifyWellKnown(d);
  return k == WellKnown::kValue || k == WellKnown::kListValue;
}

bool Decoder::Fields(od::object& object, pb::Message& m, const pb::Descriptor* d, bool skip_type) {
  const pb::Reflection* r = m.GetReflection();
  int likely = 0;
  // Which fields this object has set, to refuse a second key for the same field.
  const size_t seen_base = seen_.size();
  seen_.resize(seen_base + static_cast<size_t>(d->field_count()));
  struct SeenRelease {
    std::vector<uint8_t>& seen;
    size_t base;
    ~SeenRelease() { seen.resize(base); }
  } release{seen_, seen_base};
  std::string key_buffer;
  for (auto member : object) {
    od::field fv;
    if (auto e = std::move(member).get(fv)) return Syntax(e);
    std::string_view key;
    if (!Key(fv.key(), key_buffer, key)) return false;
    if (skip_type && key == "@type") {
      if (!SkipString(fv.value())) return false;
      continue;
    }
    const FD* f = FindField(d, key, likely);
    if (f == nullptr) return FieldError(key, "Cannot find field.");
    likely = f->index() + 1;
    // An index, not a reference: nested objects grow the vector.
    const size_t seen = seen_base + static_cast<size_t>(f->index());
    if (seen_[seen] != 0) return FieldError(key, "field given more than once.");
    seen_[seen] = 1;
    od::value& value = fv.value();
    od::json_type t{};
    if (!Type(value, t)) return false;
    if (t == od::json_type::null) {
      if (!ReadNull(value)) return false;
      if (!AcceptsNull(f)) continue;  // null leaves the field unset
      if (f->cpp_type() == FD::CPPTYPE_ENUM) {
        r->SetEnumValue(&m, f, 0);
      } else {
        StructNull(*r->MutableMessage(&m, f));
      }
    } else if (f->is_map()) {
      if (t == od::json_type::array) {
        failure_ = {Failure::Kind::kValue, "",
                    fmt::format("invalid value Cannot bind a list to map for field '{}'. for type Map", key)};
        return false;
      }
      if (!Map(value, m, f)) return Within(key);
    } else if (f->is_repeated()) {
      if (!Repeated(value, m, f)) return Within(key);
    } else {
      if (t == od::json_type::array && f->message_type() != nullptr && !IsArrayWellKnown(f->message_type()))
        return FieldError(key, "Proto field is not repeating, cannot start list.");
      if (!Field(value, m, r, f)) return Within(key);
    }
    if (const pb::OneofDescriptor* oneof = f->real_containing_oneof()) {
      for (int i = 0; i < oneof->field_count(); ++i) {
        const FD* other = oneof->field(i);
        if (other != f && seen_[seen_base + static_cast<size_t>(other->index())] == 2) {
          failure_ = {Failure::Kind::kValue, "",
                      fmt::format("invalid value oneof field '{}' is already set. Cannot set '{}' for type oneof",
                                  oneof->name(), key)};
          return false;
        }
      }
      seen_[seen] = 2;
    }
  }
  return true;
}

bool Decoder::Field(od::value& v, pb::Message& m, const pb::Reflection* r, const FD* f) {
  if (f->cpp_type() == FD::CPPTYPE_MESSAGE) return Value(v, *r->MutableMessage(&m, f), f);
  return Scalar(v, m, r, f, false);
}

// ---- lists -------------------------------------------------------------------------------------

bool Decoder::Repeated(od::value& v, pb::Message& m, const FD* f) {
  od::json_type t{};
  if (!Type(v, t)) return false;
  if (t != od::json_type::array) {
    failure_ = {Failure::Kind::kValue, "", fmt::format("invalid value {} for type {}: a repeated field takes a list",
                                                       t == od::json_type::object ? "{...}" : Describe(v), TypeName(f))};
    return false;
  }
  od::array array;
  if (auto e = v.get_array().get(array)) return Syntax(e);
  const pb::Reflection* r = m.GetReflection();
  const bool visiting = visitor_ != nullptr && f == visitor_->field && &m == root_ && f->message_type() != nullptr;
  bool may_defer = deferred_ != nullptr && any_payloads_ == 0 && whole_ == 0 && f->message_type() != nullptr &&
                   ClassifyWellKnown(f->message_type()) == WellKnown::kNone;
  const char* first = nullptr;
  std::unique_ptr<ScratchMessage> scratch;
  std::vector<std::string_view>* texts = nullptr;
  if (visiting) {
    // Each element is decoded into one scratch message for the visitor.
    scratch = std::make_unique<ScratchMessage>(f->message_type());
    may_defer = false;
  }
  size_t i = 0;
  for (auto element : array) {
    od::value ev;
    if (auto e = element.get(ev)) return Syntax(e);
    const char* start = may_defer ? ev.raw_json_token().data() : nullptr;
    if (first == nullptr) first = start;
    bool is_null = false;
    if (!Null(ev, is_null)) return WithinIndex(i);
    if (is_null && (f->message_type() == nullptr || ClassifyWellKnown(f->message_type()) != WellKnown::kValue)) {
      failure_ = {Failure::Kind::kValue, "", fmt::format("invalid value null for type {}: a list holds no null", TypeName(f))};
      return WithinIndex(i);
    }
    if (visiting) {
      if (!Visit(ev, is_null, m, f, *scratch)) return WithinIndex(i);
    } else if (is_null) {
      StructNull(*r->AddMessage(&m, f));
    } else {
      if (may_defer && scratch == nullptr && static_cast<size_t>(start - first) > defer_after_) {
        may_defer = !MayHoldRefusedValue(f->message_type());
        if (may_defer) {
          scratch = std::make_unique<ScratchMessage>(f->message_type());
          if (recording_) texts = &deferred_->Record(m, f);
        }
      }
      if (scratch != nullptr ? !Check(ev, scratch->Next(), f, start, texts) : !Element(ev, m, r, f)) return WithinIndex(i);
    }
    ++i;
  }
  return true;
}

bool Decoder::Visit(od::value& v, bool is_null, pb::Message& m, const FD* f, ScratchMessage& scratch) {
  pb::Message& element = scratch.Next();
  if (is_null) {
    StructNull(element);
  } else {
    ++whole_;
    const bool ok = Value(v, element, f);
    --whole_;
    if (!ok) return false;
  }
  if (visitor_->visit(element)) m.GetReflection()->AddMessage(&m, f)->CopyFrom(element);
  return true;
}

bool Decoder::Check(od::value& v, pb::Message& scratch, const FD* f, const char* start,
                    std::vector<std::string_view>* texts) {
  const bool recording = recording_;
  recording_ = false;
  const bool ok = Value(v, scratch, f);
  recording_ = recording;
  if (!ok) return false;
  if (texts != nullptr) {
    const char* end = nullptr;
    if (auto e = doc_->current_location().get(end)) return Syntax(e);
    texts->emplace_back(start, static_cast<size_t>(end - start));
  }
  return true;
}

bool Decoder::Element(od::value& v, pb::Message& m, const pb::Reflection* r, const FD* f) {
  if (f->cpp_type() == FD::CPPTYPE_MESSAGE) return Value(v, *r->AddMessage(&m, f), f);
  return Scalar(v, m, r, f, true);
}

// ---- maps --------------------------------------------------------------------------------------

bool Decoder::Map(od::value& v, pb::Message& m, const FD* f) {
  od::json_type t{};
  if (!Type(v, t)) return false;
  if (t != od::json_type::object) {
    failure_ = {Failure::Kind::kValue, "",
                fmt::format("invalid value {} for type Map",
                            t == od::json_type::array ? fmt::format("Cannot bind a list to map for field '{}'.", f->json_name())
                                                      : Describe(v))};
    return false;
  }
  const Nesting nesting(*this, kObject);
  if (!nesting) return TooDeep();
  od::object object;
  if (auto e = v.get_object().get(object)) return Syntax(e);
  const pb::Reflection* r = m.GetReflection();
  const FD* key_field = f->message_type()->map_key();
  const FD* value_field = f->message_type()->map_value();
  KeySet keys;
  std::string key_buffer;
  size_t i = 0;
  for (auto member : object) {
    od::field fv;
    if (auto e = std::move(member).get(fv)) return Syntax(e);
    std::string_view key;
    if (!Key(fv.key(), key_buffer, key)) return false;
    if (!keys.Insert(key, key.data() == key_buffer.data())) {
      failure_ = {Failure::Kind::kField, "", fmt::format("{}: Repeated map key: '{}' is already set.", key, key)};
      return Within(fmt::format("[{}]", i));
    }
    const Nesting entry_nesting(*this, kMessage);
    if (!entry_nesting) return TooDeep();
    pb::Message* entry = r->AddMessage(&m, f);
    const pb::Reflection* er = entry->GetReflection();
    if (!MapKey(key, *entry, er, key_field)) return Within(fmt::format("[{}].key", i));
    bool is_null = false;
    if (!Null(fv.value(), is_null)) return false;
    if (is_null && !AcceptsNull(value_field)) {
      // The runtime keeps an entry with the value's default; so do we.
      if (value_field->cpp_type() == FD::CPPTYPE_MESSAGE) er->MutableMessage(entry, value_field);
    } else if (!Field(fv.value(), *entry, er, value_field)) {
      return Within(fmt::format("[{}].value", i));
    }
    ++i;
  }
  return true;
}

// ---- the entry points --------------------------------------------------------------------------

namespace {

Result<> Decode(simdjson::padded_string_view json, pb::Message& message, const DecodeOptions& options,
                od::parser& parser, DeferredElements* deferred, const ElementVisitor* visitor = nullptr) {
  message.Clear();
  Decoder decoder(options, parser, deferred, visitor);
  if (!decoder.Run(json, message)) return Fail(decoder.failure().Text());
  return {};
}

Result<> Decode(simdjson::padded_string_view json, pb::Message& message, const DecodeOptions& options) {
  od::parser parser;
  return Decode(json, message, options, parser, nullptr);
}

void Pad(std::string& json) {
  if (json.capacity() - json.size() < kDecodeTailRoom) json.reserve(json.size() + kDecodeTailRoom);
}

}  // namespace

Result<> DecodeJson(std::string_view json, pb::Message& message, const DecodeOptions& options) {
  const simdjson::padded_string padded(json);
  return Decode(padded, message, options);
}

Result<> DecodeJsonBuffer(std::string& json, pb::Message& message, const DecodeOptions& options) {
  Pad(json);
  return Decode(simdjson::padded_string_view(json.data(), json.size(), json.capacity()), message, options);
}

Result<> DecodeJsonBuffer(std::string& json, pb::Message& message, const ElementVisitor& visitor,
                          const DecodeOptions& options) {
  Pad(json);
  od::parser parser;
  return Decode(simdjson::padded_string_view(json.data(), json.size(), json.capacity()), message, options, parser,
                nullptr, &visitor);
}

struct DeferredElements::Parser {
  od::parser parser;
};

DeferredElements::DeferredElements() = default;
DeferredElements::~DeferredElements() = default;

std::span<const std::string_view> DeferredElements::Of(const pb::Message& message, const FD* field) const {
  auto it = spans_.find({&message, field});
  if (it == spans_.end()) return {};
  return it->second;
}

std::vector<std::string_view>& DeferredElements::Record(const pb::Message& message, const FD* field) {
  return spans_[{&message, field}];
}

void DeferredElements::Reset(std::string text, const DecodeOptions& options) {
  options_ = options;
  text_ = std::move(text);
  Pad(text_);
  end_ = text_.data() + text_.capacity();
  spans_.clear();
}

void DeferredElements::Reset(const char* end, const DecodeOptions& options) {
  options_ = options;
  std::string().swap(text_);
  end_ = end;
  spans_.clear();
}

Result<> DeferredElements::Decode(std::string_view text, pb::Message& element, DeferredElements& nested) const {
  if (!parser_) parser_ = std::make_unique<Parser>();
  nested.Reset(end_, options_);
  // The text lies inside the buffer, which stays readable up to end_: the padding is there.
  const simdjson::padded_string_view padded(text.data(), text.size(), static_cast<size_t>(end_ - text.data()));
  return protojson::Decode(padded, element, options_, parser_->parser, &nested);
}

Result<> DecodeJsonDeferring(std::string json, pb::Message& message, DeferredElements& deferred,
                             const DecodeOptions& options) {
  deferred.Reset(std::move(json), options);
  const std::string& text = deferred.text_;
  od::parser parser;
  return Decode(simdjson::padded_string_view(text.data(), text.size(), text.capacity()), message, options, parser,
                &deferred);
}

}  // namespace kelvane::protojson

// simdjson allocates its parse buffers with `new (std::nothrow) T[n]`; for a large answer the
// index of its structural characters alone is tens of megabytes, filled once from start to
// end. Large requests of this form are asked for on huge pages: filled in 4 KiB pages it costs
// one page fault each, which on virtual machines made up a third of decoding a 60 MB answer.
// Allocation itself is the default operator's, so the default delete[] frees it.
__attribute__((visibility("default"))) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    void* p = ::operator new[](size);
    kelvane::PreferHugePages(p, size);
    return p;
  } catch (...) {
    return nullptr;
  }
}
