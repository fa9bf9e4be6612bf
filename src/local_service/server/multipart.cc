/*
 * Cuts a form body into parts while its bytes arrive in pieces of any size. Feed appends each
 * piece to pending_ and runs Step until more bytes are needed; Step goes from the preamble to a
 * delimiter, a part's headers and its content, then back to the next delimiter, until "--" follows
 * one. StartPart appends the FormPart that the content state then fills through parts_.back(), so
 * the caller's vector must outlive the reader and stay untouched between feeds. Once broken, a
 * reader stays broken.
 */
#include "server/multipart.h"

#include "core/memory.h"
#include "core/strings.h"

namespace kelvane::server {
namespace {

// Longer headers of one part than this are refused; real ones are a few hundred bytes.
constexpr size_t kMaxPartHeaders = 16 << 10;
// More parts than this are refused: a form has a handful.
constexpr size_t kMaxParts = 1000;

}  // namespace

// Walks the parameters after the first ';' and returns the first whose name matches, ignoring
// case. Quoted values are read character by character, so `form-data; name="a;b"` gives a;b and
// the inner ';' does not end the value.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name) {
  size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;  // past the ';'
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t eq = value.find_first_of("=;", i);
    // A piece without '=' is skipped; when no ';' follows it either, i becomes npos and the loop
    // ends.
    if (eq == std::string_view::npos || value[eq] == ';') {
      i = eq;
      continue;
    }
    std::string_view key = TrimRightSpace(value.substr(i, eq - i));
    i = eq + 1;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    std::string out;
    if (i < value.size() && value[i] == '"') {
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        // A backslash is dropped and the character after it kept, so an escaped quote does not
        // close the value.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
      }
      if (i >= value.size()) return std::nullopt;  // an unclosed quote
      // The search starts at the closing quote, so stray text before the next ';' is ignored.
      i = value.find(';', i);
    } else {
      size_t semi = value.find(';', i);
      out = std::string(TrimRightSpace(value.substr(i, semi == std::string_view::npos ? semi : semi - i)));
      i = semi;
    }
    if (EqualFold(key, name)) return out;
  }
  return std::nullopt;
}

std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  if (!EqualFold(MediaTypeName(content_type), "multipart/form-data")) return std::nullopt;
  auto boundary = HeaderParameter(content_type, "boundary");
  // RFC 2046: 1 to 70 characters.
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

MultipartReader::MultipartReader(std::string boundary, std::vector<FormPart>& parts, size_t document_hint)
    : delimiter_("\r\n--" + boundary), parts_(parts), document_hint_(document_hint) {
  // The first delimiter may start the body, without the line break before it.
  pending_ = "\r\n";
}

bool MultipartReader::Feed(std::string_view bytes) {
  if (state_ == State::kBroken) return false;
  if (state_ == State::kDone) return true;  // the epilogue is ignored
  pending_.append(bytes);
  while (Step()) {
  }
  return state_ != State::kBroken;
}

// Moves on through `pending_` by one state; false when it needs more bytes or is done.
bool MultipartReader::Step() {
  switch (state_) {
    case State::kPreamble:
    case State::kContent: {
      size_t at = pending_.find(delimiter_);
      // A delimiter may be split between two feeds, so its length less one is held back. With
      // boundary XY the delimiter has 6 bytes: of 100 pending bytes without a match, 95 are placed
      // and 5 wait.
      size_t keep = at == std::string::npos ? std::min(pending_.size(), delimiter_.size() - 1) : 0;
      size_t placed = at == std::string::npos ? pending_.size() - keep : at;
      // Preamble bytes take the same path but are dropped, as no part exists yet.
      if (state_ == State::kContent) parts_.back().content.append(pending_, 0, placed);
      if (at == std::string::npos) {
        pending_.erase(0, placed);
        return false;
      }
      pending_.erase(0, at + delimiter_.size());
      state_ = State::kAfterDelimiter;
      return true;
    }
    case State::kAfterDelimiter: {
      // "--" closes the body; otherwise optional white space and a line break start a part.
      if (pending_.size() < 2) return false;
      if (pending_.starts_with("--")) {
        state_ = State::kDone;
        pending_.clear();
        return false;
      }
      size_t eol = pending_.find("\r\n");
      if (eol == std::string::npos) {
        // Only padding may stand between a delimiter and its line break, so the wait for that
        // break is bounded.
        if (pending_.size() > 256) state_ = State::kBroken;
        return false;
      }
      if (!TrimSpace(std::string_view(pending_).substr(0, eol)).empty()) {
        state_ = State::kBroken;
        return false;
      }
      pending_.erase(0, eol + 2);
      state_ = State::kHeaders;
      return true;
    }
    case State::kHeaders: {
      size_t end = pending_.find("\r\n\r\n");
      // This overrides a blank line found further on, which would belong to the content. StartPart
      // then refuses the empty headers, since they name no field.
      if (pending_.starts_with("\r\n")) end = 0;  // a part without headers
      if (end == std::string::npos) {
        if (pending_.size() > kMaxPartHeaders) state_ = State::kBroken;
        return false;
      }
      // The view points into pending_, so the headers must be read before the erase below.
      bool ok = StartPart(std::string_view(pending_).substr(0, end));
      pending_.erase(0, end == 0 ? 2 : end + 4);
      state_ = ok ? State::kContent : State::kBroken;
      return ok;
    }
    case State::kDone:
    case State::kBroken: return false;
  }
  return false;
}

// Adds a part only when its headers hold a form-data Content-Disposition with a name; a line
// without a colon, or one part too many, breaks the body. Other headers are ignored, and a missing
// filename becomes an empty string.
bool MultipartReader::StartPart(std::string_view headers) {
  if (parts_.size() >= kMaxParts) return false;
  FormPart part;
  bool disposition = false;
  while (!headers.empty()) {
    size_t eol = headers.find("\r\n");
    std::string_view line = headers.substr(0, eol);
    headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = TrimSpace(line.substr(0, colon));
    std::string_view value = TrimSpace(line.substr(colon + 1));
    if (EqualFold(name, "Content-Disposition")) {
      if (!EqualFold(TrimSpace(value.substr(0, value.find(';'))), "form-data")) return false;
      auto field = HeaderParameter(value, "name");
      if (!field) return false;
      part.name = std::move(*field);
      part.filename = HeaderParameter(value, "filename").value_or("");
      disposition = true;
    } else if (EqualFold(name, "Content-Type")) {
      part.content_type = std::string(value);
    }
  }
  if (!disposition) return false;
  if (part.name == "sourceFile" && document_hint_ > 0) {
    // Reserving once spares the copies of a growing string, and it must come first because the
    // huge page request needs the buffer's address.
    part.content.reserve(document_hint_);
    PreferHugePages(part.content.data(), document_hint_);
  }
  parts_.push_back(std::move(part));
  return true;
}

}  // namespace kelvane::server
