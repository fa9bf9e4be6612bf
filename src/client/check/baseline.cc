/*
 * Loads accepted findings from a JSON file, answers whether a finding is among them, counts the
 * entries that no longer occur, and writes the findings of a run as a new file. Lookups, tallies
 * and written lines identify a finding by the same compact JSON text, built in EntryJson, so they
 * agree with one another. Tally has to be given the results before Fixed is asked, since Fixed
 * looks just at tallied documents.
 */
#include "check/baseline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/os_error.h"
#include "core/stream.h"
#include "rdfio/streams.h"

namespace kelvane::check {
namespace {

// A baseline is a JSON object {"version": 1, "findings": [{"input", "code", "subject",
// "sourceText"}, ...]}, one finding per line so that its changes read well in a review.
constexpr int kBaselineVersion = 1;
constexpr uint64_t kMaxBaselineBytes = uint64_t{256} << 20;

// nlohmann::json keeps object keys sorted, so equal findings give equal text whatever the order
// here.
nlohmann::json EntryJson(const std::string& input, const Finding& f) {
  return {{"input", input}, {"code", f.code}, {"subject", f.subject}, {"sourceText", f.source_text}};
}

// A member's string, or empty when it is missing or of another type.
std::string StringMember(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The default error handler of dump throws on invalid UTF-8, so another one is named.
std::string Baseline::Key(const std::string& input, const Finding& finding) {
  return EntryJson(input, finding).dump(-1, ' ', false, kReplaceInvalid);
}

Result<Baseline> Baseline::Load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("baseline: {}", OsError("open", path, errno)));
  rdfio::FdInputStream in(fd, path);
  auto text = ReadAll(in, kMaxBaselineBytes);
  ::close(fd);
  if (!text) return Fail(text.error().Wrap("baseline"));
  // nlohmann's parser bounds nothing itself, but the file is the user's own and size-capped.
  const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  // Malformed text parses to a discarded value instead of throwing; that is not an object, so it
  // fails here too.
  if (!json.is_object() || !json.contains("version") || json["version"] != kBaselineVersion ||
      !json.contains("findings") || !json["findings"].is_array())
    return Fail(fmt::format("baseline: {}: not a baseline file of this program", path));
  Baseline baseline;
  for (const auto& entry : json["findings"]) {
    if (!entry.is_object()) return Fail(fmt::format("baseline: {}: a finding is not an object", path));
    Finding f{.code = StringMember(entry, "code"),
              .subject = StringMember(entry, "subject"),
              .source_text = StringMember(entry, "sourceText")};
    const std::string input = StringMember(entry, "input");
    // An entry repeated in the file is counted once, or Fixed would report its copy as gone.
    if (baseline.entries_.emplace(Key(input, f), input).second) ++baseline.per_input_[input];
  }
  return baseline;
}

bool Baseline::Contains(const std::string& input, const Finding& finding) const {
  return entries_.contains(Key(input, finding));
}

void Baseline::Tally(const DocumentResult& result) {
  if (result.failed) return;
  // Creates a zero count even when nothing matches, which lets Fixed see a document whose accepted
  // findings are all gone.
  size_t& matched = matched_[result.input];
  for (const Finding& f : result.findings)
    if (f.known && matched_keys_.insert(Key(result.input, f)).second) ++matched;
}

// Three entries with one matched give two fixed; documents that were not tallied add nothing.
size_t Baseline::Fixed() const {
  size_t fixed = 0;
  for (const auto& [input, matched] : matched_) {
    auto it = per_input_.find(input);
    if (it != per_input_.end()) fixed += it->second - matched;
  }
  return fixed;
}

void BaselineWriter::Add(const DocumentResult& result) {
  for (const Finding& f : result.findings) {
    std::string line = EntryJson(result.input, f).dump(-1, ' ', false, kReplaceInvalid);
    if (seen_.insert(line).second) lines_.push_back(std::move(line));
  }
}

Result<> BaselineWriter::Write(const std::string& path) const {
  std::string text = fmt::format("{{\"version\": {}, \"findings\": [", kBaselineVersion);
  for (size_t i = 0; i < lines_.size(); ++i) text += fmt::format("{}\n  {}", i == 0 ? "" : ",", lines_[i]);
  text += lines_.empty() ? "]}\n" : "\n]}\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(fmt::format("write baseline: {}", OsError("open", path, errno)));
  FdOutput out(fd);
  auto written = out.Write(text);
  // Closes before looking at the write result, so a failed write does not leak the descriptor.
  const bool closed = ::close(fd) == 0;
  if (!written) return Fail(written.error().Wrap("write baseline"));
  if (!closed) return Fail(fmt::format("write baseline: {}", OsError("close", path, errno)));
  return {};
}

}  // namespace kelvane::check
