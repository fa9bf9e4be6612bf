// GitHub Actions workflow commands: one ::error, ::warning or ::notice line per new finding,
// written as the documents come.
#include <fmt/format.h>

#include "check/formats.h"

namespace kelvane::check {
namespace {

// The escapes of a command's message: "%", CR and LF.
std::string EscapeData(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The escapes of a property value: those of the message, and ":" and ",".
std::string EscapeProperty(std::string_view text) {
  std::string out;
  for (const char c : EscapeData(text)) {
    if (c == ':') out += "%3A";
    else if (c == ',') out += "%2C";
    else out.push_back(c);
  }
  return out;
}

std::string_view Command(const Finding& f) {
  if (f.IsError()) return "error";
  if (f.IsWarning()) return "warning";
  return "notice";
}

class GithubFormat final : public Format {
 public:
  explicit GithubFormat(const FormatSetup& setup) : setup_(setup) {}

  Result<> Document(const DocumentResult& result) override {
    const std::string file = EscapeProperty(result.input);
    if (result.failed)
      return setup_.out->Write(fmt::format("::error file={},title=not checked::{}\n", file, EscapeData(result.error)));
    std::string lines;
    for (const Finding& f : result.findings) {
      if (f.known) continue;
      std::string where;
      if (f.region)
        where = fmt::format(",line={},col={},endLine={},endColumn={}", f.region->line, f.region->char_column,
                            f.region->end_line, f.region->char_end_column);
      lines += fmt::format("::{} file={}{},title={}::{}\n", Command(f), file, where, EscapeProperty(f.code),
                           EscapeData(f.text));
    }
    return lines.empty() ? Result<>() : setup_.out->Write(lines);
  }
  Result<> End(const Summary&) override { return {}; }

 private:
  FormatSetup setup_;
};

}  // namespace

std::unique_ptr<Format> NewGithubFormat(const FormatSetup& setup) { return std::make_unique<GithubFormat>(setup); }

}  // namespace kelvane::check
