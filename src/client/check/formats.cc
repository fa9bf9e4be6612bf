/*
 * Writes a run's results as text or JSON, picks the writer for a format name, and holds the
 * helpers that indent text and turn inputs into URIs. Both writers send a document to the output
 * as soon as it arrives and keep one flag to place the separators between documents. The JSON
 * pieces form a single object only when Begin comes first, then the documents, then End.
 */
#include "check/formats.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "protojson/json_string.h"

namespace kelvane::check {
namespace {

// The validate report of each document, one after another, the errors of the documents that
// could not be checked on standard error, and the summary after an empty line.
class TextFormat final : public Format {
 public:
  explicit TextFormat(const FormatSetup& setup) : setup_(setup) {}
  Result<> Document(const DocumentResult& result) override {
    if (result.failed) return setup_.errors->Write(fmt::format("{}: {}\n", result.input, result.error));
    if (result.text_report.empty()) return {};
    // The empty line goes between reports, not after them. Failed documents and empty reports have
    // returned above, so they neither get a separator nor cause one.
    if (written_) {
      if (auto w = setup_.out->Write("\n"); !w) return w;
    }
    written_ = true;
    return setup_.out->Write(result.text_report);
  }
  Result<> End(const Summary&) override { return {}; }

 private:
  FormatSetup setup_;
  bool written_ = false;
};

// One object: "documents", each written as it comes, then "summary".
class JsonFormat final : public Format {
 public:
  explicit JsonFormat(const FormatSetup& setup) : setup_(setup) {}
  Result<> Begin() override { return setup_.out->Write("{\n\t\"documents\": ["); }
  Result<> Document(const DocumentResult& result) override {
    std::string text = first_ ? "\n\t\t{\n\t\t\t\"input\": " : ",\n\t\t{\n\t\t\t\"input\": ";
    first_ = false;
    protojson::AppendJsonString(text, result.input);
    // The failed variant ends with an open "error" key, which the string appended next completes.
    text += result.failed ? ",\n\t\t\t\"status\": \"failed\",\n\t\t\t\"error\": " : ",\n\t\t\t\"status\": \"checked\"";
    if (result.failed) protojson::AppendJsonString(text, result.error);
    if (result.messages.empty()) {
      text += ",\n\t\t\t\"messages\": []\n\t\t}";
    } else {
      text += ",\n\t\t\t\"messages\": [";
      for (size_t i = 0; i < result.messages.size(); ++i)
        text.append(i == 0 ? "\n" : ",\n").append(IndentLines(result.messages[i], "\t\t\t\t"));
      text += "\n\t\t\t]\n\t\t}";
    }
    return setup_.out->Write(text);
  }
  Result<> End(const Summary& summary) override {
    // Without documents the array closes at once as "[]"; otherwise the bracket gets its own line.
    // IndentLines also indents the first line, which here follows the key, so substr(1) drops that
    // one tab.
    return setup_.out->Write(fmt::format("{}],\n\t\"summary\": {}\n}}\n", first_ ? "" : "\n\t",
                                         IndentLines(summary.Json().dump(1, '\t', false, kReplaceInvalid), "\t").substr(1)));
  }

 private:
  FormatSetup setup_;
  bool first_ = true;
};

}  // namespace

// No prefix follows a final line break: "a\nb\n" with "> " gives "> a\n> b\n", and empty text
// stays empty.
std::string IndentLines(std::string_view text, std::string_view prefix) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    out.append(prefix).append(text.substr(at, end - at));
    if (end < text.size()) out.push_back('\n');
    at = end + 1;
  }
  return out;
}

std::string ArtifactUri(const DocumentResult& result, const std::string& working_directory) {
  if (result.web) return result.input;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Joining paths drops the working directory when the input is absolute, so relative and absolute
  // inputs both end as one normalized absolute path.
  const fs::path absolute = fs::absolute(fs::path(working_directory) / result.input, ec).lexically_normal();
  fs::path relative = absolute.lexically_relative(working_directory);
  const bool outside = relative.empty() || *relative.begin() == "..";
  const std::string path = outside ? absolute.string() : relative.string();
  std::string uri = outside ? "file://" : "";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos)
      uri.push_back(static_cast<char>(c));
    else
      uri += fmt::format("%{:02X}", c);
  }
  return uri;
}

bool IsFormatName(std::string_view name) {
  return name == "text" || name == "json" || name == "sarif" || name == "junit" || name == "github";
}

// Gives null for a name that IsFormatName refuses; a new format has to be added to both.
std::unique_ptr<Format> NewFormat(std::string_view name, const FormatSetup& setup) {
  if (name == "text") return std::make_unique<TextFormat>(setup);
  if (name == "json") return std::make_unique<JsonFormat>(setup);
  if (name == "sarif") return NewSarifFormat(setup);
  if (name == "junit") return NewJunitFormat(setup);
  if (name == "github") return NewGithubFormat(setup);
  return nullptr;
}

}  // namespace kelvane::check
