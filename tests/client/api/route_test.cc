// Route derivation: the routes of the program's own services, and the derivation rules on a
// small schema built in the test.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "api/api_command.h"
#include "api/arguments.h"
#include "api/route.h"
#include "api/service_command.h"

namespace kelvane::api {
namespace {

// A route as the tests compare it.
struct Row {
  // The first four are plain text: the group name from the package, the command's words, the HTTP
  // method, and the path with its placeholders.
  std::string api, command, method, path;
  std::vector<std::string> query_keys;
  // In path order, which is also the order in which a command's usage line names them.
  std::vector<PathKey> path_keys;
  // The full name of the response message rather than its descriptor, so that an expected row can
  // be written as a literal and a mismatch can be read.
  std::string response;
  bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.api << " " << r.command << " " << r.method << " " << r.path << " query=" << ::testing::PrintToString(r.query_keys)
      << " path=[";
  // Key, type and placeholder are run together, as in itemId=string{p0}.
  for (const PathKey& k : r.path_keys) *os << k.key << "=" << k.type << k.placeholder << " ";
  *os << "] -> " << r.response;
}

// Collects the rows of one service in declaration order. A derivation that fails is recorded as a
// test failure and its row left out, so the remaining routes are still compared.
std::vector<Row> Rows(const google::protobuf::ServiceDescriptor& service) {
  std::vector<Row> rows;
  for (int i = 0; i < service.method_count(); ++i) {
    // A method without an HTTP binding has no route, so it is passed over and not counted as a
    // failure.
    if (!HasHttpBinding(*service.method(i))) continue;
    auto route = DeriveRoute(*service.method(i));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(route) << route.error().message();
    if (route)
      rows.push_back({ApiName(service), route->command, route->method, route->path, route->query_keys, route->path_keys,
                      route->response->full_name()});
  }
  return rows;
}

TEST(Routes, TheServicesGiveTheDocumentedTable) {
  // Shared by document.process and document.validate, whose rows expect the same keys. Query keys
  // are listed in name order.
  const std::vector<std::string> form = {".form.baseUrl", ".form.canonicalize", ".form.captureOffsets",
                                         ".form.services", ".form.sourceRef"};
  // The order of the rows matters too: services as Services() returns them, methods as each
  // service declares them. Changing a service's request fields, bindings or method order therefore
  // means changing this table.
  const std::vector<Row> want = {
      {"v1", "document.process", "POST", "/v1/document.process", form, {}, "kelvane.api.v1.Document_Process_Response"},
      {"v1", "document.export", "POST", "/v1/document.export",
       {".form.baseUrl", ".form.canonicalize", ".form.format", ".form.preferSimpleTypes", ".form.sourceRef"}, {},
       "google.api.HttpBody"},
      {"v1", "document.validate", "POST", "/v1/document.validate", form, {}, "kelvane.api.v1.Document_Validate_Response"},
      {"client_v1", "client.profile", "GET", "/client.v1/profile", {}, {}, "kelvane.api.client_v1.ClientProfileResource"},
      {"examples_v1", "collection.list", "GET", "/examples.v1/collection.list", {".page.limit", ".page.token"}, {},
       "kelvane.api.examples_v1.Collection_ResourceMethod.List.Response.Body"},
      {"examples_v1", "collection/example.list", "GET", "/examples.v1/collection/example.list",
       {".expand", ".filter", ".page.limit", ".page.token"}, {},
       "kelvane.api.examples_v1.CollectionExample_ResourceMethod.List.Response.Body"},
      {"examples_v1", "collection/example/snippet", "GET", "/examples.v1/collection={p0}/example={p1}/snippet={p2}",
       {".expand"},
       {{"collection", "{p0}", "string"}, {"example", "{p1}", "string"}, {"snippet", "{p2}", "string"}},
       "kelvane.api.examples_v1.CollectionExampleSnippet_Resource"},
  };
  std::vector<Row> got;
  for (const auto* service : Services()) {
    auto rows = Rows(*service);
    got.insert(got.end(), rows.begin(), rows.end());
  }
  // One comparison of the whole table, so a route that is missing, added or moved fails as well as
  // one that differs.
  EXPECT_EQ(got, want);
}

// A schema that exercises every rule: nested and recursive messages, repeated scalars and
// messages, maps, well-known types, file parts, request bodies, custom methods, and bindings
// that no command can serve.
constexpr const char* kFixture = R"pb(
  name: "fixture/things.proto"
  package: "fixture.things_v2"
  syntax: "proto3"
  dependency: [ "google/api/annotations.proto", "google/protobuf/timestamp.proto", "google/protobuf/struct.proto",
                "google/protobuf/empty.proto", "wirebind/form_file.proto" ]
  enum_type { name: "Kind" value { name: "KIND_UNSPECIFIED" number: 0 } }
  message_type {
    name: "Node"
    field { name: "label" number: 1 type: TYPE_STRING }
    field { name: "child" number: 2 type: TYPE_MESSAGE type_name: ".fixture.things_v2.Node" }
  }
  message_type {
    name: "Request"
    nested_type {
      name: "LabelsEntry"
      options { map_entry: true }
      field { name: "key" number: 1 type: TYPE_STRING }
      field { name: "value" number: 2 type: TYPE_STRING }
    }
    field { name: "item_id" number: 1 type: TYPE_STRING }
    field { name: "node" number: 2 type: TYPE_MESSAGE type_name: ".fixture.things_v2.Node" }
    field { name: "tags" number: 3 label: LABEL_REPEATED type: TYPE_STRING }
    field { name: "nodes" number: 4 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".fixture.things_v2.Node" }
    field { name: "labels" number: 5 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".fixture.things_v2.Request.LabelsEntry" }
    field { name: "since" number: 6 type: TYPE_MESSAGE type_name: ".google.protobuf.Timestamp" }
    field { name: "extra" number: 7 type: TYPE_MESSAGE type_name: ".google.protobuf.Struct" }
    field { name: "upload" number: 8 type: TYPE_MESSAGE type_name: ".wirebind.FormFile" }
    field { name: "kind" number: 9 type: TYPE_ENUM type_name: ".fixture.things_v2.Kind" }
    field { name: "page_size" number: 10 type: TYPE_INT32 }
  }
  service {
    name: "Service"
    method { name: "Item_Get" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { get: "/v2/items/{item_id}" } } }
    method { name: "ItemHTTPLink_Create" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { custom { kind: "LINK" path: "/v2/{item_id=*}:link" } body: "*" } } }
    method { name: "Item_Update" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { patch: "/v2/{node.label}/{item_id}" body: "nodes" } } }
    method { name: "Ping" input_type: ".google.protobuf.Empty" output_type: ".google.protobuf.Empty"
             options { [google.api.http] { delete: "/v2/ping" } } }
    method { name: "Item_Watch" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node" }
    method { name: "Bad_Pattern" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { get: "/v2/{item_id=items/*}" } } }
    method { name: "Bad_Message" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { get: "/v2/{node}" } } }
    method { name: "Bad_Missing" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { get: "/v2/{node.nope}" } } }
    method { name: "Bad_Repeated" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { get: "/v2/{tags}" } } }
    method { name: "Bad_SameKey" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { get: "/v2/{node.label}/{node.child.label}" } } }
    method { name: "Bad_Open" input_type: ".fixture.things_v2.Request" output_type: ".fixture.things_v2.Node"
             options { [google.api.http] { get: "/v2/{item_id" } } }
  }
)pb";

// Builds the schema above at run time, so the derivation rules can be tested on shapes the
// program's own services do not have.
class FixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    google::protobuf::FileDescriptorProto proto;
    // The text names google.api.http as an extension, which parses only if the generated code for
    // it is linked into the test.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(kFixture, &proto));
    const auto* file = pool_.BuildFile(proto);
    // BuildFile returns null for a schema it rejects, for example when one of the listed
    // dependencies cannot be found.
    ASSERT_NE(file, nullptr);
    service_ = file->service(0);
  }
  // The generated pool serves as underlay: imports such as timestamp.proto are looked up there and
  // need not be built here.
  google::protobuf::DescriptorPool pool_{google::protobuf::DescriptorPool::generated_pool()};
  // Owned by pool_, so it is valid for as long as the fixture is.
  const google::protobuf::ServiceDescriptor* service_ = nullptr;
};

// Covers the first four methods of the fixture, the ones that have a route.
TEST_F(FixtureTest, DerivesRoutesByTheRules) {
  // Command names come from method names: the underscore becomes a dot, capitalised words are
  // split by slashes, and a final Get is dropped. ItemHTTPLink_Create gives item/http/link.create,
  // Item_Get gives item. The group, things_v2, is the last part of the package. Fields go by their
  // JSON names, so item_id becomes itemId, and a nested path variable is keyed by its last field
  // alone: node.label becomes label.
  const std::vector<Row> want = {
      // Recursion stops where Node would repeat itself; maps, repeated messages, Struct and
      // the file part get no key; the Timestamp and the enum do.
      {"things_v2", "item", "GET", "/v2/items/{p0}", {".kind", ".node.label", ".pageSize", ".since", ".tags"},
       {{"itemId", "{p0}", "string"}}, "fixture.things_v2.Node"},
      // body "*": every field outside the path travels in the body, none in the query.
      {"things_v2", "item/http/link.create", "LINK", "/v2/{p0}:link", {}, {{"itemId", "{p0}", "string"}},
       "fixture.things_v2.Node"},
      // A bound nested field leaves its siblings' keys; the body field gets none.
      {"things_v2", "item.update", "PATCH", "/v2/{p0}/{p1}", {".kind", ".pageSize", ".since", ".tags"},
       {{"label", "{p0}", "string"}, {"itemId", "{p1}", "string"}}, "fixture.things_v2.Node"},
      {"things_v2", "ping", "DELETE", "/v2/ping", {}, {}, "google.protobuf.Empty"},
  };
  std::vector<Row> got;
  // Picks methods by position, as do the two checks at the end, so a method inserted among the
  // first five of the fixture shifts them.
  for (int i = 0; i < 4; ++i) {
    auto route = DeriveRoute(*service_->method(i));
    ASSERT_TRUE(route) << route.error().message();
    got.push_back({ApiName(*service_), route->command, route->method, route->path, route->query_keys, route->path_keys,
                   route->response->full_name()});
  }
  EXPECT_EQ(got, want);
  // Ping takes the Empty message, which has no fields that a word could set.
  EXPECT_FALSE(DeriveRoute(*service_->method(3))->takes_arguments);
  // Item_Watch is declared without an HTTP option, so it has no binding to derive from.
  EXPECT_FALSE(HasHttpBinding(*service_->method(4)));
}

// Each error starts with the full method name and goes on to the reason; the whole text is
// compared.
TEST_F(FixtureTest, RejectsBindingsNoCommandCanServe) {
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Bad_Pattern", "fixture.things_v2.Service.Bad_Pattern: unsupported path variable pattern {item_id=items/*}"},
      {"Bad_Message", "fixture.things_v2.Service.Bad_Message: path variable node: node is a message"},
      {"Bad_Missing",
       "fixture.things_v2.Service.Bad_Missing: path variable node.nope: no singular field nope in fixture.things_v2.Node"},
      {"Bad_Repeated",
       "fixture.things_v2.Service.Bad_Repeated: path variable tags: no singular field tags in fixture.things_v2.Request"},
      {"Bad_SameKey", "fixture.things_v2.Service.Bad_SameKey: two path variables share the key label"},
      {"Bad_Open", "fixture.things_v2.Service.Bad_Open: unterminated path variable"},
  };
  for (const auto& [name, error] : want) {
    // Looked up by name, so these methods can be reordered without touching the test.
    auto route = DeriveRoute(*service_->FindMethodByName(name));
    ASSERT_FALSE(route) << name;
    EXPECT_EQ(route.error().message(), error);
  }
}

// A value standing as a whole path segment must not be a dot segment, which resolving the
// reference would remove together with the segment before it.
TEST_F(FixtureTest, DotSegmentValuesAreEscaped) {
  auto item = DeriveRoute(*service_->FindMethodByName("Item_Get"));
  auto update = DeriveRoute(*service_->FindMethodByName("Item_Update"));
  // Checked before the table is built, because its entries point into the two results.
  ASSERT_TRUE(item && update);
  // Only the values . and .. are rewritten: three dots are an ordinary segment, and a query value
  // of .. needs no escape. In the last case the words come in the opposite order to the path, yet
  // each value lands in its own place: label gives %2E and itemId gives %2E%2E.
  const std::vector<std::tuple<const Route*, std::vector<std::string>, std::string>> cases = {
      {&*item, {"itemId=.."}, "/v2/items/%2E%2E"},
      {&*item, {"itemId=."}, "/v2/items/%2E"},
      {&*item, {"itemId=...", ".node.label=.."}, "/v2/items/...?node.label=.."},
      {&*update, {"itemId=..", "label=."}, "/v2/%2E/%2E%2E"},
  };
  for (const auto& [route, words, want] : cases) {
    auto ref = RequestReference(*route, words);
    ASSERT_TRUE(ref) << ref.error().message();
    EXPECT_EQ(*ref, want);
  }
}

// Checks the commands built from the fixture and what running them reports before any request
// could be made.
TEST_F(FixtureTest, TheTreeHasACommandPerBoundMethod) {
  struct NoGetter final : app::ClientManagerGetter {
    Result<app::ClientManager*> Get() override { return Fail("no manager"); }
  } getter;
  auto tree = NewServiceCommand(getter, *service_);
  std::vector<std::string> uses;
  for (const auto& c : tree->Commands()) uses.push_back(c->use);
  EXPECT_EQ(tree->use, "things_v2");
  // Ten commands for eleven methods, since Item_Watch has no binding. Commands with a binding that
  // cannot be served still appear, but without path keys, as there is no route to take them from.
  // For item.update the keys follow the path, label before itemId.
  EXPECT_EQ(uses, (std::vector<std::string>{"item itemId=string", "item/http/link.create itemId=string",
                                            "item.update label=string itemId=string", "ping", "bad.pattern",
                                            "bad.message", "bad.missing", "bad.repeated", "bad.same/key", "bad.open"}));
  // A command whose binding cannot be served says why when run, before anything else.
  auto r = tree->FindChild("bad.open")->run(*tree, Context{}, {});
  ASSERT_FALSE(r);
  // This error and not "no manager" shows that the failed derivation is reported before the getter
  // is asked.
  EXPECT_EQ(r.error().message(), "fixture.things_v2.Service.Bad_Open: unterminated path variable");
  // The getter is the first thing a bound command consults.
  r = tree->FindChild("ping")->run(*tree, Context{}, {"x"});
  ASSERT_FALSE(r);
  // The stray word "x" raises no complaint: the getter's failure comes first.
  EXPECT_EQ(r.error().message(), "no manager");
}

}  // namespace
}  // namespace kelvane::api
