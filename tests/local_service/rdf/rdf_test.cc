// The RDF model's pieces: IRI resolution, canonicalization (RDFC-1.0), the writers, and the
// findings that keep what they say once.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "extract/rdf_text_reader.h"
#include "rdf/canonicalize.h"
#include "rdf/diagnostic.h"
#include "rdf/iri.h"
#include "rdf/jsonld_writer.h"
#include "rdf/nquads.h"
#include "rdf/turtle_writer.h"
#include "testutil/build_paths.h"

namespace kelvane::rdf {
namespace {

// Checks the RDF pieces mostly through text: this helper reads N-Quads into a Dataset, which goes
// to the canonicalizer or a writer, and the result is compared as exact text, by fragments, or
// parsed again as JSON. Other tests build terms and findings directly to look at interning,
// escaping and the finding list. The helper returns void because ASSERT_TRUE needs that, and a
// failure there ends the helper but not the calling test. Its blank node issuer lives for one
// call, and out is filled in place.
void ReadNQuads(const std::string& text, Dataset& out) {
  BlankNodeIssuer blanks;
  Diagnostics diagnostics;
  extract::ReadRdfText(text, extract::RdfSyntax::kNQuads, "", blanks, out, diagnostics);
  ASSERT_TRUE(diagnostics.empty()) << diagnostics[0].description;
}

TEST(IriTest, ResolvesReferences) {
  // The normal and abnormal examples of RFC 3986 section 5.4.
  const std::string base = "http://a/b/c/d;p?q";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
      {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../g", "http://a/g"}, {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"}, {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"}, {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"}, {"http:g", "http:g"},
      {"ü x", "http://a/b/c/ü x"},
  };
  for (const auto& [ref, want] : cases) EXPECT_EQ(ResolveIri(base, ref), want) << ref;
  // Without a base the reference comes back unchanged, still relative.
  EXPECT_EQ(ResolveIri("", "rel"), "rel");
  // Letters beyond ASCII are accepted as they stand, while a space makes the text no IRI.
  EXPECT_TRUE(IsAbsoluteIri("https://e.test/ü"));
  EXPECT_FALSE(IsAbsoluteIri("https://e.test/a b"));
  EXPECT_FALSE(IsAbsoluteIri("#frag"));
}

TEST(CanonicalizeTest, TableAgreesWithTheReference) {
  std::ifstream cases_in(std::string(testutil::kSourceDir) + "/tests/local_service/jsonld/testdata/rdfc_cases.json");
  std::ifstream expected_in(std::string(testutil::kSourceDir) + "/tests/local_service/jsonld/testdata/rdfc_expected.json");
  auto cases = nlohmann::json::parse(cases_in);
  auto expected = nlohmann::json::parse(expected_in);
  for (const auto& c : cases) {
    std::string name = c["name"];
    SCOPED_TRACE(name);
    Dataset in;
    // A new Dataset for each case keeps the statements of one out of the next.
    ReadNQuads(c["input"], in);
    auto got = CanonicalNQuads(in);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    // at() throws for a name the expected table lacks, so a case without its expected output fails
    // instead of being passed over.
    EXPECT_EQ(*got, expected.at(name).get<std::string>());
  }
}

TEST(CanonicalizeTest, IsomorphicInputsGiveTheSameOutput) {
  // The two texts state one graph: x corresponds to n and y to m. Both the labels and the order of
  // the statements differ, so neither may leak into the canonical form.
  Dataset a, b;
  ReadNQuads("_:x <http://v.test/p> _:y .\n_:y <http://v.test/q> \"1\" .\n_:y <http://v.test/p> _:x .\n", a);
  ReadNQuads("_:m <http://v.test/q> \"1\" .\n_:n <http://v.test/p> _:m .\n_:m <http://v.test/p> _:n .\n", b);
  EXPECT_EQ(*CanonicalNQuads(a), *CanonicalNQuads(b));
}

TEST(CanonicalizeTest, GivesUpOnGraphsTooAlikeToLabel) {
  // A complete graph of many blank nodes: every node looks like every other.
  std::string text;
  // Twelve nodes, each linked to the other eleven, make 132 statements. No node differs from
  // another in its links, so telling them apart by trial could mean up to 12! = 479,001,600
  // orders.
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      if (i != j) text += "_:n" + std::to_string(i) + " <http://v.test/p> _:n" + std::to_string(j) + " .\n";
  Dataset in;
  ReadNQuads(text, in);
  // With this low limit the call must return an error, not a labelling that would depend on the
  // input's order.
  auto got = CanonicalNQuads(in, CanonicalizeOptions{1000});
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().message().find("canonicalization gave up"), std::string::npos);
}

TEST(WriterTest, TurtleGroupsSubjectsAndDeclaresUsedPrefixes) {
  Dataset in;
  ReadNQuads(
      "<http://e.test/a> <http://schema.org/name> \"A\" .\n"
      "<http://e.test/b> <http://schema.org/name> \"B\"@en .\n"
      "<http://e.test/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://schema.org/Thing> .\n"
      "<http://e.test/a> <http://schema.org/size> \"2\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n",
      in);
  // The statements about a are interrupted by one about b in the input, yet they come out as one
  // block, placed where a first appeared. The type moves to the front as "a", though the name was
  // read before it, and so needs no rdf prefix. The integer is written bare, with xsd declared all
  // the same.
  EXPECT_EQ(WriteTurtle(in),
            "@prefix schema: <http://schema.org/> .\n"
            "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n"
            "<http://e.test/a>\n"
            "\ta schema:Thing ;\n"
            "\tschema:name \"A\" ;\n"
            "\tschema:size 2 .\n\n"
            "<http://e.test/b>\n"
            "\tschema:name \"B\"@en .\n");
}

// What the writers must not lose: U+0000, a number whose text is not of its datatype's
// form (quoted, or it reads back as another datatype), an IRI that looks like a compact IRI.
TEST(WriterTest, ExportsReadBackAsWritten) {
  Dataset in;
  ReadNQuads(
      "<http://e.test/a> <http://e.test/p> \"a\\u0000b\" .\n"
      "<http://e.test/a> <http://e.test/p> \"9.9E0\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
      "<http://e.test/a> <http://e.test/p> \"7\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
      "<http://e.test/a> <http://e.test/p> \"yes\"^^<http://www.w3.org/2001/XMLSchema#boolean> .\n"
      "<http://e.test/a> <http://e.test/p> \"q\\\"\\\\n\" .\n",
      in);
  std::string turtle = WriteTurtle(in);
  // The reader turns the escape into a real zero byte inside the value, so the text must be
  // carried by its length: handling that stops at a zero byte would lose the b.
  EXPECT_NE(turtle.find("\"a\\u0000b\""), std::string::npos) << turtle;
  // Bare 9.9E0 is a double in Turtle, so writing it unquoted would change the datatype on reading
  // back.
  EXPECT_NE(turtle.find("\"9.9E0\"^^xsd:integer"), std::string::npos) << turtle;
  // Turtle's bare booleans are true and false, so yes has to keep its quotes and datatype.
  EXPECT_NE(turtle.find("\"yes\"^^xsd:boolean"), std::string::npos) << turtle;
  // A well-formed integer may go bare; the spaces in the search keep a quoted 7 from matching.
  EXPECT_NE(turtle.find(" 7 "), std::string::npos) << turtle;
  // The value is q, a quote, a backslash and the letter n. Were the backslash not doubled, the
  // last two would read back as a line break.
  EXPECT_NE(turtle.find("\"q\\\"\\\\n\""), std::string::npos) << turtle;

  Dataset prefixed;
  ReadNQuads(
      "<http://e.test/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <foaf:Person> .\n"
      "<http://e.test/a> <http://xmlns.com/foaf/0.1/name> \"A\" .\n",
      prefixed);
  auto doc = nlohmann::json::parse(WriteJsonLd(prefixed));
  EXPECT_FALSE(doc["@context"].contains("foaf")) << doc.dump();
  EXPECT_EQ(doc["@graph"][0]["@type"][0], "foaf:Person");
  EXPECT_TRUE(doc["@graph"][0].contains("http://xmlns.com/foaf/0.1/name"));
}

TEST(WriterTest, JsonLdRoundTripsThroughNQuads) {
  Dataset in;
  ReadNQuads(
      "<http://e.test/a> <http://schema.org/name> \"A\" .\n"
      "<http://e.test/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://schema.org/Thing> .\n"
      "<http://e.test/a> <http://schema.org/knows> _:b .\n"
      "_:b <http://xmlns.com/foaf/0.1/age> \"7\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
      "_:b <http://schema.org/when> \"2024\"^^<http://www.w3.org/2001/XMLSchema#gYear> <http://e.test/g> .\n",
      in);
  auto doc = nlohmann::json::parse(WriteJsonLd(in));
  // The schema.org namespace becomes @vocab, so its terms appear below without a prefix, as Thing
  // and name, while foaf keeps one.
  EXPECT_EQ(doc["@context"]["@vocab"], "http://schema.org/");
  EXPECT_EQ(doc["@context"]["foaf"], "http://xmlns.com/foaf/0.1/");
  EXPECT_EQ(doc["@graph"][0]["@type"][0], "Thing");
  EXPECT_EQ(doc["@graph"][0]["name"][0], "A");
  // The integer literal turns into a JSON number, not a value object with a datatype.
  EXPECT_EQ(doc["@graph"][1]["foaf:age"][0], 7);
  // Items 0 and 1 are the default graph's subjects, a and the blank node; the named graph follows
  // as an item that holds its own @graph.
  EXPECT_EQ(doc["@graph"][2]["@id"], "http://e.test/g");
  // JSON has no native form for a gYear, so this value stays an object with its datatype,
  // shortened by the xsd prefix.
  EXPECT_EQ(doc["@graph"][2]["@graph"][0]["when"][0]["@type"], "xsd:gYear");
}

TEST(DatasetTest, InternedTermsReadBackWithTheirPlacesInOrder) {
  // The terms are chosen to collide if interning looked at too little: the text x appears as a
  // plain string, with a language, with a datatype, as an IRI and as a blank node. The fourth quad
  // has an empty literal, and two of the five lie in named graphs.
  const std::vector<Quad> quads = {
      {Term::Iri("http://e.test/a"), Term::Iri("http://v.test/p"), Term::Literal("x", std::string(kXsdString)),
       Term::DefaultGraph()},
      {Term::Iri("http://e.test/a"), Term::Iri("http://v.test/p"), Term::Literal("x", "", "en"), Term::DefaultGraph()},
      {Term::Iri("http://e.test/a"), Term::Iri("http://v.test/p"), Term::Literal("x", "http://t.test/x"),
       Term::Blank("g")},
      {Term::Blank("b0"), Term::Iri("http://v.test/p"), Term::Literal("", std::string(kXsdString)),
       Term::Iri("http://e.test/g")},
      {Term::Iri("x"), Term::Iri("http://v.test/p"), Term::Blank("x"), Term::DefaultGraph()},  // same text, other kind
  };
  Dataset in;
  // Fills in the subject's range alone, one byte long, so that its begin value can serve as a tag
  // for the call that added it.
  auto at = [](uint32_t begin) { return StatementOffsets{{}, SourceRange::Of(begin, begin + 1), {}, {}}; };
  in.Add(quads[0]);  // no place: the statement has none until one comes
  for (size_t i = 1; i < quads.size(); ++i) in.Add(quads[i], at(10 * i));
  // This repeats a statement already held: it must add a place to the first entry, not a sixth
  // statement. The next two calls do the same for the second.
  in.Add(quads[0], at(7));
  in.Add(quads[1], at(8));
  in.Add(quads[1], at(9));
  ASSERT_EQ(in.size(), quads.size());
  EXPECT_TRUE(in.has_named_graphs());
  std::vector<std::vector<uint32_t>> places;
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(in.quad(i).ToQuad(), quads[i]) << i;
    places.emplace_back();
    for (const StatementOffsets& where : in.offsets(i)) places.back().push_back(where.s.begin);
  }
  // Places stay in order of arrival, not sorted: the second statement came with 10, then 8, then
  // 9. The first has just 7, because its first Add gave no place.
  EXPECT_EQ(places, (std::vector<std::vector<uint32_t>>{{7}, {10, 8, 9}, {20}, {30}, {40}}));
  EXPECT_EQ(in.ids(0).g, kDefaultGraphId);
  EXPECT_EQ(in.ids(0).s, in.ids(1).s);  // one term, one id
  // The same text x, but one literal has a language, so the ids must differ.
  EXPECT_NE(in.ids(0).o, in.ids(1).o);
}

TEST(WriterTest, NTriplesEscapesAndDropsGraphs) {
  Dataset in;
  // The two statements differ in their graph alone. N-Triples cannot express a graph, so they
  // become the same line, which is written once, while the dataset goes on holding both.
  in.Add({Term::Iri("http://e.test/a"), Term::Iri("http://v.test/p"),
          Term::Literal("a\"b\\c\nd\te\x01", std::string(kXsdString)), Term::Iri("http://e.test/g")});
  in.Add({Term::Iri("http://e.test/a"), Term::Iri("http://v.test/p"),
          Term::Literal("a\"b\\c\nd\te\x01", std::string(kXsdString)), Term::DefaultGraph()});
  EXPECT_EQ(WriteNTriples(in), "<http://e.test/a> <http://v.test/p> \"a\\\"b\\\\c\\nd\\te\\u0001\" .\n");
  EXPECT_EQ(in.size(), 2u);
}

// Literals are scanned eight bytes at a time: a byte that needs an escape is found at every
// place of a word and after it, and bytes that need none (UTF-8 too) are copied as they are.
TEST(WriterTest, EscapesAtEveryPlace) {
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"}, {"\x1f", "\\u001F"}, {"\x7f", "\\u007F"}};
  // Lengths up to 24 cover three words. The special byte replaces one of the letters instead of
  // being inserted, so at stays below length.
  for (size_t length = 1; length <= 24; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (const auto& [raw, escaped] : specials) {
        std::string value(length, 'a'), want(length, 'a');
        value.replace(at, 1, raw);
        // One byte gives way to an escape of two or six characters, so the expected text grows
        // while the value keeps its length.
        want.replace(at, 1, escaped);
        std::string line;
        // The tail holds the nearest bytes that need no escape: the space, 0x20, lies just above
        // the control characters and the tilde, 0x7E, just below 0x7F. The two UTF-8 bytes have
        // the high bit set, which a test of whole words must not mistake for a special byte.
        AppendTerm(line, Term::Literal(value + "\xC3\xA9 ~", std::string(kXsdString)));
        // A literal of type xsd:string is written without its datatype, so the closing quote ends
        // the line.
        EXPECT_EQ(line, "\"" + want + "\xC3\xA9 ~\"") << "length " << length << ", at " << at;
      }
    }
  }
}

TEST(FindingListTest, KeepsWhatFindingsSayOnceAndEachOneWhole) {
  // Makes a finding with a fixed kind and a range of four bytes starting at the given place.
  // Severity keeps its default, and the callers below change kind or severity afterwards where
  // they need to.
  auto finding = [](std::string description, std::map<std::string, std::string> metadata,
                    std::vector<std::pair<std::string, std::string>> links, size_t at,
                    std::optional<StatementRef> statement = std::nullopt) {
    Diagnostic d;
    d.kind = "vocabulary/unknown-property";
    d.description = std::move(description);
    d.metadata = std::move(metadata);
    d.links = std::move(links);
    d.range = SourceRange::Of(at, at + 4);
    d.statement = statement;
    return d;
  };
  const std::map<std::string, std::string> term = {{"term", "https://schema.org/nme"}};
  // The link's description and its URL both contain nme, so that each can be varied alone in the
  // list below.
  const std::vector<std::pair<std::string, std::string>> link = {{"schema.org: nme", "https://schema.org/nme"}};
  Diagnostic warning = finding("Unknown", term, link, 90);
  warning.severity = Severity::kWarning;
  Diagnostic other_kind = finding("Unknown", term, link, 100);
  other_kind.kind = "vocabulary/unknown-type";
  // Findings that say the same at other places and about other statements, and findings that
  // differ from them in one thing only: the kind, severity, description, a metadata value, a
  // metadata key, a link's description or URL.
  const Diagnostics all = {
      finding("Unknown", term, link, 0, StatementRef{0, StatementPart::kPredicate}),
      finding("Unknown", term, link, 10, StatementRef{7, StatementPart::kObject}),
      finding("Unknown", term, link, 20),
      finding("Unknown.", term, link, 30),
      finding("Unknown", {{"term", "https://schema.org/nm"}}, link, 40),
      finding("Unknown", {{"type", "https://schema.org/nme"}}, link, 50),
      finding("Unknown", term, {{"schema.org: nm", "https://schema.org/nme"}}, 60),
      finding("Unknown", term, {{"schema.org: nme", "https://schema.org/nm"}}, 70),
      finding("Unknown", term, {}, 80),
      warning,
      other_kind,
      finding("Unknown", term, link, 110, StatementRef{0, StatementPart::kPredicate}),
  };
  FindingList list;
  for (const Diagnostic& d : all) list.Add(d);
  ASSERT_EQ(list.size(), all.size());
  // Entries 0, 1, 2 and 11 say the same and share one stored form, which saves three: 12 - 3 = 9.
  // Range and statement do not count as a difference. Entry 11 comes after eight others, so a
  // comparison with the previous finding alone would not be enough.
  EXPECT_EQ(list.distinct(), all.size() - 3);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    // Get() has to join the shared part with this finding's own range and statement again. Entry
    // 2, for example, must come back with no statement, although entries 0 and 1 say the same and
    // have one.
    const Diagnostic got = list.Get(i);
    EXPECT_EQ(got.kind, all[i].kind);
    EXPECT_EQ(got.severity, all[i].severity);
    EXPECT_EQ(got.description, all[i].description);
    EXPECT_EQ(got.metadata, all[i].metadata);
    EXPECT_EQ(got.links, all[i].links);
    EXPECT_EQ(got.range, all[i].range);
    EXPECT_EQ(got.statement, all[i].statement);
    // The range can also be had directly by index, and must agree with the one in the whole
    // finding.
    EXPECT_EQ(list.range(i), all[i].range);
  }
}

}  // namespace
}  // namespace kelvane::rdf
