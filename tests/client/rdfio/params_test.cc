/*
 * Checks how "key=value" strings are turned into reader and writer params and how the params are
 * listed back. The table suite imports strings straight into a params collection, so it sees the
 * members with no defaults filled in. The Params tests mostly go through LoadAndApplyParams, which
 * imports first and fills defaults only when the import succeeded. A collection writes through to
 * the params struct it was made from, so results are read from the struct.
 */
#include <gtest/gtest.h>

#include "rdfio/file_resource.h"
#include "rdfio/params.h"

namespace kelvane::rdfio {
namespace {

struct ImportCase {
  std::vector<std::string> strings;
  std::string error;  // empty: success
  std::optional<std::string> filter;
  std::optional<int64_t> level;
};
// gtest finds this by argument-dependent lookup when it describes a parameter, so a failing case
// is shown by its input strings.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.strings); }

class WriterParamsImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(WriterParamsImport, ImportsOrFails) {
  const ImportCase& c = GetParam();
  file::WriterParams p;
  auto r = p.NewParamsCollection().ImportStrings(c.strings);
  if (c.error.empty()) {
    ASSERT_TRUE(r) << r.error().message();
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
  }
  // The members are compared after failures too, because strings ahead of the bad one stay
  // applied: with "filter=gzip" followed by an unknown key, the import fails and Filter still
  // holds "gzip".
  EXPECT_EQ(p.Filter.Filter, c.filter);
  EXPECT_EQ(p.Filter.FilterGzipLevel, c.level);
}

// Only the first '=' separates key from value, so "filter=a=b" gives "a=b". "filter=" sets an
// empty string, which differs from a bare "filter", an error. Keys are case-sensitive, and a
// failed level import keeps an earlier value, as 3 survives "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterParamsImport,
    ::testing::Values(
        ImportCase{{}, "", std::nullopt, std::nullopt},
        ImportCase{{"filter=gzip", "filter=none"}, "", "none", std::nullopt},
        ImportCase{{"filter="}, "", "", std::nullopt},
        ImportCase{{"filter=a=b"}, "", "a=b", std::nullopt},
        ImportCase{{"filter.gzip.level=+7"}, "", std::nullopt, 7},
        ImportCase{{"filter.gzip.level=-2"}, "", std::nullopt, -2},
        ImportCase{{"filter"}, "key[filter]: missing value", std::nullopt, std::nullopt},
        ImportCase{{""}, "unknown key \"\"", std::nullopt, std::nullopt},
        ImportCase{{"=x"}, "unknown key \"\"", std::nullopt, std::nullopt},
        ImportCase{{"Filter=gzip"}, "unknown key \"Filter\"", std::nullopt, std::nullopt},
        ImportCase{{"filter=gzip", "x\"y\t\x01=1"}, "unknown key \"x\\\"y\\t\\x01\"", "gzip", std::nullopt},
        // A failed integer import leaves the member created with its zero value.
        ImportCase{{"filter.gzip.level=7.0"}, "key[filter.gzip.level]: parsing \"7.0\": invalid syntax",
                   std::nullopt, 0},
        ImportCase{{"filter.gzip.level="}, "key[filter.gzip.level]: parsing \"\": invalid syntax", std::nullopt, 0},
        ImportCase{{"filter.gzip.level=+-1"}, "key[filter.gzip.level]: parsing \"+-1\": invalid syntax",
                   std::nullopt, 0},
        ImportCase{{"filter.gzip.level=99999999999999999999"},
                   "key[filter.gzip.level]: parsing \"99999999999999999999\": value out of range", std::nullopt, 0},
        ImportCase{{"filter.gzip.level=3", "filter.gzip.level=x"},
                   "key[filter.gzip.level]: parsing \"x\": invalid syntax", std::nullopt, 3}));

TEST(Params, BareKeyKeepsTheMissingValueIdentity) {
  file::ReaderParams p;
  auto r = LoadAndApplyParams(p, {"filter"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrNoImpliedValue));
  EXPECT_FALSE(p.Filter.Filter.has_value()) << "defaults are not applied after a failure";
}

TEST(Params, DefaultsFillOnlyWhatIsUnset) {
  file::WriterParams empty;
  ASSERT_TRUE(LoadAndApplyParams(empty, {}));
  EXPECT_EQ(empty.Filter.Filter, "auto");
  EXPECT_EQ(empty.Filter.FilterGzipLevel, -1);

  // The level's default depends on the filter: it is -1 under the default "auto" but stays unset
  // when the filter is "none".
  file::WriterParams none;
  ASSERT_TRUE(LoadAndApplyParams(none, {"filter=none"}));
  EXPECT_EQ(none.Filter.FilterGzipLevel, std::nullopt);

  file::WriterParams nine;
  ASSERT_TRUE(LoadAndApplyParams(nine, {"filter.gzip.level=9"}));
  EXPECT_EQ(nine.Filter.FilterGzipLevel, 9);
}

TEST(Params, ExportAndDescriptors) {
  file::WriterParams p;
  auto c = p.NewParamsCollection();
  auto kv = c.ExportKeyValues();
  ASSERT_TRUE(kv);
  EXPECT_TRUE(kv->empty()) << "unset members export nothing";

  // The same collection is exported again, which shows that it reads the current members and not a
  // copy taken when it was created.
  ASSERT_TRUE(c.ImportStrings({"filter=gzip", "filter.gzip.level=5"}));
  kv = c.ExportKeyValues();
  ASSERT_TRUE(kv);
  std::vector<std::string> texts;
  for (const KeyValue& e : *kv) texts.push_back(e.String());
  // Sorting keeps the test independent of the export order.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"filter.gzip.level=5", "filter=gzip"}));

  std::map<std::string, std::string> names;
  for (const auto& d : c.GetDescriptors()) {
    names[d.key] = d.value->GetValueName();
    EXPECT_EQ(ToString(d.value->GetImportValueBehavior()), "OVERWRITE");
    EXPECT_FALSE(d.meta.usage.empty());
  }
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"filter", "string"}, {"filter.gzip.level", "int"}}));
}

}  // namespace
}  // namespace kelvane::rdfio
