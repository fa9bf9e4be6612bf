// Differential check of the Microdata reader against the npm microdata-node package
// (installed by scripts/setup.sh into .test-node/): both must find the same items, types,
// ids, property names and values on a table of pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "htmldata/page.h"
#include "rdf/dataset.h"
#include "rdf/term.h"
#include "testutil/build_paths.h"

namespace kelvane::htmldata {
namespace {

using nlohmann::json;

// Given to both readers, so that relative links such as /fair resolve to the same URL on either
// side.
constexpr std::string_view kBase = "https://example.org/page";
constexpr std::string_view kVocab = "https://schema.org/";

// Returns what the command writes to standard output. The exit status is dropped, so callers take
// an empty result as the sign of failure.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Our statements in microdata-node's item form.
json Items(const rdf::Dataset& statements) {
  std::map<std::string, std::vector<rdf::QuadView>> by_subject;
  // The map sorts its keys, so the order in which subjects first appear is kept separately.
  std::vector<std::string> order;
  std::set<std::string> objects;
  // The "_:" prefix keeps a blank node apart from an IRI with the same text, and lets the code
  // below tell the two by the key alone.
  auto key = [](rdf::TermView t) { return (t.IsBlank() ? "_:" : "") + std::string(t.value); };
  for (size_t i = 0; i < statements.size(); ++i) {
    const rdf::QuadView s = statements.quad(i);
    if (!by_subject.contains(key(s.s))) order.push_back(key(s.s));
    by_subject[key(s.s)].push_back(s);
    // Collects whatever is the value of some property. Types are left out, since being named as a
    // type does not nest an item.
    if (!s.o.IsLiteral() && s.p.value != rdf::kRdfType) objects.insert(key(s.o));
  }
  // A std::function, because the lambda calls itself for nested items.
  std::function<json(const std::string&)> item = [&](const std::string& subject) {
    json j = json::object();
    json props = json::object();
    for (const rdf::QuadView& s : by_subject[subject]) {
      if (s.p.value == rdf::kRdfType) {
        // Pushing to a missing key creates the array, so an item without a type gets no "type" at
        // all.
        j["type"].push_back(std::string(s.o.value));
        continue;
      }
      std::string_view name = s.p.value.starts_with(kVocab) ? s.p.value.substr(kVocab.size()) : s.p.value;
      // Only an object with statements of its own becomes a nested item. The InStock link has none
      // and stays a string.
      if (!s.o.IsLiteral() && by_subject.contains(key(s.o)))
        props[std::string(name)].push_back(item(key(s.o)));
      else
        props[std::string(name)].push_back(std::string(s.o.value));
    }
    if (!props.empty()) j["properties"] = props;
    if (!subject.starts_with("_:")) j["id"] = subject;
    return j;
  };
  json items = json::array();
  // An item that is another's value already appears inside it. On the first page only #fair is
  // listed, with the Place under its location.
  for (const std::string& s : order)
    if (!objects.contains(s)) items.push_back(item(s));
  return json{{"items", items}};
}

TEST(MicrodataOracle, SameItemsAsMicrodataNode) {
  const std::filesystem::path modules = std::filesystem::path(testutil::kSourceDir) / ".test-node/node_modules";
  // The check must run wherever the suite runs: a missing oracle is a failure, not a skip.
  ASSERT_FALSE(Shell("command -v node").empty()) << "node is not installed; scripts/setup.sh installs it";
  ASSERT_TRUE(std::filesystem::exists(modules / "microdata-node"))
      << "microdata-node is not installed in " << modules.string() << "; scripts/setup.sh installs it";

  // The pages cover itemref, two names in one itemprop, and a property repeated with nested items.
  const char* pages[] = {
      R"(<div itemscope itemtype="https://schema.org/Event" itemid="#fair">
  <h1 itemprop="name">Spring <b>Fair</b></h1>
  <meta itemprop="eventStatus" content="EventScheduled">
  <a itemprop="url" href="/fair">tickets</a>
  <img itemprop="image" src="fair.png">
  <data itemprop="maximumAttendeeCapacity" value="300">three hundred</data>
  <div itemprop="location" itemscope itemtype="https://schema.org/Place" itemref="addr">
    <span itemprop="name">Town hall</span>
  </div>
</div>
<p id="addr" itemprop="address">1 Main St</p>)",
      R"(<div itemscope itemtype="https://schema.org/Product"><span itemprop="name description">Kettle</span>
<div itemprop="offers" itemscope itemtype="https://schema.org/Offer"><span itemprop="price">25</span>
<link itemprop="availability" href="https://schema.org/InStock"></div></div>
<div itemscope itemtype="https://schema.org/Person"><span itemprop="name">Jo</span></div>)",
      R"(<ul itemscope itemtype="https://schema.org/BreadcrumbList">
<li itemprop="itemListElement" itemscope itemtype="https://schema.org/ListItem">
<a itemprop="item" href="/books"><span itemprop="name">Books</span></a><meta itemprop="position" content="1"></li>
<li itemprop="itemListElement" itemscope itemtype="https://schema.org/ListItem">
<a itemprop="item" href="/books/sf"><span itemprop="name">Science fiction</span></a><meta itemprop="position" content="2"></li>
</ul>)",
  };
  const std::filesystem::path script = std::filesystem::path(testutil::kSourceDir) / "tests/local_service/htmldata/microdata_oracle.js";
  // One file per process: two test runs on one machine must not write each other's page.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kelvane-microdata-oracle-" + std::to_string(getpid()) + ".html");
  for (const char* page : pages) {
    // The temporary stream closes at the end of this statement, so the page is on disk before node
    // starts. Opening it again replaces the previous page.
    std::ofstream(file) << page;
    std::string expected = Shell("NODE_PATH='" + modules.string() + "' node '" + script.string() + "' '" +
                               file.string() + "' '" + std::string(kBase) + "'");
    // Stops here with the page shown, as json::parse would throw on empty text.
    ASSERT_FALSE(expected.empty()) << page;
    rdf::BlankNodeIssuer blanks;
    rdf::Dataset statements;
    ExtractHtmlData(page, kBase, blanks, statements);
    // Key order within an object does not matter to this comparison, but the order of items and of
    // values in an array does.
    EXPECT_EQ(Items(statements), json::parse(expected)) << page;
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace kelvane::htmldata
