// The compression filters, exercised through the file manager's real readers and writers.
#include <gtest/gtest.h>

#include "rdfio/file_resource.h"
#include "rdfio/filter.h"
#include "test_util.h"

namespace kelvane::rdfio {
namespace {

using test_util::Gunzip;
using test_util::Gzip;
using test_util::IsGzip;
using test_util::ReadToEnd;
using test_util::Slurp;
using test_util::TempDir;

// Builds exactly n bytes of varied lines, cutting the last one where needed. The numbers run 0,
// 7919, 15838 and so on; as 100003 is prime, none repeats within the first 100003 lines.
std::string Text(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 100003) + "\n";
  s.resize(n);
  return s;
}

// Inverts 16 bytes starting a third of the way in and keeps the length. The input needs at least
// 23 bytes: 23 / 3 is 7, and 7 + 16 just reaches the end.
std::string CorruptMiddle(std::string gz) {
  for (size_t i = gz.size() / 3; i < gz.size() / 3 + 16; ++i) gz[i] = static_cast<char>(~gz[i]);
  return gz;
}

// A gzip member ends in a four-byte CRC-32 and a four-byte length, so size - 8 is the first
// checksum byte. Flipping one bit there leaves the compressed data intact and fails only the final
// check.
std::string BadChecksum(std::string gz) {
  gz[gz.size() - 8] = static_cast<char>(gz[gz.size() - 8] ^ 1);
  return gz;
}

// The name becomes part of the GoogleTest name, so it must be unique within the suite and hold
// only letters, digits and underscores. When open_error is set, want is not looked at.
struct ReadCase {
  std::string name;
  std::vector<std::string> params;
  std::string content;
  std::string open_error;  // empty: opens
  std::string want;        // ReadToEnd result (bytes, then "|ERR|" and the error)
};
// GoogleTest finds this overload through the argument's namespace. Printing the name alone keeps
// binary content out of the test output.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class FilterRead : public ::testing::TestWithParam<ReadCase> {};

// Reads c.content through the file manager and compares with c.want.
void CheckRead(const ReadCase& c) {
  TempDir dir;
  std::string path = dir.File("in", c.content);
  auto r = NewFileManager()->OpenReader(Context{}, ReaderOptions{.name = path, .params = c.params});
  if (!c.open_error.empty()) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.open_error);
    return;
  }
  ASSERT_TRUE(r) << r.error().message();
  std::string got = ReadToEnd(**r);
  EXPECT_EQ(got.size(), c.want.size());
  // Compared as a bool, with a 200-byte excerpt, because a plain EXPECT_EQ could print bodies of
  // three megabytes.
  EXPECT_TRUE(got == c.want) << got.substr(0, 200);
  EXPECT_TRUE((*r)->Close());
}

TEST_P(FilterRead, DeliversContent) { CheckRead(GetParam()); }

// Three megabytes of text, made when a test first needs it: every run of the test binary
// registers the parameterised cases, whatever it runs, so they stay small.
const std::string& Big() {
  // The static is built on the first call and then shared: 3 << 20 is 3145728 bytes.
  static const std::string big = Text(3 << 20);
  return big;
}

// A plain TEST, so the large strings are built only when it runs; parameterised cases would build
// them at registration.
TEST(FilterRead, LargeBodies) {
  for (const ReadCase& c : {ReadCase{"AutoLarge", {}, Gzip(Big()), "", Big()},
                            ReadCase{"AutoLargePlain", {}, Big(), "", Big()}}) {
    // CheckRead reports failures at its own lines, so the trace adds which case was running.
    SCOPED_TRACE(c.name);
    CheckRead(c);
  }
}

// With auto, content without a complete gzip header passes through as stored, where filter=gzip
// fails the open. Damage behind a valid header shows only at read, after the good bytes: cutting 3
// of the 8 trailer bytes still delivers "abc". Bytes after a complete member are read as the next
// member's header, which joins "abc" and "def" but rejects "junk". The partial header is given
// with its length because it contains zero bytes, which would end a plain literal after three
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterRead,
    ::testing::Values(
        ReadCase{"AutoPlainText", {}, "hello, world\n", "", "hello, world\n"},
        ReadCase{"AutoMagicOnly", {}, "\x1f\x8b", "", "\x1f\x8b"},
        ReadCase{"AutoMagicAndPartialHeader", {}, std::string("\x1f\x8b\x08\0\0", 5), "",
                 std::string("\x1f\x8b\x08\0\0", 5)},
        ReadCase{"AutoEmpty", {}, "", "", ""},
        ReadCase{"AutoGzip", {}, Gzip("abc"), "", "abc"},
        ReadCase{"AutoTwoMembers", {"filter=auto"}, Gzip("abc") + Gzip("def"), "", "abcdef"},
        ReadCase{"NoneKeepsGzip", {"filter=none"}, Gzip("abc"), "", Gzip("abc")},
        ReadCase{"LastValueWins", {"filter=none", "filter=gzip"}, Gzip("abc"), "", "abc"},
        ReadCase{"GzipOnPlain", {"filter=gzip"}, "hello", "filter[=gzip]: gzip: invalid header", ""},
        ReadCase{"GzipOnEmpty", {"filter=gzip"}, "", "filter[=gzip]: EOF", ""},
        ReadCase{"GzipOnMagicOnly", {"filter=gzip"}, "\x1f\x8b", "filter[=gzip]: unexpected EOF", ""},
        ReadCase{"UpperCaseName", {"filter=GZIP"}, "x", "unknown filter \"GZIP\"", ""},
        ReadCase{"MixedCaseName", {"filter=Gzip"}, "x", "unknown filter \"Gzip\"", ""},
        ReadCase{"EmptyName", {"filter="}, "x", "unknown filter \"\"", ""},
        ReadCase{"EqualsInValue", {"filter=a=b"}, "x", "unknown filter \"a=b\"", ""},
        ReadCase{"BareKey", {"filter"}, "x", "params: key[filter]: missing value", ""},
        ReadCase{"UnknownKeyAfterValid", {"filter=none", "level=1"}, "x", "params: unknown key \"level\"", ""},
        ReadCase{"ChecksumAtRead", {}, BadChecksum(Gzip("abc")), "", "abc|ERR|gzip: incorrect data check"},
        ReadCase{"TruncatedTrailer", {}, Gzip("abc").substr(0, Gzip("abc").size() - 3), "",
                 "abc|ERR|unexpected EOF"},
        ReadCase{"TrailingGarbage", {}, Gzip("abc") + "junk", "", "abc|ERR|gzip: invalid header"}),
    [](const auto& test) { return test.param.name; });

// Cases whose exact prefix of good bytes depends on zlib's block layout: only the error matters.
TEST(FilterRead, CorruptAndTruncatedInputFailAtRead) {
  struct Case {
    std::string content;
    std::string error;
  };
  // The error is only a prefix here, since the text after "gzip: " depends on where decoding
  // breaks. The first 1000 bytes of the compressed body stop long before its end, which gives the
  // other error.
  for (const Case& c : {Case{CorruptMiddle(Gzip(Big())), "gzip: "}, Case{Gzip(Big()).substr(0, 1000), "unexpected EOF"}}) {
    TempDir dir;
    auto r = NewFileManager()->OpenReader(Context{}, ReaderOptions{.name = dir.File("in", c.content)});
    ASSERT_TRUE(r) << "a damaged body is not an open error: " << r.error().message();
    std::string got = ReadToEnd(**r);
    size_t at = got.find("|ERR|");
    ASSERT_NE(at, std::string::npos);
    // Skips the five characters of "|ERR|" to reach the error text.
    EXPECT_TRUE(got.substr(at + 5).starts_with(c.error)) << got.substr(at);
    // Damaged data may decode to wrong bytes before the damage is detected; cut data may not.
    if (c.error == "unexpected EOF") {
      EXPECT_TRUE(Big().starts_with(got.substr(0, at)));
    }
  }
}

// A source that hands out one byte per read, so the probe must collect the header piecewise.
class Trickle final : public InputStream {
 public:
  explicit Trickle(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<char> buffer) override {
    // Zero marks the end of the data. An empty buffer also gets zero, but without using up a byte.
    if (pos_ == data_.size() || buffer.empty()) return 0;
    buffer[0] = data_[pos_++];
    return 1;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

TEST(FilterReader, SecondProbeReplaysTheFirstProbesBytes) {
  for (const std::string& content : {std::string("\x1f\x8b\x08 not gzip"), Gzip("payload")}) {
    FilterReader f;
    f.ApplyDefaults();
    std::shared_ptr<InputStream> body = std::make_shared<Trickle>(content);
    bool replaced = false;
    // The hints name gzip twice, so when the first probe rejects the content, the second must see
    // the same bytes from the start. The "br" between them has to be passed over without an error.
    auto r = f.ResolveReader(
        body, nullptr, [] { return std::vector<std::string>{"gzip", "br", "gzip"}; },
        [&](std::shared_ptr<InputStream> s, CloserFunc) {
          body = std::move(s);
          replaced = true;
        });
    ASSERT_TRUE(r);
    // Trickle cannot be rewound, so even content that is not gzip needs a replacement stream that
    // still holds the bytes the probe took.
    EXPECT_TRUE(replaced);
    // The size test separates the two inputs, as both begin with the magic bytes. The fake one is
    // 3 + 9 = 12 bytes long and must come back unchanged; a real member needs 18 for its header
    // and trailer alone.
    EXPECT_EQ(ReadToEnd(*body), IsGzip(content) && content.size() > 12 ? "payload" : content);
  }
}

TEST(FilterReader, GzipCloserRunsTheUnderlyingCloser) {
  FilterReader f;
  f.Filter = "gzip";
  bool closed = false;
  CloserFunc installed;
  // The underlying closer fails on purpose, to show that it is called while its error goes no
  // further. The stream is dropped unread, so closing must not depend on draining it.
  auto r = f.ResolveReader(
      std::make_shared<StringInput>(Gzip("x")), [&]() -> Result<> { closed = true; return Fail("ignored"); },
      [] { return std::vector<std::string>{}; }, [&](std::shared_ptr<InputStream>, CloserFunc c) { installed = c; });
  ASSERT_TRUE(r);
  ASSERT_TRUE(installed);
  EXPECT_TRUE(installed()) << "the underlying closer's result is not reported";
  EXPECT_TRUE(closed);
}

// The file name is part of the input, because its suffix can select the filter. The gzip flag is
// not looked at when open_error is set.
struct WriteCase {
  std::string name;
  std::string file;
  std::vector<std::string> params;
  std::string open_error;
  bool gzip;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class FilterWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(FilterWrite, StoresContent) {
  const WriteCase& c = GetParam();
  TempDir dir;
  // The file already has content, so the test can tell an open that truncated it from one that
  // never happened.
  std::string path = dir.File(c.file, "previous content");
  auto w = NewFileManager()->OpenWriter(Context{}, WriterOptions{.name = path, .params = c.params});
  if (!c.open_error.empty()) {
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().message(), c.open_error);
    // Parameters are checked before the file is opened; a filter failure comes after.
    EXPECT_EQ(Slurp(path), c.open_error.starts_with("params: ") ? "previous content" : "")
        << "the file is truncated on open even when the filter fails";
    return;
  }
  ASSERT_TRUE(w) << w.error().message();
  // Two writes of 100000 and 3045728 bytes must end up as one continuous stream.
  ASSERT_TRUE((*w)->Write(Big().substr(0, 100000)));
  ASSERT_TRUE((*w)->Write(Big().substr(100000)));
  ASSERT_TRUE((*w)->Close());
  std::string stored = Slurp(path);
  EXPECT_EQ(IsGzip(stored), c.gzip);
  EXPECT_TRUE((c.gzip ? Gunzip(stored) : stored) == Big());
}

// Without a filter parameter the last extension decides, in either case. The level cases sit on
// both edges of the range: -2 and 9 pass, -3 and 10 fail. A level that is no integer is a
// parameter error and leaves the file untouched, while one out of range is a filter error, raised
// after truncation. With filter=none the level 10 goes unchecked. Level 0 still writes a gzip
// stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterWrite,
    ::testing::Values(WriteCase{"PlainName", "out.json", {}, "", false},
                      WriteCase{"GzSuffixAnyCase", "out.json.GZ", {}, "", true},
                      WriteCase{"GzNotLastExtension", "out.gz.json", {}, "", false},
                      WriteCase{"ExplicitGzip", "out.json", {"filter=gzip"}, "", true},
                      WriteCase{"Level9", "out", {"filter=gzip", "filter.gzip.level=9"}, "", true},
                      WriteCase{"Level0", "out.gz", {"filter.gzip.level=0"}, "", true},
                      WriteCase{"HuffmanOnly", "out", {"filter=gzip", "filter.gzip.level=-2"}, "", true},
                      WriteCase{"NoneIgnoresLevel", "out.gz", {"filter=none", "filter.gzip.level=10"}, "", false},
                      WriteCase{"Level10", "out.gz", {"filter.gzip.level=10"},
                                "filter[=gzip]: gzip: invalid compression level: 10", false},
                      WriteCase{"LevelMinus3", "out", {"filter=gzip", "filter.gzip.level=-3"},
                                "filter[=gzip]: gzip: invalid compression level: -3", false},
                      WriteCase{"UnknownName", "out", {"filter=xz"}, "unknown filter \"xz\"", false},
                      WriteCase{"BadLevelText", "out", {"filter.gzip.level=7.0"},
                                "params: key[filter.gzip.level]: parsing \"7.0\": invalid syntax", false}),
    [](const auto& test) { return test.param.name; });

TEST(FilterWriter, AutoWithAnotherHintReportsTheConfiguredName) {
  std::string sink;
  FilterWriter f;
  f.ApplyDefaults();
  // The hint callback answers "br", yet the error must name the configured "auto" and not the
  // hint.
  auto r = f.ResolveWriterEncoding(
      std::make_shared<StringOutput>(sink), nullptr, [] { return std::optional<std::string>("br"); },
      [](std::shared_ptr<OutputStream>, CloserFunc) {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unknown filter \"auto\"");
}

TEST(FilterWriter, CloseCompletesTheStreamBeforeTheUnderlyingCloser) {
  std::string sink;
  std::string at_close;
  FilterWriter f;
  f.Filter = "gzip";
  f.ApplyDefaults();
  std::shared_ptr<OutputStream> body;
  CloserFunc closer;
  ASSERT_TRUE(f.ResolveWriterEncoding(
      std::make_shared<StringOutput>(sink), [&]() -> Result<> { at_close = sink; return {}; },
      [] { return std::nullopt; },
      [&](std::shared_ptr<OutputStream> s, CloserFunc c) { body = s, closer = c; }));
  ASSERT_TRUE(body->Write("hello"));
  // This is the closer handed over together with the body; the one passed in is reached only
  // through it.
  ASSERT_TRUE(closer());
  EXPECT_EQ(Gunzip(at_close), "hello");
}

}  // namespace
}  // namespace kelvane::rdfio
