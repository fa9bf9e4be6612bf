/*
 * Checks the vocabulary code from three sides: the lexical predicates on single strings, the term
 * table with its lookups, suggestions and parse errors, and the findings Validate reports for
 * small datasets. Dataset tests write their input as Row tables; Fill turns these into statements
 * with predictable source ranges, Validate runs on the result, and Summaries flattens the findings
 * into strings that are compared in order. Because a range encodes row and part, an expected
 * "@320" reads as the value of row 3, so inserting a row in a table shifts the expected places of
 * the rows below it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rdf/dataset.h"
#include "rdf/diagnostic.h"
#include "vocab/lexical.h"
#include "vocab/validate.h"
#include "vocab/vocabulary.h"

namespace kelvane::vocab {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Runs one table through all the lexical predicates. Each row carries the predicate itself as a
// function pointer, so covering another data type takes new rows and no new loop.
TEST(Lexical, ValuesOfEachDataType) {
  struct Case {
    bool (*check)(std::string_view);
    const char* text;
    bool valid;
  };
  // The rows sit in pairs around a boundary, so that a looser or stricter rule fails at least one
  // of them. Hour 24 is accepted as 24:00:00 but refused as 24:30; a fraction is fine in
  // "P1Y2M3DT4H5M6.5S", where it is on the last part, and refused in "PT1.5M30S", where another
  // part follows. 1900 is no leap year because a century must divide by 400, which 2000 does.
  const Case cases[] = {
      {IsDate, "2025-02-28", true},
      {IsDate, "2025-02-30", false},
      {IsDate, "2024-02-29", true},   // leap year
      {IsDate, "1900-02-29", false},  // a century that is not one
      {IsDate, "2000-02-29", true},
      {IsDate, "2024-13-01", false},
      {IsDate, "2024-04-31", false},
      {IsDate, "2024-4-1", false},
      {IsDate, "2024-01-01Z", true},
      {IsDate, "2024-01-01T10:00", false},
      {IsDateTime, "2024-05-01T19:30", true},
      {IsDateTime, "2024-05-01T19:30:15.5+02:00", true},
      {IsDateTime, "2024-05-01T24:00:00Z", true},
      {IsDateTime, "2024-05-01T24:30", false},
      {IsDateTime, "2024-05-01 19:30", false},
      {IsDateTime, "2024-02-30T10:00", false},
      {IsDateTime, "2024-05-01T19:60", false},
      {IsTime, "19:30", true},
      {IsTime, "19:30:00-05:00", true},
      {IsTime, "7pm", false},
      {IsDuration, "PT1H30M", true},
      {IsDuration, "P1Y2M3DT4H5M6.5S", true},
      {IsDuration, "P2W", true},
      {IsDuration, "PT1H30", false},  // a number without its designator
      {IsDuration, "P", false},
      {IsDuration, "PT", false},
      {IsDuration, "P1DT", false},
      {IsDuration, "PT5M1H", false},  // out of order
      {IsDuration, "PT1.5M30S", false},  // a fraction only on the last part
      {IsDuration, "90 minutes", false},
      {IsNumber, "-12.5e3", true},
      {IsNumber, ".5", true},
      {IsNumber, "1,5", false},
      {IsNumber, "e3", false},
      {IsInteger, "42", true},
      {IsInteger, "4.2", false},
      {IsBoolean, "True", true},
      {IsBoolean, "https://schema.org/False", true},
      {IsBoolean, "yes", false},
      {IsUrl, "https://example.com/a b", false},
      {IsUrl, "https://example.com/page?x=1#top", true},
      {IsUrl, "mailto:info@example.com", true},
      {IsUrl, "/relative/path", true},
      {IsUrl, "www.example.com", false},
      {IsUrl, "https:///no-host", false},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rest. The message prints the
  // text alone; look it up in the table to find the predicate that was called.
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.valid) << c.text;
}

TEST(Vocabulary, SchemaOrgFromTheBuild) {
  const Vocabulary& v = Vocabulary::SchemaOrg();
  // Lower bounds instead of exact counts: the vocabulary may grow without touching the test, while
  // a truncated or empty table still fails.
  EXPECT_GT(v.type_count(), 800u);
  EXPECT_GT(v.property_count(), 1400u);
  EXPECT_GT(v.member_count(), 400u);

  // Records a failure for an unknown name and then falls back to id 0 instead of dereferencing
  // null. The checks below go on in that case, so the first failure reported is the one to look
  // at.
  auto id = [&](std::string_view name) {
    const Type* t = v.FindType(name);
    EXPECT_NE(t, nullptr) << name;
    return t ? v.IdOf(*t) : TypeId{0};
  };
  // Ancestry runs over several levels and more than one parent: Restaurant reaches Organization as
  // well as Place through LocalBusiness. The reversed query guards against a symmetric answer.
  EXPECT_TRUE(v.IsA(id("BlogPosting"), id("Article")));
  EXPECT_TRUE(v.IsA(id("Restaurant"), id("Organization")));
  EXPECT_TRUE(v.IsA(id("Restaurant"), id("Place")));
  EXPECT_FALSE(v.IsA(id("Place"), id("Restaurant")));
  EXPECT_TRUE(v.type(id("Integer")).datatype);
  EXPECT_TRUE(v.type(id("DayOfWeek")).enumeration);
  EXPECT_THAT(v.type(id("Code")).superseded_by, ElementsAre("SoftwareSourceCode"));

  const Property* start = v.FindProperty("startDate");
  // ASSERT, because the pointer is dereferenced just below; going on after a failed lookup would
  // crash the whole test program.
  ASSERT_NE(start, nullptr);
  std::vector<std::string_view> ranges;
  // Ranges are stored as type ids, so they are translated to names before comparing. ElementsAre
  // also pins their order, Date before DateTime.
  for (TypeId r : start->ranges) ranges.push_back(v.type(r).name);
  EXPECT_THAT(ranges, ElementsAre("Date", "DateTime"));
  EXPECT_THAT(v.FindProperty("actors")->superseded_by, ElementsAre("actor"));
  ASSERT_NE(v.FindMember("InStock"), nullptr);
  EXPECT_EQ(v.type(v.FindMember("InStock")->enumerations.at(0)).name, "ItemAvailability");
}

// "locaton" lacks one letter and "startdate" differs in the case of one, so both are a single edit
// from their target. A name with nothing close enough gives an empty result. The kind limits the
// search: each query names whether a property, a type or a member is wanted.
TEST(Vocabulary, SuggestsTermsOneOrTwoEditsAway) {
  const Vocabulary& v = Vocabulary::SchemaOrg();
  EXPECT_EQ(v.Suggest("locaton", TermKind::kProperty), "location");
  EXPECT_EQ(v.Suggest("startdate", TermKind::kProperty), "startDate");
  EXPECT_EQ(v.Suggest("Evnt", TermKind::kType), "Event");
  EXPECT_EQ(v.Suggest("EventScheduld", TermKind::kMember), "EventScheduled");
  EXPECT_EQ(v.Suggest("completelyUnrelated", TermKind::kProperty), "");
  // kitten to sitting takes three edits: k to s, e to i, and a g appended. With a limit of 5 the
  // result is that distance; with a limit of 2 it is 2 + 1, which means "more than 2" and is not a
  // measured distance.
  EXPECT_EQ(BoundedEditDistance("kitten", "sitting", 5), 3u);
  EXPECT_EQ(BoundedEditDistance("kitten", "sitting", 2), 3u);  // past the limit: limit + 1
}

TEST(Vocabulary, RejectsMalformedData) {
  struct Case {
    const char* data;
    const char* error;
  };
  const Case cases[] = {
      {"T\tThing\t-\t-\t-\nT\tEvent\t-\tThig\t-\n", "vocabulary: line 2: unknown type \"Thig\""},
      {"T\tThing\t-\t-\t-\nP\tname\t-\tThing\tText\t-\n", "vocabulary: line 2: unknown type \"Text\""},
      {"T\tThing\t-\t-\n", "vocabulary: line 1: not a type, property or member record"},
      {"# comment\nT\tThing\t-\t-\t-\nT\tThing\t-\t-\t-\n", "vocabulary: line 3: duplicate type \"Thing\""},
  };
  for (const Case& c : cases) {
    auto v = Vocabulary::Parse(c.data);
    // Must stop here when parsing succeeds, since the error read on the next line exists only
    // after a failure.
    ASSERT_FALSE(v.has_value()) << c.data;
    EXPECT_EQ(v.error().message(), c.error);
  }
}

// Builds a dataset from a compact table: subject, property, value; a value starting with
// "<" is an IRI, with "_:" a blank node, anything else a literal. Each statement's places
// start at 100 * its row (subject), + 10 (property), + 20 (value), so a finding's place
// names its row.
struct Row {
  // These pointers own nothing. The tables fill them with string literals, which outlive every
  // dataset built from them.
  const char* subject;
  const char* property;
  const char* value;
};

// Resolves the shorthand of the tables: "schema:name" becomes the schema.org base followed by
// "name" (the prefix is 7 characters long), and a lone "a" becomes rdf:type. Anything else passes
// through unchanged, which is how a full IRI from another namespace gets in.
std::string Expand(std::string_view term) {
  if (term.starts_with("schema:")) return std::string(kSchemaOrgBase) + std::string(term.substr(7));
  if (term == "a") return std::string(rdf::kRdfType);
  return std::string(term);
}

// Splits on the "_:" prefix, which is dropped from the label: "_:e" becomes the blank node "e".
// Other text is taken as an IRI without going through Expand, so a "schema:" shorthand would stay
// unexpanded here.
rdf::Term Resource(std::string_view t) {
  return t.starts_with("_:") ? rdf::Term::Blank(std::string(t.substr(2))) : rdf::Term::Iri(std::string(t));
}

// A dataset is neither copied nor moved: the rows are kept, and each check builds its own.
using Rows = std::vector<Row>;

void Fill(const Rows& rows, rdf::Dataset& out) {
  uint32_t base = 0;
  for (const Row& r : rows) {
    std::string_view v = r.value;
    // "<schema:Event>" loses its first and last character and is then expanded. An empty value
    // matches neither prefix and becomes an empty literal, which the empty-value case relies on.
    // Dates and numbers are typed xsd:string like other text, so the checks have to judge them by
    // their characters.
    rdf::Term value = v.starts_with("<")    ? rdf::Term::Iri(Expand(v.substr(1, v.size() - 2)))
                      : v.starts_with("_:") ? Resource(v)
                                            : rdf::Term::Literal(std::string(v), std::string(rdf::kXsdString));
    // Row 2, for example, gets its subject at 200 to 205, its predicate at 210 to 215 and its
    // value at 220 to 225. The ranges refer to no real text; they just have to differ.
    out.Add({Resource(r.subject), rdf::Term::Iri(Expand(r.property)), std::move(value), rdf::Term::DefaultGraph()},
            {{}, rdf::SourceRange::Of(base, base + 5), rdf::SourceRange::Of(base + 10, base + 15),
             rdf::SourceRange::Of(base + 20, base + 25)});
    base += 100;
  }
}

// "kind SEVERITY @begin term" for each finding, in order.
std::vector<std::string> Summaries(const rdf::Diagnostics& findings) {
  std::vector<std::string> out;
  for (const rdf::Diagnostic& f : findings) {
    std::string term;
    if (auto it = f.metadata.find("term"); it != f.metadata.end()) term = it->second.substr(it->second.rfind('/') + 1);
    // Indexed by the numeric value of the severity, so the order of the names has to follow the
    // enum.
    static const char* const kSeverity[] = {"?", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};
    out.push_back(f.kind + " " + kSeverity[static_cast<int>(f.severity)] + " @" + std::to_string(f.range.begin) +
                  " " + term);
  }
  return out;
}

// Builds a fresh dataset for each call and returns owned strings, so nothing in the result depends
// on the dataset that dies here. The vocabulary is held by reference and has to outlive the call.
std::vector<std::string> Check(const Rows& rows, std::vector<std::string> services = {},
                               const Vocabulary& v = Vocabulary::SchemaOrg()) {
  rdf::Dataset dataset;
  Fill(rows, dataset);
  return Summaries(Validate(dataset, services, v));
}

TEST(Checks, EachMessageKindAtItsPlace) {
  struct Case {
    const char* name;
    Rows rows;
    std::vector<std::string> expected;
  };
  // Findings about a property are expected at its place (+10) and those about a value or a type at
  // the value's (+20). The organizer case reports @820 although the type of _:x is stated one row
  // later, so types must be known before values are judged. An "-input" or "-output" annotation
  // passes when the part before it is a known property: "query-input" does, "locaton-input" and
  // the bare "-input" do not.
  const Case cases[] = {
      {"clean event",
       Rows({{"_:e", "a", "<schema:Event>"},
                {"_:e", "schema:name", "Spring Fair"},
                {"_:e", "schema:startDate", "2025-02-28T10:00"},
                {"_:e", "schema:duration", "PT1H30M"},
                {"_:e", "schema:location", "Town hall"},  // text where a Place is expected
                {"_:e", "schema:eventStatus", "<schema:EventScheduled>"},
                {"_:e", "schema:organizer", "_:o"},
                {"_:o", "a", "<schema:Organization>"},
                {"_:o", "schema:url", "<https://example.org/>"},
                {"_:e", "http://example.org/own#term", "anything"}}),
       {}},
      {"unknown type and property",
       Rows({{"_:e", "a", "<schema:Evnt>"}, {"_:e", "schema:locaton", "Town hall"}}),
       {"vocabulary/unknown-type ERROR @20 Evnt", "vocabulary/unknown-property ERROR @110 locaton"}},
      {"action annotations of known properties only",
       Rows({{"_:a", "a", "<schema:SearchAction>"},
                {"_:a", "schema:query-input", "required name=q"},
                {"_:a", "schema:result-output", "required"},
                {"_:a", "schema:locaton-input", "required"},
                {"_:a", "schema:-input", "required"}}),
       {"vocabulary/unknown-property ERROR @310 locaton-input", "vocabulary/unknown-property ERROR @410 -input"}},
      {"property outside its domain",
       Rows({{"_:p", "a", "<schema:Person>"}, {"_:p", "schema:startDate", "2025-01-01"}}),
       {"vocabulary/property-outside-domain ERROR @110 startDate"}},
      {"values outside their range",
       Rows({{"_:e", "a", "<schema:Event>"},
                {"_:e", "schema:startDate", "2025-02-30"},
                {"_:e", "schema:duration", "PT1H30"},
                {"_:e", "schema:eventStatus", "Scheduled"},
                {"_:e", "schema:eventStatus", "<schema:EventScheduld>"},
                {"_:e", "schema:isAccessibleForFree", "yes"},
                {"_:e", "schema:maximumAttendeeCapacity", "many"},
                {"_:e", "schema:url", "www.example.com"},
                {"_:e", "schema:organizer", "_:x"},
                {"_:x", "a", "<schema:Place>"}}),
       {"vocabulary/value-outside-range ERROR @120 startDate", "vocabulary/value-outside-range ERROR @220 duration",
        "vocabulary/value-outside-range ERROR @320 eventStatus",
        "vocabulary/value-outside-range ERROR @420 eventStatus",
        "vocabulary/value-outside-range ERROR @520 isAccessibleForFree",
        "vocabulary/value-outside-range ERROR @620 maximumAttendeeCapacity",
        "vocabulary/value-outside-range ERROR @720 url", "vocabulary/value-outside-range ERROR @820 organizer"}},
      {"superseded terms and an empty value",
       Rows({{"_:c", "a", "<schema:Code>"},
                {"_:m", "a", "<schema:Movie>"},
                {"_:m", "schema:actors", "Jane Doe"},
                {"_:m", "schema:name", "  "}}),
       {"vocabulary/superseded-term WARNING @20 Code", "vocabulary/superseded-term WARNING @210 actors",
        "vocabulary/empty-value WARNING @320 name"}},
  };
  // Compares the complete list in order, so an extra finding fails a case as surely as a missing
  // one; the clean event expects an empty list.
  for (const Case& c : cases) EXPECT_THAT(Check(c.rows), ElementsAreArray(c.expected)) << c.name;
}

TEST(Checks, DescriptionsLinksAndMetadata) {
  rdf::Dataset dataset;
  Fill({{"_:e", "a", "<schema:Event>"},
        {"_:e", "schema:locaton", "Town hall"},
        {"_:e", "schema:eventStatus", "<schema:EventScheduld>"}},
       dataset);
  rdf::Diagnostics f = Validate(dataset, {});
  // Guards the indexing below, which would read past the end if a finding were missing.
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].description, "Unknown property \"locaton\" in the schema.org vocabulary. Did you mean \"location\"?");
  // The entries are compared in key order, "suggestion" before "term". Both hold full IRIs,
  // whereas the description uses short names.
  EXPECT_THAT(f[0].metadata, ElementsAre(std::pair<const std::string, std::string>("suggestion",
                                                                                   "https://schema.org/location"),
                                         std::pair<const std::string, std::string>("term", "https://schema.org/locaton")));
  EXPECT_EQ(f[0].links.at(1).second, "https://schema.org/location");
  // About the second statement's predicate: its places, as its message shows them, cut after it.
  ASSERT_TRUE(f[0].statement.has_value());
  // Statement indexes start at 0, so 1 is the second row.
  EXPECT_EQ(*f[0].statement, (rdf::StatementRef{1, rdf::StatementPart::kPredicate}));
  ASSERT_EQ(dataset.offsets(1).size(), 1u);
  // Cutting after the predicate keeps the subject and predicate ranges and invalidates the
  // object's, as the three checks below confirm.
  const rdf::StatementOffsets shown = rdf::CutAfter(dataset.offsets(1).front(), f[0].statement->part);
  EXPECT_EQ(shown.s, rdf::SourceRange::Of(100, 105));
  EXPECT_EQ(shown.p, rdf::SourceRange::Of(110, 115));
  EXPECT_FALSE(shown.o.valid);
  EXPECT_EQ(f[1].description,
            "The value of \"eventStatus\" is \"https://schema.org/EventScheduld\", which is not a member of any "
            "enumeration; expected EventStatusType. Did you mean \"EventScheduled\"?");
  EXPECT_EQ(f[1].links.at(0).second, "https://schema.org/eventStatus");
  EXPECT_EQ(f[1].statement, (rdf::StatementRef{2, rdf::StatementPart::kObject}));
  EXPECT_EQ(f[1].range, rdf::SourceRange::Of(220, 225));
}

TEST(Checks, PendingTermsFromTheData) {
  // A vocabulary small enough to read: Gadget and gizmo carry the "p" flag, while name does not.
  // Using all of them in one dataset shows that the flagged terms are reported and the plain one
  // stays silent.
  auto v = Vocabulary::Parse(
      "T\tThing\t-\t-\t-\nT\tText\td\t-\t-\nT\tGadget\tp\tThing\t-\n"
      "P\tname\t-\tThing\tText\t-\nP\tgizmo\tp\tThing\tText\t-\n");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_THAT(Check({{"_:g", "a", "<schema:Gadget>"}, {"_:g", "schema:gizmo", "x"}, {"_:g", "schema:name", "y"}}, {},
                    *v),
              ElementsAre("vocabulary/pending-term WARNING @20 Gadget", "vocabulary/pending-term WARNING @110 gizmo"));
}

// A service by its full or short name, each once however often named; an unknown name is a
// WARNING of its own and the others still run.
TEST(Checks, RichResultServicesByName) {
  const Rows event = {{"_:e", "a", "<schema:Event>"},
                      {"_:e", "schema:name", "Spring Fair"},
                      {"_:e", "schema:startDate", "2025-05-01"},
                      {"_:e", "schema:description", ""}};
  // The full and the short name select the same service, yet each of its findings appears once.
  // The empty description in row 3 is still reported, so a service adds to the vocabulary checks
  // and does not replace them.
  EXPECT_THAT(Check(event, {"service/google-seo-hints", "google"}),
              ElementsAre("vocabulary/empty-value WARNING @320 description",
                          "seo/required-property-missing ERROR @0 ", "seo/recommended-properties-missing WARNING @0 ",
                          "seo/eligibility INFO @0 "));
  // Yandex has no event snippet.
  EXPECT_THAT(Check(event, {"yandex-seo-hints", "service/nonesuch", "yandex"}),
              ElementsAre("vocabulary/empty-value WARNING @320 description", "service/unknown-service WARNING @0 "));
}

// An unknown service is reported even when the dataset has no statements, while a known one has
// nothing to say about an empty dataset.
TEST(Checks, UnknownServiceNamesTheKnownOnes) {
  rdf::Dataset empty;
  rdf::Diagnostics f = Validate(empty, std::vector<std::string>{"bing"});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].description,
            "Unknown service \"bing\"; the known services are \"service/google-seo-hints\" and "
            "\"service/yandex-seo-hints\".");
  EXPECT_EQ(f[0].metadata.at("service"), "bing");
  EXPECT_THAT(Validate(empty, std::vector<std::string>{"service/google-seo-hints"}), IsEmpty());
}

}  // namespace
}  // namespace kelvane::vocab
