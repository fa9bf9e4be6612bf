// Routes of the `api` commands, derived from the service descriptors linked into the
// program: one route per method that carries a google.api.http binding.
#pragma once

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kelvane::api {

// A binding variable of the path, filled from a `key=value` word.
struct PathKey {
  std::string key;          // the last JSON name of the variable's field ("collection")
  std::string placeholder;  // its numbered stand-in in Route::path ("{p0}")
  std::string type;         // the field's type as usage shows it ("string")
  bool operator==(const PathKey&) const = default;
};

struct Route {
  std::string command;  // the command's name ("collection/example.list")
  std::string method;   // HTTP method ("GET")
  // The binding's path with its variables replaced by {p0}, {p1}, ... in order of occurrence.
  std::string path;
  // "." followed by the JSON path of each request field that travels in the query, in byte order.
  std::vector<std::string> query_keys;
  std::vector<PathKey> path_keys;  // in order of occurrence in the path
  // False when the request message has no fields: the command then ignores its words.
  bool takes_arguments = true;
  const google::protobuf::Descriptor* response = nullptr;

  // The command's usage line: its name, then "key=type" for each path key.
  std::string Usage() const;
};

// The command name of a method: the words of each "_"-separated part of the method name,
// lower-cased and joined by "/", the parts joined by "."; a final "Get" part is dropped
// (Collection_List -> "collection.list", CollectionExampleSnippet_Get -> "collection/example/snippet").
std::string CommandName(std::string_view method_name);

// The route of `method`, whose options must carry a google.api.http binding. Fails when the
// binding cannot be served by a command (a variable naming no singular scalar field, an
// unsupported variable pattern, two variables with one key).
Result<Route> DeriveRoute(const google::protobuf::MethodDescriptor& method);

// True when `method` has a google.api.http binding.
bool HasHttpBinding(const google::protobuf::MethodDescriptor& method);

}  // namespace kelvane::api
