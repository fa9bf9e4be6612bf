// What the check of one document yields: its findings (the messages it kept, with their
// places in the document), the validate report of them, or the reason it could not be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvane::check {

// Where a finding points: the first source offset of its message, 1-based, the end exclusive
// (a lone position ends where it starts). Columns are bytes of the line, as in the offsets,
// and also code points of the line for the formats that count characters.
struct Region {
  int64_t line = 0;
  int64_t column = 0;
  int64_t end_line = 0;
  int64_t end_column = 0;
  int64_t char_column = 0;
  int64_t char_end_column = 0;
};

// Texts from documents and answers need not be UTF-8 (a source text cut in the middle of a
// character, a file name): JSON output writes U+FFFD for the bytes that are not.
inline constexpr auto kReplaceInvalid = nlohmann::json::error_handler_t::replace;

// The message severities that matter here (the service's SeverityEnum values).
inline constexpr int kSeverityWarning = 3;
inline constexpr int kSeverityError = 4;

struct Finding {
  std::string code;         // the message kind
  int severity = 0;         // SeverityEnum value
  std::string text;         // the description, or the kind when it has none
  std::string subject;      // the property or term the message is about, when it names one
  std::string source_text;  // the bytes of the document at the offset (at most a line's worth)
  std::optional<Region> region;
  std::string help_uri;  // the first link of the message
  bool known = false;    // found in the baseline

  bool IsError() const { return severity >= kSeverityError; }
  bool IsWarning() const { return severity == kSeverityWarning; }
};

struct DocumentResult {
  size_t index = 0;   // place in the input order
  std::string input;  // the document as given
  bool web = false;   // an http(s) URL
  bool failed = false;
  std::string error;              // why it could not be checked
  std::vector<Finding> findings;  // of the messages kept that have info, in the answer's order
  std::string text_report;        // the validate report of the new findings (text output)
  // The kept messages in the JSON output form (json output), each an object at the top level
  // of indentation, with the place of its offset added.
  std::vector<std::string> messages;
};

}  // namespace kelvane::check
