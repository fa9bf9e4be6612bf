// The encoder writes the indented form directly: no wire encoding, no compact text and no
// second pass over it. Output goes through one buffer handed to the stream every 64 KiB.
#include "protojson/json_encode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/strutil.h>

#include "protojson/json_string.h"
#include "protojson/message_arena.h"
#include "protojson/well_known.h"

namespace kelvane::protojson {
namespace {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

// Prints a message as tab-indented JSON, walking it by reflection and appending to a string.
// EncodeJson first asks the type cache whether the type can hold a refusable value; if so, one
// Encoder runs without a stream before a second one writes. Message picks the form for the type
// and recurses through Fields, Repeated, Map and Singular, and full buffers go out where
// containers close. A false return climbs straight up to Run, and the reason waits in error_ for
// TakeError.
constexpr size_t kFlushAt = 64 * 1024;

// Per message type, its fields in number order (the order of the output), and whether a
// value of the type can hold anything the encoder may refuse. Computed once per type.
struct TypeInfo {
  std::vector<const FD*> fields;
  // When false, EncodeJson skips the dry run, so a type wrongly marked false could be refused
  // after part of its output is out.
  bool may_fail = false;
};

// Entries are filled before the lock is released and are not changed or erased later, so the
// references handed out can be read without it.
class TypeInfoCache {
 public:
  // The lock is held while an entry is built. MayHoldRefusedValue runs under it and must not come
  // back here, as the mutex is not recursive.
  const TypeInfo& Get(const pb::Descriptor* d) {
    std::lock_guard lock(mu_);
    return GetLocked(d);
  }

 private:
  const TypeInfo& GetLocked(const pb::Descriptor* d) {
    if (auto it = infos_.find(d); it != infos_.end()) return *it->second;
    auto info = std::make_unique<TypeInfo>();
    for (int i = 0; i < d->field_count(); ++i) info->fields.push_back(d->field(i));
    // The descriptor lists fields as declared: b = 2 followed by a = 1 is printed as a, b.
    std::sort(info->fields.begin(), info->fields.end(), [](const FD* a, const FD* b) { return a->number() < b->number(); });
    // Taken before the pointer is moved into the map. The TypeInfo itself stays where it is, then
    // and at later rehashes.
    TypeInfo& ref = *info;
    infos_.emplace(d, std::move(info));
    ref.may_fail = MayHoldRefusedValue(d);
    return ref;
  }

  std::mutex mu_;
  // Keyed by address, so a descriptor must live as long as the cache does.
  std::unordered_map<const pb::Descriptor*, std::unique_ptr<TypeInfo>> infos_;
};

TypeInfoCache& Types() {
  // Never deleted, so it can still be used while other static objects are destroyed at exit.
  static TypeInfoCache* const cache = new TypeInfoCache();
  return *cache;
}

// Each writing method expects the buffer to end exactly where its value belongs. Containers put
// the commas and line breaks around their members; a value adds nothing after itself.
class Encoder {
 public:
  // With no stream the output is discarded: a dry run that only looks for refusals (the
  // deferred elements cannot hold any and are passed over).
  Encoder(OutputStream* out, const DeferredElements* deferred) : out_(out), deferred_(deferred) {
    // The buffer is tested only after text has been added, so it overshoots the limit; the extra
    // 4096 bytes take a small overshoot without reallocation.
    if (out_ != nullptr) buf_.reserve(kFlushAt + 4096);
  }

  bool Run(const pb::Message& m) {
    if (!Message(m)) return false;
    buf_ += '\n';
    // Flushes whatever is left, however little, since MaybeFlush holds back anything under the
    // limit.
    return Flush();
  }

  // Set when Run fails: a refusal of the mapping (wrapped "marshal: ") or a write error.
  bool write_failed() const { return write_failed_; }
  // Moves the error out, so it can be taken once.
  Error TakeError() { return std::move(error_); }

 private:
  // Returns false so that callers can return the call itself. write_failed_ stays unset, which
  // tells a refusal from a stream error.
  bool Refuse(std::string text) {
    error_ = Error(fmt::format("marshal: {}", text));
    return false;
  }

  bool Flush() {
    if (out_ == nullptr || buf_.empty()) {
      // A dry run empties the buffer at the same points as a real one, so it does not gather the
      // whole text in memory.
      buf_.clear();
      return true;
    }
    Result<> w = out_->Write(buf_);
    buf_.clear();
    if (!w) {
      error_ = std::move(w.error());
      // What earlier flushes wrote stays in the stream; nothing is rolled back.
      write_failed_ = true;
      return false;
    }
    return true;
  }
  // True without writing below 65536 bytes. Only the ends of containers call this, so a long list
  // of numbers stays in the buffer until its bracket closes.
  bool MaybeFlush() { return buf_.size() < kFlushAt || Flush(); }

  void NewLine() {
    buf_ += '\n';
    buf_.append(static_cast<size_t>(depth_), '\t');
  }
  // Starts with the line break, so the comma after the previous member must already be written.
  void Key(std::string_view name) {
    NewLine();
    AppendJsonString(buf_, name);
    buf_ += ": ";
  }

  // Opens an object or array; `first` tracks whether a member was written.
  void Open(char c) {
    buf_ += c;
    ++depth_;
  }
  void Close(char c, bool empty) {
    // Lowered before the line break, so the bracket lines up with the line that opened it. An
    // empty container gets no break and prints as {} or [].
    --depth_;
    if (!empty) NewLine();
    buf_ += c;
  }

  bool Message(const pb::Message& m) {
    const pb::Descriptor* d = m.GetDescriptor();
    switch (ClassifyWellKnown(d)) {
      case WellKnown::kNone:
        break;
      case WellKnown::kAny:
        return Any(m);
      case WellKnown::kTimestamp:
      case WellKnown::kDuration:
        return Time(m);
      case WellKnown::kFieldMask:
        return FieldMask(m);
      case WellKnown::kStruct:
        return Struct(m);
      case WellKnown::kValue:
        return StructValue(m);
      case WellKnown::kListValue:
        return ListValue(m);
      case WellKnown::kWrapper:
        // A wrapper prints as its bare value. Singular does not ask for presence, so an Int32Value
        // of 0 prints 0.
        return Singular(m, d->field(0));
    }
    Open('{');
    bool empty = true;
    if (!Fields(m, empty)) return false;
    Close('}', empty);
    return MaybeFlush();
  }

  // The present fields of `m` as members of the object being written.
  bool Fields(const pb::Message& m, bool& empty) {
    const pb::Reflection* r = m.GetReflection();
    for (const FD* f : Types().Get(m.GetDescriptor()).fields) {
      if (f->is_repeated()) {
        // A list may have all its elements deferred; going by the field size alone would drop it
        // from the output.
        if (r->FieldSize(m, f) == 0 && Deferred(m, f).empty()) continue;
      } else if (!r->HasField(m, f)) {
        continue;
      }
      if (!empty) buf_ += ',';
      empty = false;
      Key(f->json_name());
      // Must come before the test for repeated fields, which is true of maps as well.
      if (f->is_map()) {
        if (!Map(m, f)) return false;
      } else if (f->is_repeated()) {
        if (!Repeated(m, f)) return false;
      } else if (!Singular(m, f)) {
        return false;
      }
    }
    return true;
  }

  std::span<const std::string_view> Deferred(const pb::Message& m, const FD* f) const {
    if (deferred_ == nullptr || f->cpp_type() != FD::CPPTYPE_MESSAGE) return {};
    return deferred_->Of(m, f);
  }

  // Decoded elements come first and deferred ones after them. The decoder defers from some point
  // in the list onwards, so this is the order of the input.
  bool Repeated(const pb::Message& m, const FD* f) {
    const pb::Reflection* r = m.GetReflection();
    const int n = r->FieldSize(m, f);
    const std::span<const std::string_view> later = Deferred(m, f);
    Open('[');
    for (int i = 0; i < n; ++i) {
      if (i > 0) buf_ += ',';
      NewLine();
      if (!Element(m, f, i)) return false;
    }
    if (!later.empty() && out_ != nullptr) {
      // One element at a time, in a message reused for all of them.
      ScratchMessage scratch(f->message_type());
      // Decoding an element may defer the long lists inside it; their texts are collected here.
      DeferredElements nested;
      const DeferredElements* outer = deferred_;
      for (size_t i = 0; i < later.size(); ++i) {
        // With n = 2 the first deferred element needs a comma, with n = 0 it does not.
        if (n > 0 || i > 0) buf_ += ',';
        NewLine();
        pb::Message& element = scratch.Next();
        if (auto d = outer->Decode(later[i], element, nested); !d) return Refuse(d.error().message());
        // Lookups below this element must go to its own deferred lists. The outer set is put back
        // before the result is tested, so a failure restores it too.
        deferred_ = &nested;
        const bool ok = Message(element);
        deferred_ = outer;
        if (!ok) return false;
      }
    }
    Close(']', n == 0 && later.empty());
    return MaybeFlush();
  }

  // The counterpart of Singular for one list element; a change to how a type prints belongs in
  // both.
  bool Element(const pb::Message& m, const FD* f, int i) {
    const pb::Reflection* r = m.GetReflection();
    switch (f->cpp_type()) {
      case FD::CPPTYPE_INT32:
        fmt::format_to(std::back_inserter(buf_), "{}", r->GetRepeatedInt32(m, f, i));
        return true;
      case FD::CPPTYPE_UINT32:
        fmt::format_to(std::back_inserter(buf_), "{}", r->GetRepeatedUInt32(m, f, i));
        return true;
      case FD::CPPTYPE_INT64:
        // 64-bit integers are quoted because many JSON readers keep numbers as doubles, which
        // cannot hold 9007199254740993 exactly.
        fmt::format_to(std::back_inserter(buf_), "\"{}\"", r->GetRepeatedInt64(m, f, i));
        return true;
      case FD::CPPTYPE_UINT64:
        fmt::format_to(std::back_inserter(buf_), "\"{}\"", r->GetRepeatedUInt64(m, f, i));
        return true;
      case FD::CPPTYPE_FLOAT:
        Float(r->GetRepeatedFloat(m, f, i));
        return true;
      case FD::CPPTYPE_DOUBLE:
        Double(r->GetRepeatedDouble(m, f, i));
        return true;
      case FD::CPPTYPE_BOOL:
        buf_ += r->GetRepeatedBool(m, f, i) ? "true" : "false";
        return true;
      case FD::CPPTYPE_ENUM:
        Enum(f, r->GetRepeatedEnumValue(m, f, i));
        return true;
      case FD::CPPTYPE_STRING: {
        // Filled only when the field is not stored as a std::string; the reference may point to
        // it, so it must live as long.
        std::string scratch;
        const std::string& s = r->GetRepeatedStringReference(m, f, i, &scratch);
        StringOrBytes(f, s);
        return true;
      }
      case FD::CPPTYPE_MESSAGE:
        return Message(r->GetRepeatedMessage(m, f, i));
    }
    return true;
  }

  // Prints the value whether or not it is set. Leaving out unset fields is up to Fields; wrappers,
  // map values and the kinds of a Value rely on defaults being printed.
  bool Singular(const pb::Message& m, const FD* f) {
    const pb::Reflection* r = m.GetReflection();
    switch (f->cpp_type()) {
      case FD::CPPTYPE_INT32:
        fmt::format_to(std::back_inserter(buf_), "{}", r->GetInt32(m, f));
        return true;
      case FD::CPPTYPE_UINT32:
        fmt::format_to(std::back_inserter(buf_), "{}", r->GetUInt32(m, f));
        return true;
      case FD::CPPTYPE_INT64:
        fmt::format_to(std::back_inserter(buf_), "\"{}\"", r->GetInt64(m, f));
        return true;
      case FD::CPPTYPE_UINT64:
        fmt::format_to(std::back_inserter(buf_), "\"{}\"", r->GetUInt64(m, f));
        return true;
      case FD::CPPTYPE_FLOAT:
        Float(r->GetFloat(m, f));
        return true;
      case FD::CPPTYPE_DOUBLE:
        Double(r->GetDouble(m, f));
        return true;
      case FD::CPPTYPE_BOOL:
        buf_ += r->GetBool(m, f) ? "true" : "false";
        return true;
      case FD::CPPTYPE_ENUM:
        Enum(f, r->GetEnumValue(m, f));
        return true;
      case FD::CPPTYPE_STRING: {
        std::string scratch;
        const std::string& s = r->GetStringReference(m, f, &scratch);
        StringOrBytes(f, s);
        return true;
      }
      case FD::CPPTYPE_MESSAGE:
        return Message(r->GetMessage(m, f));
    }
    return true;
  }

  void StringOrBytes(const FD* f, const std::string& s) {
    if (f->type() != FD::TYPE_BYTES) {
      AppendJsonString(buf_, s);
      if (buf_.size() >= kFlushAt) (void)0;  // flushed by the enclosing container
      return;
    }
    // The base64 alphabet has no character that JSON must escape, so the text goes between plain
    // quotes: the bytes of abc give "YWJj".
    std::string encoded;
    pb::Base64Escape(s, &encoded);
    buf_ += '"';
    buf_ += encoded;
    buf_ += '"';
  }

  // Not merged with Double: 0.1f prints as 0.1 here, but widened to a double it would print as
  // 0.10000000149011612.
  void Float(float v) {
    if (std::isfinite(v)) {
      buf_ += pb::SimpleFtoa(v);
    } else {
      NonFinite(v);
    }
  }
  void Double(double v) {
    if (std::isfinite(v)) {
      buf_ += pb::SimpleDtoa(v);
    } else {
      NonFinite(v);
    }
  }
  // JSON has no number tokens for these, hence strings. NaN is tested first because v > 0 is false
  // for it and would give "-Infinity".
  void NonFinite(double v) { buf_ += std::isnan(v) ? "\"NaN\"" : v > 0 ? "\"Infinity\"" : "\"-Infinity\""; }

  void Enum(const FD* f, int number) {
    const pb::EnumDescriptor* e = f->enum_type();
    if (e->full_name() == "google.protobuf.NullValue") {
      buf_ += "null";
      return;
    }
    // A number the enum does not define is printed as a bare number, so it is not lost.
    if (const pb::EnumValueDescriptor* v = e->FindValueByNumber(number)) {
      AppendJsonString(buf_, v->name());
    } else {
      fmt::format_to(std::back_inserter(buf_), "{}", number);
    }
  }

  // ---- maps --------------------------------------------------------------------------------

  bool Map(const pb::Message& m, const FD* f) {
    const pb::Reflection* r = m.GetReflection();
    const int n = r->FieldSize(m, f);
    const FD* key = f->message_type()->map_key();
    const FD* value = f->message_type()->map_value();
    // Pointers into the message, which must not change while they are in use.
    std::vector<const pb::Message*> entries;
    entries.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) entries.push_back(&r->GetRepeatedMessage(m, f, i));
    // Protobuf leaves the order of map entries open; sorting gives equal maps the same text.
    SortByKey(entries, key);
    Open('{');
    bool first = true;
    // An entry whose google.protobuf.Value has no kind is left out, as the runtime does.
    const bool value_is_value = value->message_type() != nullptr && ClassifyWellKnown(value->message_type()) == WellKnown::kValue;
    for (const pb::Message* entry : entries) {
      if (value_is_value && !HasKind(entry->GetReflection()->GetMessage(*entry, value))) continue;
      if (!first) buf_ += ',';
      // Tracks what was written, not the index: if the first entry is left out, the second gets no
      // comma, and if all are, the map prints as {}.
      first = false;
      Key(KeyText(*entry, key));
      if (!Singular(*entry, value)) return false;
    }
    Close('}', first);
    return MaybeFlush();
  }

  // Index 0 is the only oneof of google.protobuf.Value; use this with no other type.
  static bool HasKind(const pb::Message& value) {
    return value.GetReflection()->GetOneofFieldDescriptor(value, value.GetDescriptor()->oneof_decl(0)) != nullptr;
  }

  // Compares keys in their own type, so 2 comes before 10, where sorting the printed keys would
  // put "10" first. False sorts before true.
  static void SortByKey(std::vector<const pb::Message*>& entries, const FD* key) {
    auto by = [&](auto get) {
      std::stable_sort(entries.begin(), entries.end(), [&](const pb::Message* a, const pb::Message* b) {
        return get(*a) < get(*b);
      });
    };
    switch (key->cpp_type()) {
      case FD::CPPTYPE_STRING:
        std::stable_sort(entries.begin(), entries.end(), [&](const pb::Message* a, const pb::Message* b) {
          // Each comparison has its own scratch strings, which live until both references have
          // been compared.
          std::string sa, sb;
          return a->GetReflection()->GetStringReference(*a, key, &sa) < b->GetReflection()->GetStringReference(*b, key, &sb);
        });
        break;
      case FD::CPPTYPE_INT32:
        by([&](const pb::Message& e) { return e.GetReflection()->GetInt32(e, key); });
        break;
      case FD::CPPTYPE_INT64:
        by([&](const pb::Message& e) { return e.GetReflection()->GetInt64(e, key); });
        break;
      case FD::CPPTYPE_UINT32:
        by([&](const pb::Message& e) { return e.GetReflection()->GetUInt32(e, key); });
        break;
      case FD::CPPTYPE_UINT64:
        by([&](const pb::Message& e) { return e.GetReflection()->GetUInt64(e, key); });
        break;
      case FD::CPPTYPE_BOOL:
        by([&](const pb::Message& e) { return e.GetReflection()->GetBool(e, key); });
        break;
      // Protobuf allows no other key types, so a valid map does not get here.
      default:
        break;
    }
  }

  // JSON keys are strings whatever the map's key type. Key adds the quotes, so 64-bit integers go
  // without their own here.
  static std::string KeyText(const pb::Message& e, const FD* key) {
    const pb::Reflection* r = e.GetReflection();
    switch (key->cpp_type()) {
      case FD::CPPTYPE_STRING:
        return r->GetString(e, key);
      case FD::CPPTYPE_INT32:
        return fmt::format("{}", r->GetInt32(e, key));
      case FD::CPPTYPE_INT64:
        return fmt::format("{}", r->GetInt64(e, key));
      case FD::CPPTYPE_UINT32:
        return fmt::format("{}", r->GetUInt32(e, key));
      case FD::CPPTYPE_UINT64:
        return fmt::format("{}", r->GetUInt64(e, key));
      case FD::CPPTYPE_BOOL:
        return r->GetBool(e, key) ? "true" : "false";
      default:
        return "";
    }
  }

  // ---- well-known types --------------------------------------------------------------------

  bool Any(const pb::Message& m) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    const std::string url = r->GetString(m, d->FindFieldByNumber(1));
    const std::string value = r->GetString(m, d->FindFieldByNumber(2));
    if (url.empty()) {
      // A payload without a type cannot be interpreted, whereas an Any with neither prints as {}.
      if (!value.empty()) return Refuse("Invalid Any, the type_url is missing.");
      buf_ += "{}";
      return true;
    }
    const pb::Descriptor* type = nullptr;
    if (!AnyPayloadType(url, type)) return Refuse(AnyTypeError(url));
    std::unique_ptr<pb::Message> payload(pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
    // The partial form accepts a payload that lacks required fields; only bytes that do not parse
    // are refused.
    if (!payload->ParsePartialFromString(value))
      return Refuse(fmt::format("cannot decode the {} payload of an Any", type->full_name()));
    Open('{');
    Key("@type");
    AppendJsonString(buf_, url);
    // Starts as false because "@type" is already written, so the first field gets its comma.
    bool empty = false;
    if (value.empty()) {
      // An empty payload shows its type alone, a well-known one included.
    } else if (ClassifyWellKnown(type) != WellKnown::kNone) {
      buf_ += ',';
      Key("value");
      if (!Message(*payload)) return false;
    } else if (!Fields(*payload, empty)) {
      return false;
    }
    Close('}', false);
    return MaybeFlush();
  }

  bool Time(const pb::Message& m) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    // Index 0 is seconds and 1 is nanos in Timestamp and Duration alike.
    const int64_t seconds = r->GetInt64(m, d->field(0));
    const int32_t nanos = r->GetInt32(m, d->field(1));
    std::string text, error;
    const bool ok = ClassifyWellKnown(d) == WellKnown::kTimestamp ? FormatTimestamp(seconds, nanos, text, error)
                                                                  : FormatDuration(seconds, nanos, text, error);
    if (!ok) return Refuse(error);
    AppendJsonString(buf_, text);
    return true;
  }

  bool FieldMask(const pb::Message& m) {
    const pb::Reflection* r = m.GetReflection();
    const FD* f = m.GetDescriptor()->field(0);
    std::vector<std::string> paths;
    for (int i = 0, n = r->FieldSize(m, f); i < n; ++i) paths.push_back(r->GetRepeatedString(m, f, i));
    std::string text, error;
    // The paths become one string, so a single one that cannot be expressed refuses the whole
    // mask.
    if (!FormatFieldMask(paths, text, error)) return Refuse(error);
    AppendJsonString(buf_, text);
    return true;
  }

  // The only field is a map of Values, so keys come out sorted and entries with no kind are left
  // out.
  bool Struct(const pb::Message& m) { return Map(m, m.GetDescriptor()->field(0)); }

  // Nothing is left out here, unlike in Struct: an element with no kind prints as {} and the
  // indexes of the others hold.
  bool ListValue(const pb::Message& m) { return Repeated(m, m.GetDescriptor()->field(0)); }

  // A Value with no kind set prints as {}, and a non-finite number as its string form, as
  // the runtime prints them.
  bool StructValue(const pb::Message& m) {
    const pb::Reflection* r = m.GetReflection();
    const FD* f = r->GetOneofFieldDescriptor(m, m.GetDescriptor()->oneof_decl(0));
    if (f == nullptr) {
      buf_ += "{}";
      return true;
    }
    // The kind set in the oneof decides the form: null_value goes through Enum and prints null,
    // struct_value comes back through Message.
    return Singular(m, f);
  }

  OutputStream* out_;
  // Points to the set that belongs to the message being written; Repeated swaps it for each
  // deferred element.
  const DeferredElements* deferred_;
  std::string buf_;
  // Containers open, which is also the number of tabs after a line break.
  int depth_ = 0;
  Error error_{""};
  bool write_failed_ = false;
};

}  // namespace

// The message must not change during the call, or the second run could refuse what the first one
// passed. A stream error can still leave part of the text written.
Result<> EncodeJson(OutputStream& out, const pb::Message& message, const DeferredElements* deferred) {
  // Types that can hold a refusable value get a dry run first, so that a refusal writes
  // nothing.
  if (Types().Get(message.GetDescriptor()).may_fail) {
    // A separate Encoder, so the real run starts with an empty buffer and at depth 0.
    Encoder dry(nullptr, deferred);
    if (!dry.Run(message)) return Fail(dry.TakeError());
  }
  Encoder encoder(&out, deferred);
  if (!encoder.Run(message)) return Fail(encoder.TakeError());
  return {};
}

}  // namespace kelvane::protojson
