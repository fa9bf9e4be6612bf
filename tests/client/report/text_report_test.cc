// The validation text report: the documented worked example byte for byte
// and the edge cases, table-driven.
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvane/api/v1/shared.pb.h"

namespace kelvane::report {
namespace {

namespace v1 = ::kelvane::api::v1;

// ---- message builders ----------------------------------------------------

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Severity is a plain int so that tests can pass numbers outside the enum, such as 9, which the
// report prints as a number. Calling mutable_info() is what makes info present, and a message
// without it is left out of the report.
Message Info(int severity, const std::string& kind, const std::string& description = "", const Pairs& metadata = {},
             const Pairs& links = {}) {
  Message m;
  auto* info = m.mutable_info();
  info->set_severity(static_cast<v1::Shared_MessageInfo_SeverityEnum_Value>(severity));
  info->set_kind(kind);
  info->set_description(description);
  // Assigning through the map means that a key repeated in `metadata` keeps its last value; the
  // case that needs real duplicate entries builds them by reflection instead.
  for (const auto& [k, v] : metadata) (*info->mutable_metadata())[k] = v;
  for (const auto& [d, u] : links) {
    auto* l = info->add_links();
    l->set_description(d);
    l->set_url(u);
  }
  return m;
}

// Adds a scope without touching info, so Service(Message(), ...) has source offsets and still
// prints nothing.
Message Service(Message m, const std::vector<std::string>& offsets) {
  auto* svc = m.mutable_scope()->mutable_service();
  svc->set_name("svc");
  for (const auto& o : offsets) svc->add_source_offsets(o);
  return m;
}

using Opt = std::optional<std::string>;
// A graph_statement scope whose first SourceOffset has the given fields; `more`
// adds a second entry with o set.
Message Statement(Message m, Opt g, Opt s, Opt p, Opt o, Opt more = std::nullopt) {
  auto* gs = m.mutable_scope()->mutable_graph_statement();
  gs->mutable_s()->set_iri("https://example.org/s");
  auto* e = gs->add_source_offsets();
  // Each field is set only when given, because the report goes by presence and not by content: an
  // `o` set to "" is chosen ahead of a filled `s`, while std::nullopt lets the choice move on to
  // `p` and then `s`.
  if (g) e->set_g(*g);
  if (s) e->set_s(*s);
  if (p) e->set_p(*p);
  if (o) e->set_o(*o);
  if (more) gs->add_source_offsets()->set_o(*more);
  return m;
}

// Gives the message a scope that carries no source offsets, so its header has no position and no
// excerpt follows.
Message Resource(Message m) {
  m.mutable_scope()->mutable_graph_resource()->mutable_s()->set_bnode("b0");
  return m;
}

// The default severity 4 prints as ERROR, which is the word expected wherever a case leaves it
// out.
Message Offsets(const std::string& offset, int severity = 4) { return Service(Info(severity, "k"), {offset}); }

// Runs the full path from messages through WriteMessagesText to a string. The write result is
// checked here, so callers compare only the text.
std::string Report(const std::vector<Message>& messages, std::string_view source, bool excerpts = true,
                   std::string_view name = "x", ReportColors colors = ReportColors::kPlain) {
  MessageList list;
  for (const auto& m : messages) *list.Add() = m;
  std::string out;
  StringOutput sink(out);
  EXPECT_TRUE(WriteMessagesText(sink, name, excerpts, list, source, colors).has_value());
  return out;
}

// The last line gets no newline, so splitting gives exactly n lines. With a final newline there
// would be an empty line n + 1, and it would show up as context in excerpts near the end.
std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + (i < n ? "\n" : "");
  return s;
}

// ---- the worked example --------------------------------------------------

TEST(TextReport, WorkedExample) {
  const std::string source =
      "{\n"
      "  'type': 'Event',\n"
      "  'name': 'Spring Fair',\n"
      "  'startDate': '2024-13-01'\n"
      "}\n";
  std::vector<Message> msgs;
  // `o` is preferred over `s` and `p`, so the header says 4:17, and the ";x" suffix is cut.
  // Columns count from 1 and the end is exclusive: C17 to C27 puts ten carets under the date,
  // without its quotes.
  msgs.push_back(Statement(Info(4, "example/invalid-date", "The value is not a valid date.", {{"property", "startDate"}}),
                           std::nullopt, "L1C1:L5C2", "L4C3:L4C14", "L4C17:L4C27;x"));
  // Sits between two printed messages to show that a skipped one leaves no extra blank line
  // behind.
  msgs.push_back(Service(Message(), {"L1C1:L1C2"}));  // no info
  // The first offset alone decides the header position and the excerpt, while both are listed. A
  // range over several lines gets carets on its first and last lines only; the lines between are
  // marked with '>'.
  msgs.push_back(Service(Info(3, "example/recommended-property", "", {}, {{"Property guide", "/guide/event"}}),
                         {"L1C1:L5C2", "L2C3:L2C9"}));
  msgs.push_back(Resource(Info(2, "example/note")));

  const std::string want =
      "@@@ event.jsonld:4:17\n"
      "ERROR example/invalid-date\n"
      "\n"
      "The value is not a valid date.\n"
      "\n"
      "* property: startDate\n"
      "* sourceOffsets: L4C17:L4C27\n"
      "\n"
      "    2 |   'type': 'Event',\n"
      "    3 |   'name': 'Spring Fair',\n"
      "    4 >   'startDate': '2024-13-01'\n"
      "                        ^^^^^^^^^^\n"
      "    5 | }\n"
      "    6 | \n"
      "\n"
      "@@@ event.jsonld:1:1\n"
      "WARNING example/recommended-property\n"
      "\n"
      "* sourceOffsets: L1C1:L5C2 L2C3:L2C9\n"
      "* [Property guide]: /guide/event\n"
      "\n"
      "    1 > {\n"
      "        ^\n"
      "    2 >   'type': 'Event',\n"
      "    3 >   'name': 'Spring Fair',\n"
      "    4 >   'startDate': '2024-13-01'\n"
      "    5 > }\n"
      "        ^\n"
      "    6 | \n"
      "\n"
      "@@@ event.jsonld\n"
      "INFO example/note\n";
  EXPECT_EQ(Report(msgs, source, true, "event.jsonld"), want);
}

// The severity words and the caret lines are coloured; nothing else is, and the text between
// the escape sequences is the plain report's.
TEST(TextReport, TerminalColors) {
  const std::string source = "abcdef\nghij\n";
  std::vector<Message> msgs;
  // The escape sequence opens after the padding, directly before the carets, so the columns still
  // line up once a terminal has consumed it.
  msgs.push_back(Offsets("L1C2:L1C4", 5));
  // Ends at column 2 of the second line, so a single caret stands under "g", and each caret line
  // opens and closes its own colour.
  msgs.push_back(Offsets("L1C3:L2C2", 3));
  msgs.push_back(Info(4, "e"));
  msgs.push_back(Info(2, "i"));
  msgs.push_back(Info(1, "d"));
  // Severities 0 and 9 have no colour, so their words must come out with no escape sequence around
  // them.
  msgs.push_back(Info(0, "u"));
  msgs.push_back(Info(9, "n"));

  const std::string want =
      "@@@ x:1:2\n"
      "\033[1;31mFATAL\033[0m k\n"
      "\n"
      "* sourceOffsets: L1C2:L1C4\n"
      "\n"
      "    1 > abcdef\n"
      "         \033[1;32m^^\033[0m\n"
      "    2 | ghij\n"
      "    3 | \n"
      "\n"
      "@@@ x:1:3\n"
      "\033[1;35mWARNING\033[0m k\n"
      "\n"
      "* sourceOffsets: L1C3:L2C2\n"
      "\n"
      "    1 > abcdef\n"
      "          \033[1;32m^\033[0m\n"
      "    2 > ghij\n"
      "        \033[1;32m^\033[0m\n"
      "    3 | \n"
      "\n"
      "@@@ x\n\033[1;31mERROR\033[0m e\n"
      "\n"
      "@@@ x\n\033[1;36mINFO\033[0m i\n"
      "\n"
      "@@@ x\n\033[1;34mDEBUG\033[0m d\n"
      "\n"
      "@@@ x\nVALUE_UNSPECIFIED u\n"
      "\n"
      "@@@ x\n9 n\n";
  const std::string colored = Report(msgs, source, true, "x", ReportColors::kTerminal);
  EXPECT_EQ(colored, want);

  std::string stripped = colored;
  // Only the sequences listed here are removed, so any other escape in the output would remain and
  // make the comparison with the plain report fail.
  for (std::string_view seq : {"\033[0m", "\033[1;31m", "\033[1;32m", "\033[1;34m", "\033[1;35m", "\033[1;36m"})
    for (size_t at; (at = stripped.find(seq)) != std::string::npos;) stripped.erase(at, seq.size());
  EXPECT_EQ(stripped, Report(msgs, source));
}

// ---- table-driven edge cases ----------------------------------------------

struct Case {
  const char* name;
  std::vector<Message> messages;
  std::string source;
  bool excerpts;
  std::string want;
};

// The cycling letters make a shifted excerpt window visible: unless it is off by a multiple of 26,
// the cut text differs from the expected substring.
std::string Line506() {
  std::string s;
  for (int i = 0; i < 506; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::vector<Case> Cases() {
  // Long lines are cut to 128 bytes on each side of the range. For C201 to C207 the zero-based
  // range is 200 to 206, so the window runs from 72 to 334, which is 262 bytes. The carets start
  // at 200 - 72 = 128, plus 3 for the leading "...", hence 131 spaces.
  const std::string l506 = Line506();
  const std::string pad8(8, ' ');
  const std::string pad9(9, ' ');
  // Used with a start column of 601 and an end column of 101: the window would begin at 600 - 128
  // = 472 and end at 100 + 128 = 228, so nothing is left between the two ellipses.
  std::string l1000(1000, 'x');
  return {
      {"all messages without info print nothing", {Message(), Service(Message(), {"L1C1:L1C2"})}, "abc", true, ""},
      {"header and severity only", {Info(1, "k")}, "abc", true, "@@@ x\nDEBUG k\n"},
      {"offsets only", {Offsets("L1C1", 2)}, "abc", true, "@@@ x:1:1\nINFO k\n\n* sourceOffsets: L1C1\n"},
      {"severity 9", {Info(9, "k")}, "", false, "@@@ x\n9 k\n"},
      {"severity 0", {Info(0, "k")}, "", false, "@@@ x\nVALUE_UNSPECIFIED k\n"},
      {"metadata sorted by key, description, links",
       {Info(5, "k", "d", {{"b", "2"}, {"a", "1"}, {"c", "3"}}, {{"one", "/1"}, {"two", "/2"}})},
       "",
       false,
       "@@@ x\nFATAL k\n\nd\n\n* a: 1\n* b: 2\n* c: 3\n* [one]: /1\n* [two]: /2\n"},
      {"metadata given twice for a key through reflection: the last counts, as in the map",
       {[] {
         // Writing through the map could not hold "b" twice, since the second write replaces the
         // first. AddMessage on the map field appends raw entries, so b=1, a=x and b=2 are all
         // handed to the message.
         Message m = Info(4, "k");
         auto* info = m.mutable_info();
         const auto* field = info->GetDescriptor()->FindFieldByName("metadata");
         for (const auto& [k, v] : Pairs{{"b", "1"}, {"a", "x"}, {"b", "2"}}) {
           auto* entry = info->GetReflection()->AddMessage(info, field);
           entry->GetReflection()->SetString(entry, entry->GetDescriptor()->map_key(), k);
           entry->GetReflection()->SetString(entry, entry->GetDescriptor()->map_value(), v);
         }
         return m;
       }()},
       "",
       false,
       "@@@ x\nERROR k\n\n* a: x\n* b: 2\n"},
      {"lone position: header :5:3, no excerpt",
       {Offsets("L5C3")},
       Lines(9),
       true,
       "@@@ x:5:3\nERROR k\n\n* sourceOffsets: L5C3\n"},
      {"suffix cut in header and list, excerpt kept",
       {Service(Info(4, "k"), {"L2C1:L2C3;foo:bar", "L1C1;z"})},
       "a\nbcd\ne",
       true,
       "@@@ x:2:1\nERROR k\n\n* sourceOffsets: L2C1:L2C3 L1C1\n\n"
       "    1 | a\n    2 > bcd\n        ^^\n    3 | e\n"},
      {"excerpts off", {Offsets("L2C1:L2C3")}, "a\nbcd\ne", false, "@@@ x:2:1\nERROR k\n\n* sourceOffsets: L2C1:L2C3\n"},
      {"empty source gives no excerpt", {Offsets("L1C1:L1C2")}, "", true, "@@@ x:1:1\nERROR k\n\n* sourceOffsets: L1C1:L1C2\n"},
      {"later offsets never give an excerpt",
       {Service(Info(4, "k"), {"L1C1", "L1C1:L1C2"})},
       "abc",
       true,
       "@@@ x:1:1\nERROR k\n\n* sourceOffsets: L1C1 L1C1:L1C2\n"},
      {"other text as first offset", {Offsets("xLCz:q")}, "abc", true, "@@@ x:xL:z\nERROR k\n\n* sourceOffsets: xLCz:q\n"},
      {"graph_statement prefers o, then p, then s",
       {Statement(Info(4, "a"), "L9C9", "L1C1", "L2C2", std::nullopt), Statement(Info(4, "b"), std::nullopt, "L1C1", std::nullopt, "")},
       "",
       false,
       "@@@ x:2:2\nERROR a\n\n* sourceOffsets: L2C2\n\n@@@ x:\nERROR b\n\n* sourceOffsets: \n"},
      {"graph_statement with only s",
       {Statement(Info(4, "k"), std::nullopt, "L1C2:L1C3", std::nullopt, std::nullopt)},
       "abc",
       true,
       "@@@ x:1:2\nERROR k\n\n* sourceOffsets: L1C2:L1C3\n\n    1 > abc\n         ^\n"},
      {"graph_statement with only g, later entries ignored",
       {Statement(Info(4, "k"), "L1C1:L1C2", std::nullopt, std::nullopt, std::nullopt, "L1C1:L1C2")},
       "abc",
       true,
       "@@@ x\nERROR k\n"},
      {"graph_resource and no scope give no offsets", {Resource(Info(2, "a")), Info(2, "b")}, "abc", true,
       "@@@ x\nINFO a\n\n@@@ x\nINFO b\n"},
      {"range of exactly six lines: one block",
       {Offsets("L3C1:L8C2")},
       Lines(20),
       true,
       "@@@ x:3:1\nERROR k\n\n* sourceOffsets: L3C1:L8C2\n\n"
       "     1 | line 1\n     2 | line 2\n     3 > line 3\n" + pad9 + "^\n     4 > line 4\n     5 > line 5\n"
       "     6 > line 6\n     7 > line 7\n     8 > line 8\n" + pad9 + "^\n     9 | line 9\n    10 | line 10\n"},
      {"range of seven lines: two blocks and the ellipsis line",
       {Offsets("L3C1:L9C2")},
       Lines(20),
       true,
       "@@@ x:3:1\nERROR k\n\n* sourceOffsets: L3C1:L9C2\n\n"
       "     1 | line 1\n     2 | line 2\n     3 > line 3\n" + pad9 + "^\n     4 > line 4\n     5 > line 5\n"
       "      ...\n"
       "     7 > line 7\n     8 > line 8\n     9 > line 9\n" + pad9 + "^\n    10 | line 10\n    11 | line 11\n"},
      {"L3C3:L12C4 in 20 lines",
       {Offsets("L3C3:L12C4")},
       Lines(20),
       true,
       "@@@ x:3:3\nERROR k\n\n* sourceOffsets: L3C3:L12C4\n\n"
       "     1 | line 1\n     2 | line 2\n     3 > line 3\n" + pad9 + "  ^\n     4 > line 4\n     5 > line 5\n"
       "      ...\n"
       "    10 > line 10\n    11 > line 11\n    12 > line 12\n" + pad9 + "^^^\n    13 | line 13\n    14 | line 14\n"},
      {"width follows the largest line number shown",
       {Offsets("L8C1:L9C3")},
       Lines(12),
       true,
       "@@@ x:8:1\nERROR k\n\n* sourceOffsets: L8C1:L9C3\n\n"
       "     6 | line 6\n     7 | line 7\n     8 > line 8\n" + pad9 + "^\n     9 > line 9\n" + pad9 + "^^\n"
       "    10 | line 10\n    11 | line 11\n"},
      {"CR LF source shows lines without CR",
       {Offsets("L2C1:L2C3")},
       "a\r\nbb\r\nc\rc\r\n",
       true,
       "@@@ x:2:1\nERROR k\n\n* sourceOffsets: L2C1:L2C3\n\n    1 | a\n    2 > bb\n        ^^\n    3 | c\rc\n    4 | \n"},
      {"506-byte line window",
       {Offsets("L1C201:L1C207")},
       l506,
       true,
       "@@@ x:1:201\nERROR k\n\n* sourceOffsets: L1C201:L1C207\n\n    1 > ..." + l506.substr(72, 262) + "...\n" + pad8 +
           std::string(131, ' ') + "^^^^^^\n"},
      {"start line past the end: empty line, no excerpt",
       {Offsets("L30C1:L31C1")},
       Lines(5),
       true,
       "@@@ x:30:1\nERROR k\n\n* sourceOffsets: L30C1:L31C1\n\n"},
      {"end past the last line is cut at the end of the last line",
       {Offsets("L2C2:L99C1")},
       "a\nbb\nccc",
       true,
       "@@@ x:2:2\nERROR k\n\n* sourceOffsets: L2C2:L99C1\n\n    1 | a\n    2 > bb\n         ^\n    3 > ccc\n" + pad8 +
           "^^^\n"},
      {"range ending at column 1 of its last line underlines nothing there",
       {Offsets("L1C2:L3C1")},
       "abc\ndef\nghi\njkl",
       true,
       "@@@ x:1:2\nERROR k\n\n* sourceOffsets: L1C2:L3C1\n\n    1 > abc\n         ^\n    2 > def\n    3 > ghi\n    4 | jkl\n"},
      {"huge start line saturates: past the end",
       {Offsets("L99999999999999999999C1:L1C1")},
       Lines(3),
       true,
       "@@@ x:99999999999999999999:1\nERROR k\n\n* sourceOffsets: L99999999999999999999C1:L1C1\n\n"},
      {"huge end line and columns",
       {Offsets("L1C99999999999999999999:L99999999999999999999C99999999999999999999")},
       "ab\ncd",
       true,
       "@@@ x:1:99999999999999999999\nERROR k\n\n* sourceOffsets: L1C99999999999999999999:L99999999999999999999C99999999999999999999\n\n"
       "    1 > ...\n" + pad8 + "   ^\n    2 > cd\n" + pad8 + "^^\n"},
      {"line 0 (minus one is negative): no excerpt", {Offsets("L0C1:L1C1")}, "ab", true,
       "@@@ x:0:1\nERROR k\n\n* sourceOffsets: L0C1:L1C1\n\n"},
      {"columns 0: negative columns clamp to the line start",
       {Offsets("L1C0:L1C0")},
       "ab",
       true,
       "@@@ x:1:0\nERROR k\n\n* sourceOffsets: L1C0:L1C0\n\n    1 > ab\n" + pad8 + "^\n"},
      {"start column past the line's end within the window",
       {Offsets("L1C10:L1C12")},
       "abc",
       true,
       "@@@ x:1:10\nERROR k\n\n* sourceOffsets: L1C10:L1C12\n\n    1 > abc\n" + pad8 + "   ^\n"},
      {"window that would start after it ends is empty with its marks",
       {Offsets("L1C601:L1C101")},
       l1000,
       true,
       "@@@ x:1:601\nERROR k\n\n* sourceOffsets: L1C601:L1C101\n\n    1 > ......\n" + pad8 + "   ^\n"},
      {"end before start: only context lines, no carets",
       {Offsets("L3C1:L1C1")},
       Lines(5),
       true,
       "@@@ x:3:1\nERROR k\n\n* sourceOffsets: L3C1:L1C1\n\n    1 | line 1\n    2 | line 2\n    3 | line 3\n"},
  };
}

TEST(TextReport, Cases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Report(c.messages, c.source, c.excerpts), c.want);
    // Appended one message at a time, as messages are decoded, the report is the same.
    TextReportWriter writer("x", c.excerpts, c.source);
    std::string appended;
    for (const Message& m : c.messages) writer.Append(appended, m);
    EXPECT_EQ(appended, c.want);
  }
}

// ---- helpers --------------------------------------------------------------

TEST(TextReport, SplitLines) {
  using V = std::vector<std::string_view>;
  // An empty source has no lines at all, whereas a lone newline separates two empty ones.
  EXPECT_EQ(SplitLines(""), V{});
  EXPECT_EQ(SplitLines("a"), (V{"a"}));
  EXPECT_EQ(SplitLines("a\nb\n"), (V{"a", "b", ""}));
  EXPECT_EQ(SplitLines("\n"), (V{"", ""}));
  // Only the one CR directly before an LF is dropped, so of the two CRs after "c" one stays, and a
  // CR elsewhere does not end a line.
  EXPECT_EQ(SplitLines("a\r\nb\rc\r\r\n"), (V{"a", "b\rc\r", ""}));
}

TEST(TextReport, MsgOffsetStr) {
  using V = std::vector<std::string>;
  // The suffix is still present at this stage; cutting it at the ';' is left to the report.
  EXPECT_EQ(MsgOffsetStr(Service(Message(), {"L1C1;a", "L2C2"}).scope()), (V{"L1C1;a", "L2C2"}));
  EXPECT_EQ(MsgOffsetStr(Statement(Message(), "g", "s", "p", std::nullopt).scope()), V{"p"});
  EXPECT_EQ(MsgOffsetStr(Statement(Message(), std::nullopt, "s", std::nullopt, "").scope()), V{""});
  // Neither `g` nor the second entry counts, even though that entry has `o` set.
  EXPECT_EQ(MsgOffsetStr(Statement(Message(), "g", std::nullopt, std::nullopt, std::nullopt, "o").scope()), V{});
  EXPECT_EQ(MsgOffsetStr(Resource(Message()).scope()), V{});
  EXPECT_EQ(MsgOffsetStr(MessageScope()), V{});
}

TEST(TextReport, ParseOffsetRange) {
  OffsetRange r{};
  // The values stay 1-based as written, and text after the end column is ignored, with or without
  // a ';'.
  ASSERT_TRUE(ParseOffsetRange("L4C17:L4C27;x", r));
  EXPECT_EQ(r.start_line, 4);
  EXPECT_EQ(r.start_col, 17);
  EXPECT_EQ(r.end_line, 4);
  EXPECT_EQ(r.end_col, 27);
  ASSERT_TRUE(ParseOffsetRange("L1C2:L3C4anything", r));
  ASSERT_TRUE(ParseOffsetRange("L99999999999999999999C1:L1C1", r));
  // Twenty nines do not fit in int64_t, so the number saturates at the maximum. It still parses,
  // and the excerpt code then treats the line as lying past the end of the source.
  EXPECT_EQ(r.start_line, std::numeric_limits<int64_t>::max());
  // Both positions must be complete, with upper-case letters, at least one digit after each, a ':'
  // between them and nothing in front.
  for (const char* bad : {"", "L5C3", "L1C1:", "L1C1:L1", "l1c1:l1c2", "L1C1-L1C2", " L1C1:L1C2", "LC1:L1C1", "L1C:L1C1"}) {
    EXPECT_FALSE(ParseOffsetRange(bad, r)) << bad;
  }
}

// Extreme arguments through the public excerpt writer never crash or read out of bounds.
TEST(TextReport, ExcerptExtremes) {
  const std::vector<std::string_view> lines = {"abc", "", "defgh"};
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The two limits would overflow in any unguarded addition or subtraction of context lines or
  // window bytes. -129 stays negative even after the 128 window bytes are added, and 200 lies well
  // past every line's end. Four nested loops over ten values give 10,000 combinations.
  const int64_t values[] = {kMin, -129, -1, 0, 1, 2, 3, 4, 200, kMax};
  for (int64_t s : values)
    for (int64_t sc : values)
      for (int64_t e : values)
        for (int64_t ec : values) {
          std::string out;
          AppendSourceExcerpt(out, lines, s, sc, e, ec);
          // Lines are zero-based here, so 0 to 2 are the valid starts for three lines. For those
          // the text is not compared; the calls only have to return.
          if (s < 0 || s > 2) {
            EXPECT_EQ(out, "");
          }
        }
  std::string out;
  StringOutput sink(out);
  // Arguments are start line, start column, end line and end column, all zero-based with an
  // exclusive end column. This is L1C1:L1C3 in the written form, hence two carets under "ab".
  WriteSourceExcerpt(sink, lines, 0, 0, 0, 2);
  EXPECT_EQ(out, "    1 > abc\n        ^^\n    2 | \n    3 | defgh\n");
}

// ---- output stream behaviour ----------------------------------------------

class CountingOutput final : public OutputStream {
 public:
  Result<> Write(std::string_view data) override {
    ++writes;
    // The text is recorded before the failure is returned, so a failing run can be measured by the
    // same size check as a successful one.
    text.append(data);
    if (fail) return Fail("broken pipe");
    return {};
  }
  int writes = 0;
  bool fail = false;
  std::string text;
};

TEST(TextReport, BuffersIntoFewWrites) {
  MessageList list;
  for (int i = 0; i < 20000; ++i) *list.Add() = Offsets("L2C1:L2C3");
  const std::string source = "a\nbcd\ne\n";
  for (bool fail : {false, true}) {
    CountingOutput out;
    out.fail = fail;
    // With `fail` set every Write returns an error, yet the writer must carry on to the last
    // message and still report success.
    ASSERT_TRUE(WriteMessagesText(out, "x", true, list, source).has_value());  // errors are ignored
    const std::string one = Report({Offsets("L2C1:L2C3")}, source);
    // Each of the 20000 reports has the same size, and the 19999 gaps between them add one newline
    // each.
    EXPECT_EQ(out.text.size(), one.size() * 20000 + 19999);
    // The two bounds rule out a write for each message as well as collecting the whole report in
    // memory for one single write.
    EXPECT_LT(out.writes, 100);
    EXPECT_GT(out.writes, 1);
  }
}

}  // namespace
}  // namespace kelvane::report
