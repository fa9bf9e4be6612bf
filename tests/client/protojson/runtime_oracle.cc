// The protobuf runtime's own JSON converter, kept as the oracle that the codec is compared
// with: the output form as it was first built (deterministic wire encoding, the runtime's
// binary-to-JSON printer, the re-indenter) and the runtime's JSON parser.
//
// The wire stream is printed in field number order, and the runtime sorts map entries only
// in a deterministic serialisation; Any payloads are opaque bytes to the serialiser, so they
// are re-packed deterministically first.
#include "runtime_oracle.h"

#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>

#include "protojson/json_reindent.h"

namespace kelvane::testing {

using protojson::ReindentJson;

namespace {

namespace pb = google::protobuf;

constexpr std::string_view kTypeUrlPrefix = "type.googleapis.com";

pb::util::TypeResolver& Resolver() {
  // Resolves message types from every schema linked into the program.
  static pb::util::TypeResolver* const resolver =
      pb::util::NewTypeResolverForDescriptorPool(std::string(kTypeUrlPrefix), pb::DescriptorPool::generated_pool());
  return *resolver;
}

bool IsAny(const pb::Descriptor* d) { return d->full_name() == pb::Any::descriptor()->full_name(); }

// Which message types reachable from a root type can hold an Any anywhere below them:
// a fixed point over the type graph, which may have cycles (Struct and Value, for one).
class AnyFinder {
 public:
  explicit AnyFinder(const pb::Descriptor* root) {
    std::vector<const pb::Descriptor*> todo{root};
    while (!todo.empty()) {
      const pb::Descriptor* d = todo.back();
      todo.pop_back();
      if (!holds_any_.try_emplace(d, IsAny(d)).second) continue;
      for (int i = 0; i < d->field_count(); ++i)
        if (const pb::Descriptor* t = d->field(i)->message_type()) todo.push_back(t);
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (auto& [d, holds] : holds_any_) {
        if (holds) continue;
        for (int i = 0; i < d->field_count() && !holds; ++i)
          if (const pb::Descriptor* t = d->field(i)->message_type()) holds = holds_any_.at(t);  // every reachable type is a key
        changed |= holds;
      }
    }
  }

  bool MayContainAny(const pb::Descriptor* d) const {
    auto it = holds_any_.find(d);
    return it != holds_any_.end() && it->second;
  }

 private:
  std::unordered_map<const pb::Descriptor*, bool> holds_any_;
};

bool SerializeDeterministic(const pb::Message& m, std::string& out) {
  out.clear();
  pb::io::StringOutputStream sos(&out);
  pb::io::CodedOutputStream cos(&sos);
  cos.SetSerializationDeterministic(true);
  return m.SerializePartialToCodedStream(&cos) && !cos.HadError();
}

void Repack(pb::Message& m, const AnyFinder& finder);

// Re-encodes the payload of one Any deterministically. A payload of an unknown type or
// one that does not parse is left alone; the JSON mapping reports it.
void RepackAny(pb::Message& any) {
  const pb::Descriptor* d = any.GetDescriptor();
  const pb::FieldDescriptor* url_field = d->FindFieldByNumber(pb::Any::kTypeUrlFieldNumber);
  const pb::FieldDescriptor* value_field = d->FindFieldByNumber(pb::Any::kValueFieldNumber);
  if (url_field == nullptr || value_field == nullptr) return;
  const pb::Reflection* r = any.GetReflection();
  const std::string url = r->GetString(any, url_field);
  const std::string::size_type slash = url.rfind('/');
  if (slash == std::string::npos) return;
  const pb::Descriptor* payload_type = pb::DescriptorPool::generated_pool()->FindMessageTypeByName(url.substr(slash + 1));
  if (payload_type == nullptr) return;
  const pb::Message* prototype = pb::MessageFactory::generated_factory()->GetPrototype(payload_type);
  if (prototype == nullptr) return;
  std::unique_ptr<pb::Message> payload(prototype->New());
  if (!payload->ParsePartialFromString(r->GetString(any, value_field))) return;
  Repack(*payload, AnyFinder(payload_type));
  std::string bytes;
  if (SerializeDeterministic(*payload, bytes)) r->SetString(&any, value_field, std::move(bytes));
}

// Re-packs every Any reachable from `m`.
void Repack(pb::Message& m, const AnyFinder& finder) {
  const pb::Descriptor* d = m.GetDescriptor();
  if (IsAny(d)) {
    RepackAny(m);
    return;
  }
  if (!finder.MayContainAny(d)) return;
  const pb::Reflection* r = m.GetReflection();
  std::vector<const pb::FieldDescriptor*> fields;
  r->ListFields(m, &fields);
  for (const pb::FieldDescriptor* f : fields) {
    if (f->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE || !finder.MayContainAny(f->message_type())) continue;
    if (f->is_repeated()) {
      for (int i = 0, n = r->FieldSize(m, f); i < n; ++i) Repack(*r->MutableRepeatedMessage(&m, f, i), finder);
    } else {
      Repack(*r->MutableMessage(&m, f), finder);
    }
  }
}

// The JSON mapping text of `message`, compact.
Result<std::string> MarshalJson(const pb::Message& message) {
  // The runtime logs invalid UTF-8 in strings to stderr while serialising and printing
  // (and drops the bytes); standard error is not its place.
  pb::LogSilencer silence;

  const AnyFinder finder(message.GetDescriptor());
  std::string binary;
  bool serialized = false;
  if (finder.MayContainAny(message.GetDescriptor())) {
    std::unique_ptr<pb::Message> copy(message.New());
    copy->CopyFrom(message);
    Repack(*copy, finder);
    serialized = SerializeDeterministic(*copy, binary);
  } else {
    serialized = SerializeDeterministic(message, binary);
  }
  if (!serialized) return Fail(fmt::format("marshal: cannot encode {}", message.GetDescriptor()->full_name()));

  pb::util::JsonPrintOptions options;
  options.add_whitespace = false;
  options.always_print_primitive_fields = false;
  options.always_print_enums_as_ints = false;
  options.preserve_proto_field_names = false;
  std::string json;
  const std::string type_url = fmt::format("{}/{}", kTypeUrlPrefix, message.GetDescriptor()->full_name());
  pb::util::Status status = pb::util::BinaryToJsonString(&Resolver(), type_url, binary, &json, options);
  if (!status.ok()) {
    const auto text = status.message();
    return Fail(fmt::format("marshal: {}", std::string_view(text.data(), text.size())));
  }
  return json;
}

}  // namespace

Result<std::string> RuntimeOutputForm(const google::protobuf::Message& message) {
  Result<std::string> json = MarshalJson(message);
  if (!json) return std::unexpected(json.error());
  std::string out;
  StringOutput sink(out);
  if (auto r = ReindentJson(*json, sink); !r) return std::unexpected(r.error());
  return out;
}

Result<> RuntimeDecode(std::string_view json, google::protobuf::Message& message) {
  pb::LogSilencer silence;
  // Some inputs trip an internal check of the runtime's parser, which then throws (an Any of
  // a well-known type with a key beside "value", for one): a failure here.
  try {
    auto status = pb::util::JsonStringToMessage(pb::StringPiece(json.data(), json.size()), &message);
    if (!status.ok()) return Fail(std::string(status.message()));
  } catch (const std::exception& e) {
    return Fail(std::string("runtime check failed: ") + e.what());
  }
  return {};
}

}  // namespace kelvane::testing
