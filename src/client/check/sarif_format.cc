// SARIF 2.1.0: one run; its results are written as the documents come, and the tool (with one
// rule per message code met) and the invocation (with the documents that could not be
// checked) at the end: JSON members may come in any order.
#include <map>
#include <utility>

#include <fmt/format.h>

#include "check/formats.h"
#include "document/help_texts.h"

namespace kelvane::check {
namespace {


// Severities above the error threshold count as errors too, and whatever is neither error nor
// warning is a note: 5 gives "error", 2 gives "note".
std::string_view Level(const Finding& f) {
  if (f.IsError()) return "error";
  if (f.IsWarning()) return "warning";
  return "note";
}

// Begin leaves the results array open, Document appends to it, and End closes it and writes what
// was gathered meanwhile, so the calls must come in that order, with End only once since it moves
// the rules out. Findings are not held in memory; the rules and the failed documents are.
class SarifFormat final : public Format {
 public:
  explicit SarifFormat(const FormatSetup& setup) : setup_(setup) {}

  Result<> Begin() override {
    return setup_.out->Write(
        "{\n\t\"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n\t\"version\": \"2.1.0\",\n"
        "\t\"runs\": [\n\t\t{\n\t\t\t\"columnKind\": \"unicodeCodePoints\",\n\t\t\t\"results\": [");
  }

  Result<> Document(const DocumentResult& result) override {
    const std::string uri = ArtifactUri(result, setup_.working_directory);
    if (result.failed) {
      // A failed document has no findings to show as results, so it is held for End.
      failures_.push_back({{"level", "error"},
                           {"message", {{"text", fmt::format("{}: {}", result.input, result.error)}}},
                           {"locations", {{{"physicalLocation", {{"artifactLocation", {{"uri", uri}}}}}}}}});
      return {};
    }
    std::string text;
    for (const Finding& f : result.findings) {
      // first_ spans the whole run, not one document: the comma goes before every result but the
      // very first, whichever document that comes from.
      text += fmt::format("{}\n{}", first_ ? "" : ",", IndentLines(ResultJson(f, uri).dump(1, '\t', false, kReplaceInvalid), "\t\t\t\t"));
      first_ = false;
    }
    return text.empty() ? Result<>() : setup_.out->Write(text);
  }

  Result<> End(const Summary& summary) override {
    nlohmann::json rules = nlohmann::json::array();
    for (auto& rule : rules_) rules.push_back(std::move(rule));
    const nlohmann::json tool = {{"driver",
                                  {{"name", "kelvane"},
                                   {"version", setup_.version},
                                   {"informationUri", fmt::format("{}/cli/check", document::kDocsURL)},
                                   {"rules", std::move(rules)}}}};
    // Findings do not matter here, even errors: only a document that could not be checked or an
    // interrupted run makes it false.
    nlohmann::json invocation = {{"executionSuccessful", summary.failed == 0 && !summary.interrupted}};
    if (!failures_.empty()) invocation["toolExecutionNotifications"] = failures_;
    // With no results the array closes at once as "[]". substr(3) drops the three tabs of the
    // tool's first line, which follows its key on the same line.
    return setup_.out->Write(fmt::format("{}],\n\t\t\t\"tool\": {},\n\t\t\t\"invocations\": [\n{}\n\t\t\t]\n\t\t}}\n\t]\n}}\n",
                                         first_ ? "" : "\n\t\t\t", IndentLines(tool.dump(1, '\t', false, kReplaceInvalid), "\t\t\t").substr(3),
                                         IndentLines(invocation.dump(1, '\t', false, kReplaceInvalid), "\t\t\t\t")));
  }

 private:
  nlohmann::json ResultJson(const Finding& f, const std::string& uri) {
    // A new code gets the position its rule is about to take in rules_, which only grows until
    // End, so indexes already written stay right. Codes A, B, A give 0, 1, 0.
    auto [it, added] = rule_index_.emplace(f.code, rules_.size());
    if (added) {
      nlohmann::json rule = {{"id", f.code}, {"shortDescription", {{"text", f.text}}}};
      if (!f.help_uri.empty()) rule["helpUri"] = f.help_uri;
      rules_.push_back(std::move(rule));
    } else if (!f.help_uri.empty() && !rules_[it->second].contains("helpUri")) {
      // The first finding of a code may have had no link; a later one supplies it.
      rules_[it->second]["helpUri"] = f.help_uri;
    }
    nlohmann::json location = {{"artifactLocation", {{"uri", uri}}}};
    if (f.region) {
      // Code point columns, to agree with the columnKind that Begin declares.
      nlohmann::json region = {{"startLine", f.region->line}, {"startColumn", f.region->char_column}};
      if (f.region->end_line > f.region->line ||
          (f.region->end_line == f.region->line && f.region->char_end_column > f.region->char_column)) {
        region["endLine"] = f.region->end_line;
        region["endColumn"] = f.region->char_end_column;
      }
      location["region"] = std::move(region);
    }
    nlohmann::json json = {{"ruleId", f.code},
                           {"ruleIndex", it->second},
                           {"level", Level(f)},
                           {"message", {{"text", f.text}}},
                           {"locations", {{{"physicalLocation", std::move(location)}}}}};
    // Without a baseline, new and old cannot be told apart, so the state is left out.
    if (setup_.baseline) json["baselineState"] = f.known ? "unchanged" : "new";
    if (f.known) json["suppressions"] = {{{"kind", "external"}, {"justification", "in the baseline"}}};
    return json;
  }

  FormatSetup setup_;
  bool first_ = true;
  std::map<std::string, size_t> rule_index_;
  std::vector<nlohmann::json> rules_;
  nlohmann::json failures_ = nlohmann::json::array();
};

}  // namespace

std::unique_ptr<Format> NewSarifFormat(const FormatSetup& setup) { return std::make_unique<SarifFormat>(setup); }

}  // namespace kelvane::check
