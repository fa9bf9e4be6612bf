// The compiled schemas: what their descriptors hold and how their messages print.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/struct.pb.h>

#include "core/stream.h"
#include "google/api/annotations.pb.h"
#include "google/api/field_behavior.pb.h"
#include "google/api/resource.pb.h"
#include "google/rpc/error_details.pb.h"
#include "kelvane/api/client_v1/client_profile__resource.pb.h"
#include "kelvane/api/examples_v1/collection__resource.pb.h"
#include "kelvane/api/examples_v1/collection_example_snippet__resource.pb.h"
#include "kelvane/api/v1/document_export.pb.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "protojson/json_output.h"
#include "wenmoor/shared/meta/transport/pagination.pb.h"
#include "wirebind/form_file.pb.h"
#include "wirebind/options.pb.h"

namespace {

namespace pb = google::protobuf;
namespace v1 = kelvane::api::v1;
namespace ex = kelvane::api::examples_v1;
namespace cv1 = kelvane::api::client_v1;

// The generated pool holds the schemas compiled into this binary, so lookups here test what was
// really linked.
const pb::DescriptorPool& Pool() { return *pb::DescriptorPool::generated_pool(); }

// These are import paths as the schemas were compiled, not paths on disk. A new schema has to be
// listed to be covered by the tests that loop over this list. The order counts as well:
// FieldOptionValues compares names in the order in which it walks these files.
const std::vector<std::string> kSchemaFiles = {
    "wirebind/form_file.proto",
    "wirebind/options.proto",
    "wenmoor/shared/meta/transport/pagination.proto",
    "kelvane/api/v1/shared.proto",
    "kelvane/api/v1/document_process.proto",
    "kelvane/api/v1/document_export.proto",
    "kelvane/api/v1/document_validate.proto",
    "kelvane/api/v1/service.proto",
    "kelvane/api/client_v1/client_profile__resource.proto",
    "kelvane/api/client_v1/service.proto",
    "kelvane/api/examples_v1/collection__resource.proto",
    "kelvane/api/examples_v1/collection__method.proto",
    "kelvane/api/examples_v1/collection_example__resource.proto",
    "kelvane/api/examples_v1/collection_example__method.proto",
    "kelvane/api/examples_v1/collection_example_snippet__resource.proto",
    "kelvane/api/examples_v1/collection_example_snippet__method.proto",
    "kelvane/api/examples_v1/service.proto",
};

// Returns what the writer put into the string, even after a failure, which is recorded as a test
// failure of its own. EXPECT is used because ASSERT would need a function that returns void.
std::string JsonOutputForm(const pb::Message& m) {
  std::string s;
  kelvane::StringOutput out(s);
  auto r = kelvane::protojson::WriteJsonOutputForm(out, m);
  EXPECT_TRUE(r) << r.error().message();
  return s;
}

TEST(Registry, MessagesResolveByNameFromTheGeneratedPool) {
  // Only the name refers to some of these: they are there because every generated
  // object is linked whole.
  for (const char* name : {"google.rpc.ErrorInfo", "google.rpc.BadRequest", "google.rpc.Status", "google.api.HttpBody",
                           "kelvane.api.v1.Document_Validate_Response", "kelvane.api.v1.Document_Export_Request",
                           "wirebind.FormFileStub", "wirebind.FieldMaskPaths",
                           "wenmoor.shared.meta.transport.PaginationResponseMeta",
                           "kelvane.api.client_v1.ClientProfileResourceMethod.Get.Request",
                           "kelvane.api.examples_v1.CollectionExample_ResourceMethod.List.Response.Body"}) {
    SCOPED_TRACE(name);
    // The lookup uses nothing but the name, so it finds null if the linker left out the object
    // file that registers the message.
    const pb::Descriptor* d = Pool().FindMessageTypeByName(name);
    ASSERT_NE(d, nullptr);
    // A descriptor alone is not enough to create a message. The prototype shows that the generated
    // class is there too.
    EXPECT_NE(pb::MessageFactory::generated_factory()->GetPrototype(d), nullptr);
  }
  for (const std::string& file : kSchemaFiles) EXPECT_NE(Pool().FindFileByName(file), nullptr) << file;
}

// The JSON printer follows number order; the schemas declare fields in that order so
// that JSON output lists them in declaration order.
void ExpectNumberOrder(const pb::Descriptor* d) {
  // Starts at 1 because each field is compared with the one before it; a message with fewer than
  // two fields has nothing to compare.
  for (int i = 1; i < d->field_count(); ++i)
    EXPECT_LT(d->field(i - 1)->number(), d->field(i)->number()) << d->full_name() << "." << d->field(i)->name();
  // Nested types are declared inside one another, so the recursion follows a finite tree, even
  // where a field refers back to its own type.
  for (int i = 0; i < d->nested_type_count(); ++i) ExpectNumberOrder(d->nested_type(i));
}

TEST(Descriptors, FieldsAreDeclaredInNumberOrder) {
  std::vector<std::string> files = kSchemaFiles;
  // Added to a copy, so the tests that walk kSchemaFiles for options do not see these Google
  // files.
  files.insert(files.end(), {"google/rpc/status.proto", "google/rpc/error_details.proto", "google/api/httpbody.proto"});
  for (const std::string& name : files) {
    const pb::FileDescriptor* f = Pool().FindFileByName(name);
    // The pointer is used on the next line, so a missing file has to stop the test here.
    ASSERT_NE(f, nullptr) << name;
    for (int i = 0; i < f->message_type_count(); ++i) ExpectNumberOrder(f->message_type(i));
  }
}

// One expected field. Changing the number breaks data already encoded, changing the JSON name
// breaks JSON clients, and changing presence decides whether a zero or empty value can be told
// from an unset one.
struct FieldCase {
  const char* message;
  const char* field;
  int number;
  const char* json_name;
  bool presence;       // explicit presence (message, optional, oneof member)
  const char* oneof;   // real (not synthetic) oneof, or ""
  bool repeated;
};

TEST(Descriptors, FieldNumbersNamesAndPresence) {
  // Presence is false for repeated fields and for plain fields such as format, where the default
  // value and "not set" look the same. It is true for messages, for members of a oneof, and for
  // scalars marked optional, such as base_url.
  const FieldCase cases[] = {
      {"kelvane.api.v1.Document_Process_Request", "form", 4, "form", true, "", false},
      {"kelvane.api.v1.Document_Process_Request.Form", "source_file", 1, "sourceFile", true, "source", false},
      {"kelvane.api.v1.Document_Process_Request.Form", "source_ref", 2, "sourceRef", true, "source", false},
      {"kelvane.api.v1.Document_Process_Request.Form", "base_url", 3, "baseUrl", true, "", false},
      {"kelvane.api.v1.Document_Process_Request.Form", "capture_offsets", 4, "captureOffsets", true, "", false},
      {"kelvane.api.v1.Document_Process_Request.Form", "services", 7, "services", false, "", true},
      {"kelvane.api.v1.Document_Validate_Request.Form", "canonicalize", 5, "canonicalize", true, "", false},
      {"kelvane.api.v1.Document_Export_Request.Form", "canonicalize", 4, "canonicalize", true, "", false},
      {"kelvane.api.v1.Document_Export_Request.Form", "format", 6, "format", false, "", false},
      {"kelvane.api.v1.Document_Export_Request.Form", "prefer_simple_types", 7, "preferSimpleTypes", true, "", false},
      {"kelvane.api.v1.Document_Process_Response.Source", "content_length", 2, "contentLength", false, "", false},
      {"kelvane.api.v1.Document_Process_Response.Dataset.Graph", "g", 1, "g", true, "", false},
      {"kelvane.api.v1.Document_Process_Response.Dataset.Graph", "resource_messages", 3, "resourceMessages", false, "",
       true},
      {"kelvane.api.v1.Document_Process_Response.Dataset.Graph.Statement.SourceOffset", "o", 4, "o", true, "", false},
      {"kelvane.api.v1.Document_Validate_Response.Message.MessageScope", "service", 2, "service", true, "scope", false},
      {"kelvane.api.v1.Document_Validate_Response.Message.MessageScope", "graph_statement", 4, "graphStatement", true,
       "scope", false},
      {"kelvane.api.v1.Shared.MessageInfo", "severity", 2, "severity", false, "", false},
      {"kelvane.api.v1.Shared.Term.P", "iri", 2, "iri", true, "term", false},
      {"kelvane.api.v1.Shared.Term.Literal", "language_tag", 3, "languageTag", true, "tag", false},
      {"wirebind.FormFileStub", "body", 1, "body", false, "", false},
      {"wirebind.FormFileStub", "content_type", 3, "contentType", true, "", false},
      {"wenmoor.shared.meta.transport.PaginationResponseMeta.Count", "min_value", 2, "minValue", true, "value_", false},
      {"kelvane.api.client_v1.ClientProfileResource", "data", 3, "data", true, "", false},
      {"kelvane.api.client_v1.ClientProfileResource.Data.Authority", "workspace_token", 4, "workspaceToken", true,
       "oneof_authority", false},
      {"kelvane.api.examples_v1.CollectionExample_ResourceMethod.List.Request", "expand", 2, "expand", true, "", false},
      {"kelvane.api.examples_v1.CollectionExample_ResourceMethod.List.Request", "filter", 4, "filter", true, "", false},
      {"kelvane.api.examples_v1.CollectionExampleSnippet_ResourceData.Document", "body_bytes", 3, "bodyBytes", false,
       "", false},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.message) + "." + c.field);
    const pb::Descriptor* d = Pool().FindMessageTypeByName(c.message);
    ASSERT_NE(d, nullptr);
    const pb::FieldDescriptor* f = d->FindFieldByName(c.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->number(), c.number);
    // The JSON name is the lower camel case form: source_file becomes sourceFile.
    EXPECT_EQ(f->json_name(), c.json_name);
    EXPECT_EQ(f->has_presence(), c.presence);
    EXPECT_EQ(f->is_repeated(), c.repeated);
    // A proto3 optional field sits in a hidden oneof of its own. real_containing_oneof() returns
    // null for that one, so base_url compares with "" while source_file gives "source".
    const pb::OneofDescriptor* o = f->real_containing_oneof();
    EXPECT_EQ(o ? o->name() : "", c.oneof);
  }
  // Numbers that the wire format leaves unused.
  const std::pair<const char*, int> gaps[] = {
      {"kelvane.api.v1.Document_Process_Request.Form", 6},
      {"kelvane.api.v1.Document_Validate_Request.Form", 6},
      {"kelvane.api.v1.Document_Export_Request.Form", 5},
      {"kelvane.api.v1.Document_Validate_Response.Message.MessageScope", 1},
      {"kelvane.api.v1.Shared.Term.P", 1},
      {"kelvane.api.client_v1.ClientProfileResource", 2},
      {"kelvane.api.client_v1.ClientProfileResource.Data.Authority", 3},
  };
  // A null result means that no field has the number. The Form of Document_Process_Request, for
  // example, has fields 4 and 7 but must not have a 6; giving the number to a field would fail
  // here.
  for (auto [message, number] : gaps) {
    const pb::Descriptor* d = Pool().FindMessageTypeByName(message);
    ASSERT_NE(d, nullptr) << message;
    EXPECT_EQ(d->FindFieldByNumber(number), nullptr) << message << " " << number;
  }
  // Shared serves as a scope for nested types such as MessageInfo and Term, and holds no data
  // itself.
  EXPECT_EQ(Pool().FindMessageTypeByName("kelvane.api.v1.Shared")->field_count(), 0);
  EXPECT_EQ(Pool().FindFileByName("wirebind/options.proto")->syntax(), pb::FileDescriptor::SYNTAX_PROTO2);
}

TEST(Descriptors, SeverityValues) {
  // The enum is wrapped in a message of its own. Protobuf puts enum values in the scope around the
  // enum, so without the wrapper short names such as ERROR could clash with those of another enum.
  const pb::EnumDescriptor* e = v1::Shared::MessageInfo::SeverityEnum::Value_descriptor();
  const std::pair<const char*, int> values[] = {{"VALUE_UNSPECIFIED", 0}, {"DEBUG", 1}, {"INFO", 2},
                                                {"WARNING", 3},           {"ERROR", 4}, {"FATAL", 5}};
  // The loop below reads six values by index, so a shorter enum must stop the test first.
  ASSERT_EQ(e->value_count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(e->value(i)->name(), values[i].first);
    EXPECT_EQ(e->value(i)->number(), values[i].second);
  }
}

TEST(Options, BindingOptionsAreDeclaredWithTheirNumbers) {
  // A descriptor set built from the schemas carries the four extensions.
  pb::FileDescriptorSet set;
  // CopyTo turns the linked descriptor back into its message form, the same form that a descriptor
  // set file holds.
  for (const std::string& name : kSchemaFiles) Pool().FindFileByName(name)->CopyTo(set.add_file());
  // The number is the key, so the result is sorted and does not depend on the order of the files.
  // If two extensions shared a number, the later one would replace the earlier, and the comparison
  // below would fail.
  std::map<int, std::string> found;
  // This reads extensions declared at the top level of a file. The extendee is a full name with a
  // leading dot, which is why a dot follows the "@" in the expected text.
  for (const auto& file : set.file())
    for (const auto& ext : file.extension()) found[ext.number()] = file.package() + "." + ext.name() + "@" + ext.extendee();
  // The whole map is compared, so a fifth extension fails the test just as a missing one does.
  EXPECT_EQ(found, (std::map<int, std::string>{
                       {43912, "wirebind.local_http_package@.google.protobuf.FileOptions"},
                       {43913, "wirebind.local_cmd_package@.google.protobuf.FileOptions"},
                       {43914, "wirebind.conditional_expand_path@.google.protobuf.FieldOptions"},
                       {43915, "wirebind.field_mask_paths@.google.protobuf.FieldOptions"},
                   }));
}

TEST(Options, FileOptionValues) {
  struct Case {
    const char* file;
    const char* http_package;  // "" = not set
    const char* cmd_package;   // "" = not set
  };
  // The rows show the pattern: shared.proto sets neither option, the service files set both, and
  // the other files listed set just the HTTP package.
  const Case cases[] = {
      {"kelvane/api/v1/shared.proto", "", ""},
      {"kelvane/api/v1/document_process.proto", "kelvaneapihttp", ""},
      {"kelvane/api/v1/document_export.proto", "kelvaneapihttp", ""},
      {"kelvane/api/v1/document_validate.proto", "kelvaneapihttp", ""},
      {"kelvane/api/v1/service.proto", "kelvaneapihttp", "v1cmd"},
      {"kelvane/api/client_v1/client_profile__resource.proto", "kelvaneclientapihttp", ""},
      {"kelvane/api/client_v1/service.proto", "kelvaneclientapihttp", "clientv1cmd"},
      {"kelvane/api/examples_v1/collection__resource.proto", "kelvaneexamplesapihttp", ""},
      {"kelvane/api/examples_v1/collection_example_snippet__method.proto", "kelvaneexamplesapihttp", ""},
      {"kelvane/api/examples_v1/service.proto", "kelvaneexamplesapihttp", "examplesv1cmd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const pb::FileOptions& o = Pool().FindFileByName(c.file)->options();
    // go_package has the form "path;name", and the part before the semicolon is kept. Without a
    // semicolon, find() returns npos and substr() keeps the whole value.
    const std::string go_path = o.go_package().substr(0, o.go_package().find(';'));
    if (*c.http_package == '\0') {
      // HasExtension tells an option that is not set from one set to an empty string, which
      // GetExtension would return alike.
      EXPECT_FALSE(o.HasExtension(wirebind::local_http_package));
    } else {
      const std::string v = o.GetExtension(wirebind::local_http_package);
      // Just the end of the value is compared, for example "/apihttp;kelvaneapihttp"; the path
      // before it is left open.
      EXPECT_TRUE(v.ends_with(std::string("/apihttp;") + c.http_package)) << v;
    }
    if (*c.cmd_package == '\0') {
      EXPECT_FALSE(o.HasExtension(wirebind::local_cmd_package));
    } else {
      // Here the whole value is fixed: the file's own Go path, then "/cmd;" and the package name,
      // for example "/cmd;v1cmd".
      EXPECT_EQ(o.GetExtension(wirebind::local_cmd_package), go_path + "/cmd;" + c.cmd_package);
    }
  }
}

TEST(Options, FieldOptionValues) {
  std::vector<std::string> expanded;
  std::vector<std::string> output_only;
  for (const std::string& name : kSchemaFiles) {
    const pb::FileDescriptor* f = Pool().FindFileByName(name);
    // A std::function, because a lambda held in an auto variable cannot call itself by name. It
    // captures by reference, itself included, so it must not outlive this turn of the loop.
    std::function<void(const pb::Descriptor*)> walk = [&](const pb::Descriptor* d) {
      for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldOptions& o = d->field(i)->options();
        // The option is declared, but no field in these schemas may use it.
        EXPECT_FALSE(o.HasExtension(wirebind::field_mask_paths));
        // An option that is not set reads as its default, so unmarked fields stay out of the list.
        if (o.GetExtension(wirebind::conditional_expand_path)) expanded.push_back(d->field(i)->full_name());
        // field_behavior is a repeated option: one field may carry several values, so each has to
        // be looked at.
        for (int k = 0; k < o.ExtensionSize(google::api::field_behavior); ++k)
          if (o.GetExtension(google::api::field_behavior, k) == google::api::OUTPUT_ONLY)
            output_only.push_back(d->field(i)->full_name());
      }
      // A message's own fields come first and its nested types after them, which fixes the order
      // of the collected names.
      for (int i = 0; i < d->nested_type_count(); ++i) walk(d->nested_type(i));
    };
    for (int i = 0; i < f->message_type_count(); ++i) walk(f->message_type(i));
  }
  // The order follows kSchemaFiles and then the declarations, so moving a field or a file changes
  // this list even if the options stay the same.
  EXPECT_EQ(expanded, (std::vector<std::string>{
                          "kelvane.api.examples_v1.CollectionExample_ResourceTags.collection",
                          "kelvane.api.examples_v1.CollectionExample_ResourceTags.filter_profile",
                          "kelvane.api.examples_v1.CollectionExampleSnippet_ResourceTags.collection",
                          "kelvane.api.examples_v1.CollectionExampleSnippet_ResourceTags.example",
                      }));
  // The fields are counted, not named. Adding or removing an OUTPUT_ONLY mark means changing this
  // number.
  EXPECT_EQ(output_only.size(), 12u);
  // The resource pattern is a different string from the HTTP path in HttpRules: here it reads
  // collections/{keys.collection}, there collection={keys.collection}.
  EXPECT_EQ(ex::CollectionExampleSnippet_Resource::descriptor()->options().GetExtension(google::api::resource).pattern(0),
            "/examples.v1/collections/{keys.collection}/examples/{keys.example}/snippets/{keys.snippet}");
}

TEST(Options, HttpRules) {
  struct Case {
    const char* method;
    const char* verb;
    const char* path;
  };
  const Case cases[] = {
      {"kelvane.api.v1.Service.Document_Process", "post", "/v1/document.process"},
      {"kelvane.api.v1.Service.Document_Export", "post", "/v1/document.export"},
      {"kelvane.api.v1.Service.Document_Validate", "post", "/v1/document.validate"},
      {"kelvane.api.client_v1.Service.Client_Profile_Get", "get", "/client.v1/profile"},
      {"kelvane.api.examples_v1.Service.Collection_List", "get", "/examples.v1/collection.list"},
      {"kelvane.api.examples_v1.Service.CollectionExample_List", "get", "/examples.v1/collection/example.list"},
      {"kelvane.api.examples_v1.Service.CollectionExampleSnippet_Get", "get",
       "/examples.v1/collection={keys.collection}/example={keys.example}/snippet={keys.snippet}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const pb::MethodDescriptor* m = Pool().FindMethodByName(c.method);
    ASSERT_NE(m, nullptr);
    const google::api::HttpRule& rule = m->options().GetExtension(google::api::http);
    // The verbs are members of one oneof, and reading a member that is not set gives an empty
    // string. A method declared with another verb therefore fails against the path, with no
    // separate check of the verb.
    EXPECT_EQ(std::string(c.verb) == "post" ? rule.post() : rule.get(), c.path);
    // An empty body means that the rule names no request field as the HTTP body. An empty
    // response_body means that the whole response message is the body.
    EXPECT_EQ(rule.body(), "");
    EXPECT_EQ(rule.response_body(), "");
  }
  // Export returns HttpBody, which carries raw bytes with their own content type, instead of a
  // response message to be printed as JSON.
  EXPECT_EQ(Pool().FindMethodByName("kelvane.api.v1.Service.Document_Export")->output_type()->full_name(),
            "google.api.HttpBody");
}

// A function makes the message, so that different message types fit in one table and each is built
// when its row runs.
struct PrintCase {
  const char* name;
  std::function<std::unique_ptr<pb::Message>()> make;
  const char* json;
};

// The expected texts fix the layout as well: one tab per level, a space after the colon and a
// newline at the end. Fields that are not set do not appear.
TEST(Printing, EdgeCases) {
  const PrintCase cases[] = {
      {"unnamed severity prints as its number",
       [] {
         auto m = std::make_unique<v1::Shared::MessageInfo>();
         m->set_kind("k");
         // No severity has the number 9. Proto3 enums accept unknown numbers, so the value is kept
         // and printed without quotes.
         m->set_severity(static_cast<v1::Shared::MessageInfo::SeverityEnum::Value>(9));
         return m;
       },
       "{\n\t\"kind\": \"k\",\n\t\"severity\": 9\n}\n"},
      {"named severity prints as its name",
       [] {
         auto m = std::make_unique<v1::Shared::MessageInfo>();
         m->set_severity(v1::Shared::MessageInfo::SeverityEnum::ERROR);
         return m;
       },
       "{\n\t\"severity\": \"ERROR\"\n}\n"},
      {"default graph has no g",
       [] {
         auto m = std::make_unique<v1::Document_Process_Response>();
         // The chain creates one graph and one statement and never touches the graph's g. As g
         // tracks presence, it is left out instead of being printed as an empty object.
         m->mutable_dataset()->add_graphs()->add_statements()->mutable_p()->set_iri("p");
         return m;
       },
       "{\n\t\"dataset\": {\n\t\t\"graphs\": [\n\t\t\t{\n\t\t\t\t\"statements\": [\n\t\t\t\t\t{\n"
       "\t\t\t\t\t\t\"p\": {\n\t\t\t\t\t\t\t\"iri\": \"p\"\n\t\t\t\t\t\t}\n\t\t\t\t\t}\n\t\t\t\t]\n"
       "\t\t\t}\n\t\t]\n\t}\n}\n"},
      {"literal object prints the literal only",
       [] {
         auto m = std::make_unique<v1::Shared::Term::O>();
         // This text must not appear in the output, where the literal set on the next line stands
         // alone.
         m->set_iri("dropped when the literal is set");
         m->mutable_literal()->set_lexical_form("x");
         // The language sits in the oneof "tag", but the name of a oneof does not appear in JSON;
         // languageTag is printed directly in the literal.
         m->mutable_literal()->mutable_language_tag()->set_language("en");
         return m;
       },
       "{\n\t\"literal\": {\n\t\t\"lexicalForm\": \"x\",\n\t\t\"languageTag\": {\n\t\t\t\"language\": \"en\"\n\t\t}\n\t}\n}\n"},
      {"form file prints {}", [] { return std::make_unique<wirebind::FormFile>(); }, "{}\n"},
      {"form file inside a form",
       [] {
         auto m = std::make_unique<v1::Document_Process_Request>();
         // Capture offsets tracks presence, so an explicit false is printed. It is set before the
         // source file but printed after it, because output follows the field numbers, 4 and 1.
         m->mutable_form()->set_capture_offsets(false);
         // Calling the mutable accessor is enough to mark the field as set, which is why an empty
         // object is printed.
         m->mutable_form()->mutable_source_file();
         return m;
       },
       "{\n\t\"form\": {\n\t\t\"sourceFile\": {},\n\t\t\"captureOffsets\": false\n\t}\n}\n"},
      {"stub with body only",
       [] {
         auto m = std::make_unique<wirebind::FormFileStub>();
         // Bytes print as base64: two bytes give three characters and one "=" of padding.
         m->set_body("hi");
         return m;
       },
       "{\n\t\"body\": \"aGk=\"\n}\n"},
      {"stub with an empty file name",
       [] {
         auto m = std::make_unique<wirebind::FormFileStub>();
         // An empty name that was set is printed, so a reader can tell it from no name at all.
         m->set_filename("");
         return m;
       },
       "{\n\t\"filename\": \"\"\n}\n"},
      {"pagination without a total",
       [] {
         auto m = std::make_unique<wenmoor::shared::meta::transport::PaginationResponseMeta>();
         // A limit of 0 is printed because it was set; the total, never touched, is missing from
         // the output.
         m->mutable_next()->set_limit(0);
         return m;
       },
       "{\n\t\"next\": {\n\t\t\"limit\": 0\n\t}\n}\n"},
      {"pagination with a minimum of 0",
       [] {
         auto m = std::make_unique<wenmoor::shared::meta::transport::PaginationResponseMeta>();
         // min_value belongs to a oneof, so 0 still shows which member was chosen.
         m->mutable_total_count()->set_min_value(0);
         return m;
       },
       "{\n\t\"totalCount\": {\n\t\t\"minValue\": 0\n\t}\n}\n"},
      {"empty tags map is left out",
       [] {
         auto m = std::make_unique<ex::Collection_Resource>();
         // Maps have no presence, so an empty map looks the same as one never touched.
         m->set_type("t");
         return m;
       },
       "{\n\t\"type\": \"t\"\n}\n"},
      {"empty struct tag prints {} and keys sort",
       [] {
         // The index operator inserts an empty Struct when the key is missing, so naming "zeta" is
         // enough to create it. Keys go in as zeta before alpha and b before a; protobuf maps
         // promise no order, so the sorted output has to come from the printer.
         auto m = std::make_unique<ex::Collection_Resource>();
         (*m->mutable_tags())["zeta"];
         (*(*m->mutable_tags())["alpha"].mutable_fields())["b"].set_number_value(1.5);
         (*(*m->mutable_tags())["alpha"].mutable_fields())["a"].set_bool_value(true);
         return m;
       },
       "{\n\t\"tags\": {\n\t\t\"alpha\": {\n\t\t\t\"a\": true,\n\t\t\t\"b\": 1.5\n\t\t},\n\t\t\"zeta\": {}\n\t}\n}\n"},
      {"body bytes in padded standard base64",
       [] {
         auto m = std::make_unique<ex::CollectionExampleSnippet_ResourceData::Document>();
         // The length is given because the bytes are not text. FB FF splits into the six-bit
         // groups 62, 63 and 60, which are "+", "/" and "8"; the URL-safe alphabet would give
         // "-_8=" instead.
         m->set_body_bytes(std::string("\xfb\xff", 2));
         return m;
       },
       "{\n\t\"bodyBytes\": \"+/8=\"\n}\n"},
      {"principal none set to false",
       [] {
         auto m = std::make_unique<cv1::ClientProfileResource::Data::Principal>();
         // The false value is itself the information, so it must not be dropped as a default.
         m->set_none(false);
         return m;
       },
       "{\n\t\"none\": false\n}\n"},
      {"fields in declaration order",
       [] {
         auto m = std::make_unique<v1::Document_Process_Response>();
         // The fields are set in reverse: dataset, services, source. The output has them the other
         // way round, and contentLength comes before contentType in the same way. The dataset is
         // only touched, so it prints as an empty object.
         m->mutable_dataset();
         m->add_services()->set_name("s");
         m->mutable_source()->set_content_type("text/html");
         m->mutable_source()->set_content_length(12);
         return m;
       },
       "{\n\t\"source\": {\n\t\t\"contentLength\": 12,\n\t\t\"contentType\": \"text/html\"\n\t},\n"
       "\t\"services\": [\n\t\t{\n\t\t\t\"name\": \"s\"\n\t\t}\n\t],\n\t\"dataset\": {}\n}\n"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary message lives until the end of the full expression, so the reference passed to
    // JsonOutputForm stays valid during the call.
    EXPECT_EQ(JsonOutputForm(*c.make()), c.json);
  }
}

TEST(Printing, FormFileEncodesToZeroBytes) {
  wirebind::FormFile f;
  // An empty message has no bytes of its own. Inside a form, the field's tag and a length of zero
  // are what mark the file as set.
  EXPECT_EQ(f.SerializeAsString(), "");
  // Getters return an empty string for a field that is not set, so they cannot tell it from the
  // empty file name printed in the table above.
  EXPECT_EQ(wirebind::FormFileStub().filename(), "");
  EXPECT_EQ(wirebind::FormFileStub().body(), "");
}

}  // namespace
