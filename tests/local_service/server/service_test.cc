// The local service over HTTP: routes and their statuses, answers in JSON and protobuf,
// the examples catalogue with its cursors, and bad uploads.
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include <fmt/core.h>

#include "google/rpc/status.pb.h"
#include "kelvane/api/client_v1/client_profile__resource.pb.h"
#include "kelvane/api/examples_v1/collection__method.pb.h"
#include "kelvane/api/examples_v1/collection_example__method.pb.h"
#include "kelvane/api/examples_v1/collection_example_snippet__resource.pb.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "server/server.h"

namespace kelvane::server {
namespace {

namespace v1 = api::v1;
namespace ex = api::examples_v1;

// Sends real HTTP requests to one Server that the whole suite shares, and checks statuses, headers
// and decoded bodies. The server is bound first, so that its port is known, and then runs on its
// own thread until the suite ends. A test usually goes through Upload, which builds the multipart
// request, and then through Decode, Validate or StatusMessage, which turn the JSON answer into a
// protobuf message. Tests should leave nothing behind in the server, since the next one talks to
// the same instance; a test that needs other options starts its own.
class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ServerOptions options;
    // 64 MiB leaves room for the largest document sent here, the 8 MiB of nested arrays in
    // BadUploads.
    options.max_upload = size_t{64} << 20;
    options.log = nullptr;
    server_ = new Server(options);
    auto port = server_->Bind();
    ASSERT_TRUE(port.has_value());
    port_ = *port;
    // Run keeps its thread busy until Stop is called, so it cannot be called on the thread that
    // runs the tests. The lambda captures nothing because server_ is static.
    thread_ = new std::thread([] { server_->Run(); });
  }
  static void TearDownTestSuite() {
    // The order matters: Stop lets Run return, join waits until it has, and only then may the
    // server be deleted, since the thread uses it up to that point.
    server_->Stop();
    thread_->join();
    delete thread_;
    delete server_;
  }

  // Each call makes a new client and so a new connection; no connection state passes from one
  // request to the next. The timeouts are in seconds.
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30);
    c.set_write_timeout(30);
    return c;
  }

  // The file becomes the first part and the caller's fields follow it, so the service meets the
  // options after the document. The part is typed application/octet-stream, which says nothing of
  // the format; that leaves the file name and the contents to tell it.
  httplib::Result Upload(const std::string& route, const std::string& document, const std::string& file_name,
                         httplib::MultipartFormDataItems fields = {}, httplib::Headers headers = {}) const {
    fields.insert(fields.begin(), {"sourceFile", document, file_name, "application/octet-stream"});
    return Client().Post(route, headers, fields);
  }

  // The JSON parser refuses unknown fields by default, so an answer with a field the schema lacks
  // fails here too. The check is an EXPECT because an ASSERT cannot be used in a function that
  // returns a value; after a failure the caller goes on with whatever was decoded.
  template <typename M>
  static M Decode(const std::string& body) {
    M m;
    auto status = google::protobuf::util::JsonStringToMessage(body, &m);
    EXPECT_TRUE(status.ok()) << status.message() << "\n" << body;
    return m;
  }

  // For error answers in JSON only: it checks the content type before it reads the message out of
  // the google.rpc.Status body.
  static std::string StatusMessage(const httplib::Result& r) {
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    return Decode<google::rpc::Status>(r->body).message();
  }

  // Expects 200 even for a broken document, because validation reports what is wrong as findings
  // in the answer and not as an HTTP status.
  static v1::Document_Validate_Response Validate(const httplib::Result& r) {
    EXPECT_EQ(r->status, 200) << r->body;
    return Decode<v1::Document_Validate_Response>(r->body);
  }

  // Static because gtest sets up and tears down the suite in static functions, while it makes a
  // new fixture object for each test.
  static inline Server* server_ = nullptr;
  static inline std::thread* thread_ = nullptr;
  static inline int port_ = 0;
};

// Gives five statements: the type, name and location of the event, and the type and name of the
// place, which has no @id and so becomes a blank node. The line break is part of the document, and
// the offsets expected below depend on it.
const char* kEvent = R"({"@context": "https://schema.org", "@type": "Event", "@id": "https://e.test/fair",
  "name": "Fair", "location": {"@type": "Place", "name": "Square"}})";

TEST_F(ServiceTest, ProcessAnswersTheDatasetInJsonOrProtobuf) {
  auto json = Upload("/v1/document.process", kEvent, "event.jsonld", {{"captureOffsets", "true", "", ""}});
  ASSERT_EQ(json->status, 200);
  EXPECT_EQ(json->get_header_value("Content-Type"), "application/json");
  auto response = Decode<v1::Document_Process_Response>(json->body);
  EXPECT_EQ(response.source().content_type(), "application/ld+json");
  EXPECT_EQ(response.source().content_length(), std::string(kEvent).size());
  EXPECT_TRUE(response.source().content_digest().starts_with("sha256:"));
  ASSERT_EQ(response.dataset().graphs_size(), 1);
  // The only graph is the default graph, which is shown by leaving out its name.
  EXPECT_FALSE(response.dataset().graphs(0).has_g());
  EXPECT_EQ(response.dataset().graphs(0).statements_size(), 5);
  const auto& first = response.dataset().graphs(0).statements(0);
  ASSERT_EQ(first.source_offsets_size(), 1);
  // The subject's place is the whole event object, from its opening brace to just past the last
  // one. The second line has 67 characters, so the end, which is exclusive, is column 68.
  EXPECT_EQ(first.source_offsets(0).s(), "L1C1:L2C68");

  auto proto = Upload("/v1/document.process", kEvent, "event.jsonld", {}, {{"Accept", "application/protobuf"}});
  ASSERT_EQ(proto->status, 200);
  EXPECT_EQ(proto->get_header_value("Content-Type"), "application/protobuf");
  v1::Document_Process_Response decoded;
  ASSERT_TRUE(decoded.ParseFromString(proto->body));
  EXPECT_EQ(decoded.dataset().graphs(0).statements_size(), 5);

  auto canonical = Upload("/v1/document.process", kEvent, "event.jsonld",
                          {{"captureOffsets", "false", "", ""}, {"canonicalize", "true", "", ""}});
  auto c = Decode<v1::Document_Process_Response>(canonical->body);
  EXPECT_EQ(c.dataset().graphs(0).statements(0).s().iri(), "https://e.test/fair");
  // The event's three statements come first, at 0 to 2, so index 3 is the first about the place.
  // Its blank node has the label that canonicalization issues, c14n0.
  EXPECT_EQ(c.dataset().graphs(0).statements(3).s().bnode(), "c14n0");
  EXPECT_EQ(c.dataset().graphs(0).statements(0).source_offsets_size(), 0);
}

TEST_F(ServiceTest, ExportFormats) {
  struct Case {
    std::string format;
    int status;
    std::string content_type, contains;
  };
  // The text is looked for in the raw body, so the row for the unknown format has to spell the
  // quotes as JSON escapes them. The row with an empty format shows that JSON-LD is the default.
  const std::vector<Case> cases = {
      {"turtle", 200, "text/turtle", "<https://e.test/fair>\n\ta schema:Event ;\n"},
      {"ntriples", 200, "application/n-triples", "<https://e.test/fair> <http://schema.org/name> \"Fair\" .\n"},
      {"nquads", 200, "application/n-quads", "<http://schema.org/Place> .\n"},
      {"jsonld", 200, "application/ld+json", "\"@vocab\": \"http://schema.org/\""},
      {"", 200, "application/ld+json", "\"@graph\""},
      {"rdfxml", 400, "application/json", "format: unknown export format \\\"rdfxml\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto r = Upload("/v1/document.export", kEvent, "event.jsonld", {{"format", c.format, "", ""}});
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Type"), c.content_type);
    EXPECT_NE(r->body.find(c.contains), std::string::npos) << r->body;
  }
  // N-Triples and N-Quads of a JSON-LD document are sent as they are written; a syntax error
  // is still an error status.
  auto streamed = Upload("/v1/document.export", kEvent, "event.jsonld", {{"format", "nquads", "", ""}});
  EXPECT_EQ(streamed->get_header_value("Transfer-Encoding"), "chunked");
  // Turtle and N-Triples are both tried because only the second is sent while it is written: its
  // status must still be open when the error is found. The input has six characters, so it ends at
  // column 7 with an empty range, L1C7:L1C7.
  for (const char* format : {"turtle", "ntriples"}) {
    SCOPED_TRACE(format);
    auto unreadable = Upload("/v1/document.export", "{\"a\": ", "x.jsonld", {{"format", format, "", ""}});
    EXPECT_EQ(unreadable->status, 400);
    EXPECT_EQ(StatusMessage(unreadable),
              "document: The JSON is not valid: unexpected end of input, looking for a value. at L1C7:L1C7");
  }
}

// A read that fails part way is an error answer, never the statements read before the
// error; named graphs are refused by the formats that cannot hold them.
TEST_F(ServiceTest, ExportAndProcessRefuseWhatTheyCannotAnswer) {
  // Two complete statements come before the unclosed bracket on the third line, so a reader that
  // answers as it goes would already have something to send when it fails.
  const std::string broken_turtle = "<http://e.test/a> <http://e.test/p> 1 .\n<http://e.test/b> <http://e.test/p> 2 .\n"
                                    "<http://e.test/c> <http://e.test/p> [ .\n";
  const std::string graph = R"({"@id": "http://e.test/g", "@graph": {"@id": "http://e.test/s", "http://e.test/p": 1}})";
  // Only a @context stands beside this @graph, so its statements go to the default graph and
  // N-Triples can hold them.
  const std::string no_graph_name = R"({"@context": {"@vocab": "http://e.test/"}, "@graph": [{"@id": "http://e.test/s", "p": 1}]})";
  const std::string named = "the named graphs of this document; export it as N-Quads (nquads) or JSON-LD (jsonld)";
  struct Case {
    std::string name, route, document, file_name, format;
    int status;
    std::string message;  // of the error answer; empty for a 200
  };
  const std::vector<Case> cases = {
      {"broken Turtle, export", "/v1/document.export", broken_turtle, "x.ttl", "ntriples", 400, "document: "},
      {"broken Turtle, process", "/v1/document.process", broken_turtle, "x.ttl", "", 400, "document: "},
      {"broken JSON, process", "/v1/document.process", "{\"a\": ", "x.jsonld", "", 400,
       "document: The JSON is not valid: unexpected end of input, looking for a value. at L1C7:L1C7"},
      {"named graph as N-Triples, streamed", "/v1/document.export", graph, "x.jsonld", "ntriples", 400,
       "format: N-Triples cannot hold " + named},
      {"named graph as Turtle", "/v1/document.export", graph, "x.jsonld", "turtle", 400,
       "format: Turtle cannot hold " + named},
      {"named graph as N-Triples, from Turtle", "/v1/document.export",
       "<http://e.test/s> <http://e.test/p> <http://e.test/o> <http://e.test/g> .\n", "x.nq", "ntriples", 400,
       "format: N-Triples cannot hold " + named},
      {"named graph as N-Quads", "/v1/document.export", graph, "x.jsonld", "nquads", 200, ""},
      {"a top-level @graph is the default graph", "/v1/document.export", no_graph_name, "x.jsonld", "ntriples", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::MultipartFormDataItems fields;
    // The process rows have no format, and the field is left out for them instead of being sent
    // empty.
    if (!c.format.empty()) fields.push_back({"format", c.format, "", ""});
    auto r = Upload(c.route, c.document, c.file_name, fields);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    // A 200 carries the export itself and not a Status, so there is no message to decode.
    if (c.status == 200) continue;
    std::string message = StatusMessage(r);
    if (c.message == "document: ") {
      EXPECT_TRUE(message.starts_with("document: ") && message.find(" at L3C") != std::string::npos) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST_F(ServiceTest, RouteErrors) {
  struct Case {
    std::string method, path;
    int status;
    std::string message;
  };
  // A known path with the wrong method is 405 and names the right one; an unknown path is 404.
  // Keys and filters arrive percent-encoded and are reported decoded: a%2Fb comes back as a/b. A
  // sourceRef is a resource name with plural segments, collections/C/examples/E/snippets/S, unlike
  // the collection=C form of the snippet route.
  const std::vector<Case> cases = {
      {"GET", "/v1/document.process", 405, "method GET is not allowed here; use POST"},
      {"POST", "/client.v1/profile", 405, "method POST is not allowed here; use GET"},
      {"DELETE", "/examples.v1/collection.list", 405, "method DELETE is not allowed here; use GET"},
      {"GET", "/v2/nothing", 404, "no route for GET /v2/nothing"},
      {"POST", "/v1/document.process", 400, "sourceFile: the document is missing (send it as the multipart file part \"sourceFile\")"},
      {"GET", "/examples.v1/collection.list?page.token=garbage", 400, "page.token: not a page token of this listing"},
      {"GET", "/examples.v1/collection.list?page.limit=x", 400, "page.limit: not a page size: \"x\""},
      {"GET", "/examples.v1/collection/example.list?filter=kind%3Dx", 400, "filter: not understood: \"kind=x\" (use collection=KEY)"},
      {"GET", "/examples.v1/collection/example.list?expand=tags.nope", 400,
       "expand: unknown path \"tags.nope\" (known: tags.collection, tags.filterProfile)"},
      {"GET", "/examples.v1/collection=a%2Fb/example=x/snippet=y", 404,
       "no snippet \"y\" in example \"x\" of collection \"a/b\""},
      {"POST", "/v1/document.validate?form.sourceRef=/examples.v1/collections/none/examples/x/snippets/y", 404,
       "sourceRef: no example snippet named \"/examples.v1/collections/none/examples/x/snippets/y\" (names look like "
       "/examples.v1/collections/C/examples/E/snippets/S)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    // The request is built by hand because the method differs by row. The path carries the query
    // string as well, already encoded.
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    auto r = Client().send(req);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(StatusMessage(r), c.message);
  }
}

// Two kinds of bad input are kept apart: a request or option the service cannot understand is a
// 400, while a document it cannot read is a 200 whose first finding says why.
TEST_F(ServiceTest, BadUploads) {
  auto not_multipart = Client().Post("/v1/document.validate", "{}", "application/json");
  EXPECT_EQ(not_multipart->status, 400);
  EXPECT_EQ(StatusMessage(not_multipart),
            "the request body must be multipart/form-data with the document in the part \"sourceFile\"");

  auto bad_flag = Upload("/v1/document.validate", kEvent, "e.jsonld", {{"captureOffsets", "yes", "", ""}});
  EXPECT_EQ(bad_flag->status, 400);
  EXPECT_EQ(StatusMessage(bad_flag), "captureOffsets: not a boolean: \"yes\"");
  // Each row sends one field with a bad value, to the export route this time, and the message must
  // begin with that field's name and quote the value.
  for (const auto& [field, value, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"processingMode", "json-ld-2.0", "processingMode: \"json-ld-2.0\" is neither \"json-ld-1.0\" nor \"json-ld-1.1\""},
           {"rdfDirection", "sideways", "rdfDirection: \"sideways\" is neither \"i18n-datatype\" nor \"compound-literal\""},
           {"produceGeneralizedRdf", "maybe", "produceGeneralizedRdf: not a boolean: \"maybe\""}}) {
    auto bad_option = Upload("/v1/document.export", kEvent, "e.jsonld", {{field, value, "", ""}});
    EXPECT_EQ(bad_option->status, 400);
    EXPECT_EQ(StatusMessage(bad_option), message);
  }

  struct Case {
    std::string name, document, file_name, kind, offset;
  };
  std::string garbage;
  // Repeatable noise: 7919 is 239 modulo 256, so the bytes run 0, 239, 222 and so on. As 239 is
  // odd, each of the 256 values, zero included, turns up once in every 256 steps, 16 times in all.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
  // The offsets are exact. The cut-off UTF-8 sequence begins with the fourteenth byte. The nested
  // arrays fail at the 513th bracket, so 512 levels are let through and the other millions are not
  // descended into. In the context, the term "a" is defined as a:b, whose prefix is "a" again, and
  // the range covers that definition. An empty offset means that no place is checked.
  const std::vector<Case> cases = {
      {"binary garbage", "\x89PNG" + garbage, "stdin", "document/unknown-format", ""},
      {"truncated UTF-8", "{\"name\": \"caf\xC3", "x.jsonld", "json/syntax-error", "L1C14:L1C15"},
      {"8 MB of nested arrays", std::string(8u << 20, '['), "x.jsonld", "json/syntax-error", "L1C513:L1C514"},
      {"self-referencing context", R"({"@context": {"a": {"@id": "a:b"}}, "a": 1})", "x.jsonld",
       "jsonld/cyclic-iri-mapping", "L1C20:L1C34"},
      {"empty upload", "", "stdin", "document/unknown-format", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = Validate(Upload("/v1/document.validate", c.document, c.file_name));
    // Stops the test before data(0) is read from an empty list. Further findings are allowed; only
    // the first is looked at.
    ASSERT_GE(response.data_size(), 1);
    const auto& m = response.data(0);
    EXPECT_EQ(m.info().kind(), c.kind);
    if (!c.offset.empty()) {
      ASSERT_EQ(m.scope().service().source_offsets_size(), 1);
      EXPECT_EQ(m.scope().service().source_offsets(0), c.offset);
    }
  }
}

TEST_F(ServiceTest, UploadLimit) {
  ServerOptions options;
  // The document alone, at 4096 bytes, is four times this limit, so the size of the multipart
  // framing does not matter.
  options.max_upload = 1024;
  options.log = nullptr;
  Server small(options);
  auto port = small.Bind();
  ASSERT_TRUE(port.has_value());
  std::thread t([&] { small.Run(); });
  httplib::Client c("127.0.0.1", *port);
  httplib::MultipartFormDataItems items = {{"sourceFile", std::string(4096, ' '), "x.jsonld", ""}};
  auto r = c.Post("/v1/document.validate", items);
  // The server is stopped and its thread joined before the first ASSERT on the result. A failed
  // ASSERT returns at once, and destroying a thread that is still joinable would end the whole
  // test program.
  small.Stop();
  t.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(StatusMessage(r), "the upload is larger than this service accepts");
}

TEST_F(ServiceTest, ValidateMessages) {
  auto page = Validate(Upload("/v1/document.validate", "<html><body>no data</body></html>", "p.html",
                              {{"services", "bing-hints", "", ""}}));
  // The unknown service adds a warning after the document's own finding; it does not turn the
  // request into an error.
  ASSERT_EQ(page.data_size(), 2);
  EXPECT_EQ(page.data(0).info().kind(), "document/no-structured-data");
  EXPECT_EQ(page.data(0).info().severity(), v1::Shared::MessageInfo::SeverityEnum::INFO);
  EXPECT_EQ(page.data(1).info().kind(), "service/unknown-service");
  EXPECT_EQ(page.data(1).info().severity(), v1::Shared::MessageInfo::SeverityEnum::WARNING);

  // The vocabulary checks run on the dataset; a finding about one statement is scoped to it,
  // with the place of the part it is about.
  auto event = Validate(Upload("/v1/document.validate",
                               R"({"@context": "https://schema.org", "@type": "Event", "startDate": "2025-02-30"})",
                               "e.jsonld"));
  // February 2025 has 28 days, so the value has the shape of a date without being one, and it is
  // the only finding.
  ASSERT_EQ(event.data_size(), 1);
  EXPECT_EQ(event.data(0).info().kind(), "vocabulary/value-outside-range");
  ASSERT_TRUE(event.data(0).scope().has_graph_statement());
  const auto& statement = event.data(0).scope().graph_statement();
  EXPECT_EQ(statement.p().iri(), "http://schema.org/startDate");
  EXPECT_EQ(statement.o().literal().lexical_form(), "2025-02-30");
  ASSERT_EQ(statement.source_offsets_size(), 1);
  // The place covers the value with its quotes: twelve characters from column 67, with the
  // exclusive end at 79.
  EXPECT_EQ(statement.source_offsets(0).o(), "L1C67:L1C79");

  // With captureOffsets off, the syntax error is still reported as fatal but names no place.
  auto quiet = Validate(Upload("/v1/document.validate", "{\"a\": }", "x.jsonld", {{"captureOffsets", "false", "", ""}}));
  ASSERT_EQ(quiet.data_size(), 1);
  EXPECT_EQ(quiet.data(0).info().severity(), v1::Shared::MessageInfo::SeverityEnum::FATAL);
  EXPECT_EQ(quiet.data(0).scope().service().source_offsets_size(), 0);
}

TEST_F(ServiceTest, ValidateMessagesOfManyFindingsAndOfACanonicalizedDocument) {
  // More findings than go into one batch of messages: the answer is written as it is made,
  // the same in JSON and in protobuf, in document order.
  std::string lines = "{\"@context\": \"https://schema.org\", \"@graph\": [\n";
  // The misspelt "nme" gives one finding per node, 700 in all. Each node is on its own line below
  // the opening one, so node i is on line i + 2.
  for (int i = 0; i < 700; ++i)
    lines += fmt::format("{}{{\"@id\": \"https://e.test/{}\", \"nme\": \"{}\"}}", i ? ",\n" : "", i, i);
  lines += "]}\n";
  auto json = Upload("/v1/document.validate", lines, "many.jsonld");
  ASSERT_EQ(json->status, 200);
  EXPECT_EQ(json->get_header_value("Transfer-Encoding"), "chunked");
  auto many = Decode<v1::Document_Validate_Response>(json->body);
  auto proto = Upload("/v1/document.validate", lines, "many.jsonld", {}, {{"Accept", "application/protobuf"}});
  ASSERT_EQ(proto->status, 200);
  EXPECT_EQ(proto->get_header_value("Content-Type"), "application/protobuf");
  v1::Document_Validate_Response decoded;
  ASSERT_TRUE(decoded.ParseFromString(proto->body));
  // The two answers are compared as decoded messages, so neither the spacing of the JSON nor the
  // protobuf encoding can make them differ.
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(many, decoded));
  ASSERT_EQ(many.data_size(), 700);
  // The first and last findings and two neighbours inside the list show that none was lost,
  // repeated or moved: finding i must be about node i.
  for (int i : {0, 255, 256, 699}) {
    const auto& st = many.data(i).scope().graph_statement();
    EXPECT_EQ(st.s().iri(), fmt::format("https://e.test/{}", i));
    EXPECT_EQ(st.o().literal().lexical_form(), std::to_string(i));
    ASSERT_EQ(st.source_offsets_size(), 1);
    EXPECT_TRUE(st.source_offsets(0).p().starts_with(fmt::format("L{}C", i + 2))) << st.source_offsets(0).p();
  }

  // The checks read the dataset as the document gave it, not its canonical form: their
  // statements keep their blank node labels and places.
  auto canonical = Validate(Upload(
      "/v1/document.validate", R"({"@context": "https://schema.org", "@type": "Event", "location": {"nme": "Square"}})",
      "e.jsonld", {{"canonicalize", "true", "", ""}}));
  ASSERT_EQ(canonical.data_size(), 1);
  const auto& st = canonical.data(0).scope().graph_statement();
  // A label issued by canonicalization would look like c14n0, as in the process test; b1 is the
  // one given on reading.
  EXPECT_EQ(st.s().bnode(), "b1");
  EXPECT_EQ(st.p().iri(), "http://schema.org/nme");
  ASSERT_EQ(st.source_offsets_size(), 1);
  EXPECT_EQ(st.source_offsets(0).s(), "L1C66:L1C83");
  EXPECT_EQ(st.source_offsets(0).p(), "L1C67:L1C72");
  // The finding is about the predicate, and places are given only up to the part concerned, so the
  // object has none. For the bad date above, which is about the object, it is there.
  EXPECT_FALSE(st.source_offsets(0).has_o());
}

// Walks the catalogue as a client would: list the collections, page through the examples, get a
// snippet, then validate it by name. The expected counts and keys are those of the built-in
// catalogue and have to change with it.
TEST_F(ServiceTest, ProfileAndExamples) {
  auto profile = Decode<api::client_v1::ClientProfileResource>(Client().Get("/client.v1/profile")->body);
  EXPECT_TRUE(profile.data().principal().none());
  EXPECT_EQ(profile.data().authorities(0).network().ip(), "127.0.0.1");

  auto collections = Decode<ex::Collection_ResourceMethod_List_Response_Body>(
      Client().Get("/examples.v1/collection.list")->body);
  ASSERT_EQ(collections.data_size(), 1);
  EXPECT_EQ(collections.data(0).keys().collection(), "getting-started");
  EXPECT_EQ(collections.meta().page().total_count().value(), 1);
  EXPECT_FALSE(collections.meta().page().has_next());

  // Two pages of two, following the cursor.
  auto first = Decode<ex::CollectionExample_ResourceMethod_List_Response_Body>(
      Client().Get("/examples.v1/collection/example.list?page.limit=2&filter=collection%3Dgetting-started&expand=tags.collection")->body);
  ASSERT_EQ(first.data_size(), 2);
  EXPECT_EQ(first.data(0).keys().example(), "event");
  EXPECT_EQ(first.data(0).tags().collection().fields().at("name").string_value(), "Getting started");
  // Three examples at two a page: the first page has only a next cursor and the second only a
  // previous one.
  ASSERT_TRUE(first.meta().page().has_next());
  EXPECT_FALSE(first.meta().page().has_prev());
  // The token goes into the query as it came, without escaping, so it must be made of characters
  // that a URL allows.
  auto second = Decode<ex::CollectionExample_ResourceMethod_List_Response_Body>(
      Client().Get("/examples.v1/collection/example.list?page.limit=2&page.token=" + first.meta().page().next().token())->body);
  ASSERT_EQ(second.data_size(), 1);
  EXPECT_EQ(second.data(0).keys().example(), "recipe");
  EXPECT_FALSE(second.meta().page().has_next());
  EXPECT_TRUE(second.meta().page().has_prev());

  auto snippet = Client().Get("/examples.v1/collection=getting-started/example=event/snippet=page",
                              {{"Accept", "application/protobuf"}});
  ex::CollectionExampleSnippet_Resource s;
  // Accept asked for protobuf, so the body is parsed as binary and not through Decode.
  ASSERT_TRUE(s.ParseFromString(snippet->body));
  EXPECT_EQ(s.data().document().file_name(), "spring-fair.html");
  EXPECT_NE(s.data().document().body_bytes().find("application/ld+json"), std::string::npos);

  // A catalogue document can be named instead of uploaded.
  auto by_ref = Validate(Client().Post(
      "/v1/document.validate?form.sourceRef=/examples.v1/collections/getting-started/examples/event/snippets/page", "",
      ""));
  // The body is empty and the document comes from the query alone. It is the snippet fetched
  // above, and the four findings are about its contents, so editing that page can change this
  // number.
  EXPECT_EQ(by_ref.data_size(), 4);
}

}  // namespace
}  // namespace kelvane::server
