#include "protojson/field_path.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelvane::protojson {
namespace {

namespace pb = google::protobuf;

// The name the text format writes for a field: a group's type name, else the field name.
std::string_view TextName(const pb::FieldDescriptor* f) {
  if (f->type() == pb::FieldDescriptor::TYPE_GROUP) return f->message_type()->name();
  return f->name();
}

[[noreturn]] void NotFound(std::string_view segment, std::string_view message) {
  std::fprintf(stderr, "field[=%.*s] not found in message[=%.*s]\n", static_cast<int>(segment.size()), segment.data(),
               static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace

std::string ConvertPathFromTextToJSON(const pb::Descriptor* descriptor, std::string_view path) {
  const pb::Descriptor* message = descriptor;
  // The current field set: all fields of `message`, or the members of one of its oneofs.
  const pb::OneofDescriptor* oneof = nullptr;
  const pb::FieldDescriptor* previous = nullptr;
  std::string out;
  bool first = true;

  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    const std::string_view segment = path.substr(start, dot == std::string_view::npos ? dot : dot - start);

    if (previous != nullptr) {
      message = previous->message_type();
      oneof = nullptr;
      if (message == nullptr) NotFound(segment, previous->full_name());
    }

    const pb::FieldDescriptor* field = nullptr;
    if (oneof != nullptr) {
      for (int i = 0; i < oneof->field_count() && field == nullptr; ++i)
        if (TextName(oneof->field(i)) == segment) field = oneof->field(i);
    } else {
      for (int i = 0; i < message->field_count() && field == nullptr; ++i)
        if (TextName(message->field(i)) == segment) field = message->field(i);
    }

    previous = field;
    if (field != nullptr) {
      if (!first) out += '.';
      out += field->json_name();
      first = false;
    } else {
      oneof = message->FindOneofByName(std::string(segment));
      if (oneof == nullptr) NotFound(segment, message->full_name());
    }

    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace kelvane::protojson
