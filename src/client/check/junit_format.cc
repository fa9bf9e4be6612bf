// JUnit XML: one test suite, one test case per document. A document with ERROR or FATAL
// findings has a failure (their texts in its body), its warnings go to system-out, and a
// document that could not be checked has an error. The suite opens with its totals, so the
// cases are held until the end.
#include <fmt/format.h>

#include "check/formats.h"
#include "core/utf8.h"

namespace kelvane::check {
namespace {

// Text for XML content and attribute values. Control characters that XML 1.0 cannot carry,
// and bytes that are not UTF-8 (a file name may hold any), become U+FFFD.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      uint32_t cp = 0;
      const size_t n = DecodeUtf8(text.substr(at), &cp);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++at;
      } else {
        out.append(text.substr(at, n));
        at += n;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) out += "\xEF\xBF\xBD";
        else out.push_back(c);
    }
  }
  return out;
}

std::string FindingLine(const Finding& f) {
  const std::string where = f.region ? fmt::format("{}:{}: ", f.region->line, f.region->column) : "";
  return XmlEscape(fmt::format("{}{} {}", where, f.code, f.text));
}

class JunitFormat final : public Format {
 public:
  explicit JunitFormat(const FormatSetup& setup) : setup_(setup) {}

  Result<> Document(const DocumentResult& result) override {
    ++tests_;
    std::string body;
    if (result.failed) {
      ++errors_;
      body += fmt::format("\t\t\t<error message=\"{}\"/>\n", XmlEscape(result.error));
    } else {
      std::string failed;
      std::string warned;
      size_t count = 0;
      for (const Finding& f : result.findings) {
        if (f.known) continue;
        if (f.IsError()) {
          failed += FindingLine(f) + "&#10;";
          ++count;
        } else if (f.IsWarning()) {
          warned += FindingLine(f) + "&#10;";
        }
      }
      if (count > 0) {
        ++failures_;
        body += fmt::format("\t\t\t<failure message=\"{} {}\" type=\"ERROR\">{}</failure>\n", count,
                            count == 1 ? "error" : "errors", failed);
      }
      if (!warned.empty()) body += fmt::format("\t\t\t<system-out>{}</system-out>\n", warned);
    }
    const std::string name = XmlEscape(result.input);
    cases_ += body.empty() ? fmt::format("\t\t<testcase name=\"{}\" classname=\"kelvane.check\"/>\n", name)
                           : fmt::format("\t\t<testcase name=\"{}\" classname=\"kelvane.check\">\n{}\t\t</testcase>\n",
                                         name, body);
    return {};
  }

  Result<> End(const Summary& summary) override {
    return setup_.out->Write(fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n"
        "\t<testsuite name=\"kelvane check\" tests=\"{}\" failures=\"{}\" errors=\"{}\" time=\"{:.3f}\">\n{}"
        "\t</testsuite>\n</testsuites>\n",
        tests_, failures_, errors_, summary.seconds, cases_));
  }

 private:
  FormatSetup setup_;
  size_t tests_ = 0;
  size_t failures_ = 0;
  size_t errors_ = 0;
  std::string cases_;
};

}  // namespace

std::unique_ptr<Format> NewJunitFormat(const FormatSetup& setup) { return std::make_unique<JunitFormat>(setup); }

}  // namespace kelvane::check
