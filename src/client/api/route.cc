#include "api/route.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "google/api/annotations.pb.h"
#include "google/api/http.pb.h"

namespace kelvane::api {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLowerOrDigit(char c) {
  return std::islower(static_cast<unsigned char>(c)) != 0 || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "CollectionExample" -> "collection/example"; an acronym stays one word ("HTTPRule" -> "http/rule").
std::string CamelWords(std::string_view part) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    // A capital starts a word after a small letter or digit, and ends an acronym when a
    // small letter follows it.
    const bool after_small = i > 0 && IsLowerOrDigit(part[i - 1]);
    const bool ends_acronym = i > 0 && IsUpper(part[i - 1]) && i + 1 < part.size() && IsLowerOrDigit(part[i + 1]);
    const bool starts_word = IsUpper(c) && (after_small || ends_acronym);
    if (starts_word) out += '/';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Messages whose JSON form is a single string or number, so one query value can carry them.
bool IsScalarMessage(const Descriptor& d) {
  static const std::set<std::string, std::less<>> kScalar = {
      "google.protobuf.FieldMask",   "google.protobuf.Timestamp",   "google.protobuf.Duration",
      "google.protobuf.DoubleValue", "google.protobuf.FloatValue",  "google.protobuf.Int64Value",
      "google.protobuf.UInt64Value", "google.protobuf.Int32Value",  "google.protobuf.UInt32Value",
      "google.protobuf.BoolValue",   "google.protobuf.StringValue", "google.protobuf.BytesValue"};
  return kScalar.contains(d.full_name());
}

// A file part of a multipart body: never a query value.
constexpr std::string_view kFormFile = "wirebind.FormFile";

// Appends the query key of every scalar and repeated scalar field below `d`, skipping the
// fields bound elsewhere (`bound`, by proto path). Other well-known messages (Struct, Any,
// Value), maps, repeated messages and file parts have no query form and get no key.
void CollectQueryKeys(const Descriptor& d, const std::string& proto_prefix, const std::string& json_prefix,
                      const std::set<std::string>& bound, std::vector<const Descriptor*>& open,
                      std::vector<std::string>& out) {
  for (int i = 0; i < d.field_count(); ++i) {
    const FieldDescriptor& f = *d.field(i);
    const std::string proto_path = proto_prefix + f.name();
    const std::string json_path = json_prefix + "." + f.json_name();
    if (bound.contains(proto_path) || f.is_map()) continue;
    if (f.cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
      out.push_back(json_path);
      continue;
    }
    const Descriptor& m = *f.message_type();
    if (IsScalarMessage(m)) {
      out.push_back(json_path);
    } else if (!f.is_repeated() && m.full_name() != kFormFile && !m.full_name().starts_with("google.protobuf.") &&
               std::find(open.begin(), open.end(), &m) == open.end()) {
      open.push_back(&m);  // a recursive message ends where it would repeat itself
      CollectQueryKeys(m, proto_path + ".", json_path, bound, open, out);
      open.pop_back();
    }
  }
}

// The field that the dotted proto path `path` names below `d`: singular messages on the way,
// a singular non-message field at the end.
Result<const FieldDescriptor*> ResolveVariable(const Descriptor& d, std::string_view path) {
  const Descriptor* current = &d;
  const FieldDescriptor* field = nullptr;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    const std::string name(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (!current) return Fail(fmt::format("path variable {}: {} is not a message", path, field->name()));
    field = current->FindFieldByName(name);
    if (!field || field->is_repeated())
      return Fail(fmt::format("path variable {}: no singular field {} in {}", path, name, current->full_name()));
    if (dot == std::string_view::npos) break;
    current = field->message_type();
    start = dot + 1;
  }
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
    return Fail(fmt::format("path variable {}: {} is a message", path, field->name()));
  return field;
}

std::string HttpMethod(const google::api::HttpRule& rule) {
  using P = google::api::HttpRule::PatternCase;
  switch (rule.pattern_case()) {
    case P::kGet: return "GET";
    case P::kPut: return "PUT";
    case P::kPost: return "POST";
    case P::kDelete: return "DELETE";
    case P::kPatch: return "PATCH";
    case P::kCustom: return rule.custom().kind();
    case P::PATTERN_NOT_SET: break;
  }
  return "";
}

std::string_view PathTemplate(const google::api::HttpRule& rule) {
  using P = google::api::HttpRule::PatternCase;
  switch (rule.pattern_case()) {
    case P::kGet: return rule.get();
    case P::kPut: return rule.put();
    case P::kPost: return rule.post();
    case P::kDelete: return rule.delete_();
    case P::kPatch: return rule.patch();
    case P::kCustom: return rule.custom().path();
    case P::PATTERN_NOT_SET: break;
  }
  return {};
}

}  // namespace

std::string Route::Usage() const {
  std::string out = command;
  for (const PathKey& k : path_keys) out += fmt::format(" {}={}", k.key, k.type);
  return out;
}

std::string CommandName(std::string_view method_name) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t sep = method_name.find('_', start);
    parts.push_back(method_name.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  if (parts.size() > 1 && parts.back() == "Get") parts.pop_back();
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + CamelWords(parts[i]);
  return out;
}

bool HasHttpBinding(const google::protobuf::MethodDescriptor& method) {
  return method.options().HasExtension(google::api::http);
}

Result<Route> DeriveRoute(const google::protobuf::MethodDescriptor& method) {
  const google::api::HttpRule& rule = method.options().GetExtension(google::api::http);
  const Descriptor& request = *method.input_type();
  Route route;
  route.command = CommandName(method.name());
  route.method = HttpMethod(rule);
  route.response = method.output_type();
  route.takes_arguments = request.field_count() > 0;
  if (route.method.empty()) return Fail(fmt::format("{}: the http binding names no method", method.full_name()));

  // Each {field.path} or {field.path=*} variable becomes a numbered placeholder.
  const std::string_view tmpl = PathTemplate(rule);
  std::set<std::string> bound;
  for (size_t pos = 0; pos < tmpl.size();) {
    const size_t open = tmpl.find('{', pos);
    if (open == std::string_view::npos) {
      route.path += tmpl.substr(pos);
      break;
    }
    const size_t close = tmpl.find('}', open);
    if (close == std::string_view::npos)
      return Fail(fmt::format("{}: unterminated path variable", method.full_name()));
    route.path += tmpl.substr(pos, open - pos);
    std::string_view var = tmpl.substr(open + 1, close - open - 1);
    if (const size_t eq = var.find('='); eq != std::string_view::npos) {
      if (var.substr(eq + 1) != "*")
        return Fail(fmt::format("{}: unsupported path variable pattern {{{}}}", method.full_name(), var));
      var = var.substr(0, eq);
    }
    auto field = ResolveVariable(request, var);
    if (!field) return Fail(field.error().Wrap(method.full_name()));
    PathKey key{(*field)->json_name(), fmt::format("{{p{}}}", route.path_keys.size()), (*field)->type_name()};
    if (std::any_of(route.path_keys.begin(), route.path_keys.end(), [&](const PathKey& k) { return k.key == key.key; }))
      return Fail(fmt::format("{}: two path variables share the key {}", method.full_name(), key.key));
    route.path += key.placeholder;
    route.path_keys.push_back(std::move(key));
    bound.emplace(var);
    pos = close + 1;
  }

  // Request fields outside the path and the body travel in the query.
  if (rule.body() != "*") {
    if (!rule.body().empty()) bound.insert(rule.body());
    std::vector<const Descriptor*> open{&request};
    CollectQueryKeys(request, "", "", bound, open, route.query_keys);
    std::sort(route.query_keys.begin(), route.query_keys.end());
  }
  return route;
}

}  // namespace kelvane::api
