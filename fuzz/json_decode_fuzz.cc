// The JSON codec's decoder against the runtime's parser on arbitrary bytes. The first byte
// picks the message type. Whatever ours accepts, the runtime must accept too, to the same
// message (ours is the stricter of the two); what ours writes, both read to the same
// message again. The deferring and the visiting decodes agree with the plain one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/util/field_comparator.h>
#include <google/protobuf/util/message_differencer.h>

#include "codec_test.pb.h"
#include "core/stream.h"
#include "google/rpc/status.pb.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "protojson/json_decode.h"
#include "protojson/json_encode.h"
#include "runtime_oracle.h"

namespace {

namespace pb = google::protobuf;

const pb::Message& Prototype(uint8_t selector) {
  switch (selector % 5) {
    case 0:
      return kelvane::api::v1::Document_Validate_Response::default_instance();
    case 1:
      return kelvane::api::v1::Document_Process_Response::default_instance();
    case 2:
      return google::rpc::Status::default_instance();
    case 3:
      return kelvane::testing::Scalars::default_instance();
    default:
      return kelvane::testing::WellKnown::default_instance();
  }
}

bool Same(const pb::Message& a, const pb::Message& b) {
  pb::util::DefaultFieldComparator comparator;
  comparator.set_treat_nan_as_equal(true);
  pb::util::MessageDifferencer differencer;
  differencer.set_field_comparator(&comparator);
  return differencer.Compare(a, b);
}

// The first list of messages in `type`, if any.
const pb::FieldDescriptor* FirstMessageList(const pb::Descriptor* type) {
  for (int i = 0; i < type->field_count(); ++i) {
    const pb::FieldDescriptor* f = type->field(i);
    if (f->is_repeated() && !f->is_map() && f->message_type() != nullptr) return f;
  }
  return nullptr;
}

[[noreturn]] void Mismatch(const char* what, std::string_view json) {
  std::fprintf(stderr, "%s\ninput: %.*s\n", what, static_cast<int>(json.size()), json.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const pb::Message& prototype = Prototype(data[0]);
  const std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);

  std::unique_ptr<pb::Message> ours(prototype.New());
  const auto plain = kelvane::protojson::DecodeJson(json, *ours);
  {
    // A deferring decode that leaves every list element but the first in the text fails as
    // the plain decode does, or writes the same output.
    std::unique_ptr<pb::Message> lazy(prototype.New());
    kelvane::protojson::DeferredElements held;
    const auto deferring = kelvane::protojson::DecodeJsonDeferring(std::string(json), *lazy, held, {.defer_after = 0});
    if (plain.has_value() != deferring.has_value() || (!plain && plain.error().message() != deferring.error().message()))
      Mismatch("the deferring decode fails differently", json);
    if (plain) {
      std::string a, b;
      kelvane::StringOutput oa(a), ob(b);
      const bool ra = kelvane::protojson::EncodeJson(oa, *ours).has_value();
      const bool rb = kelvane::protojson::EncodeJson(ob, *lazy, &held).has_value();
      if (ra != rb || a != b) Mismatch("the deferring decode writes differently", json);
    }
  }
  if (const pb::FieldDescriptor* list = FirstMessageList(prototype.GetDescriptor())) {
    // A decode that hands the elements of a list to a visitor, keeping every other one, fails
    // as the plain decode does, or sees its elements and keeps the ones it was told to.
    std::unique_ptr<pb::Message> visited(prototype.New());
    std::unique_ptr<pb::Message> want(prototype.New());
    const pb::Reflection* r = want->GetReflection();
    int index = 0;
    bool agree = true;
    const kelvane::protojson::ElementVisitor visitor{list, [&](const pb::Message& element) {
                                                       const bool keep = index % 2 == 0;
                                                       if (plain && (index >= r->FieldSize(*ours, list) ||
                                                                     !Same(element, r->GetRepeatedMessage(*ours, list, index))))
                                                         agree = false;
                                                       ++index;
                                                       return keep;
                                                     }};
    std::string buffer(json);
    const auto visiting = kelvane::protojson::DecodeJsonBuffer(buffer, *visited, visitor);
    if (plain.has_value() != visiting.has_value() || (!plain && plain.error().message() != visiting.error().message()))
      Mismatch("the visiting decode fails differently", json);
    if (plain) {
      want->CopyFrom(*ours);
      r->ClearField(want.get(), list);
      for (int i = 0; i < r->FieldSize(*ours, list); i += 2)
        r->AddMessage(want.get(), list)->CopyFrom(r->GetRepeatedMessage(*ours, list, i));
      if (!agree || index != r->FieldSize(*ours, list) || !Same(*visited, *want))
        Mismatch("the visiting decode sees or keeps other elements", json);
    }
  }
  if (!plain) return 0;

  std::unique_ptr<pb::Message> theirs(prototype.New());
  if (auto r = kelvane::testing::RuntimeDecode(json, *theirs); !r) Mismatch("ours accepts what the runtime refuses", json);
  if (!Same(*ours, *theirs)) Mismatch("ours and the runtime decode to different messages", json);

  std::string written;
  kelvane::StringOutput out(written);
  if (!kelvane::protojson::EncodeJson(out, *ours)) return 0;  // e.g. a Timestamp the encoder refuses
  std::unique_ptr<pb::Message> back(prototype.New());
  if (!kelvane::protojson::DecodeJson(written, *back)) Mismatch("ours cannot read what it wrote", written);
  std::unique_ptr<pb::Message> theirs_back(prototype.New());
  if (!kelvane::testing::RuntimeDecode(written, *theirs_back) || !Same(*back, *theirs_back))
    Mismatch("ours and the runtime read what ours wrote differently", written);
  return 0;
}
