// Written here because none of the project's libraries parses RFC 2231 parameters.
#include "rdfio/media_type.h"

#include "core/strings.h"

#include <optional>

namespace kelvane::rdfio {

namespace {

bool IsTSpecial(char c) { return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos; }
// Printable ASCII without space or separators. The characters *, ' and % pass, so utf-8''a%20b is
// read as one token. Bytes above 0x7f fail whether char is signed or not.
bool IsTokenChar(char c) { return c > 0x20 && c < 0x7f && !IsTSpecial(c); }

// Splits off the leading token.
std::pair<std::string_view, std::string_view> ConsumeToken(std::string_view v) {
  size_t n = 0;
  while (n < v.size() && IsTokenChar(v[n])) ++n;
  return {v.substr(0, n), v.substr(n)};
}

// A token or a quoted string; nullopt when a quoted string is not closed or breaks a line.
std::optional<std::pair<std::string, std::string_view>> ConsumeValue(std::string_view v) {
  // A missing value is malformed, while a pair of quotes with nothing between them yields an empty
  // string.
  if (v.empty()) return std::nullopt;
  if (v[0] != '"') {
    auto [token, rest] = ConsumeToken(v);
    if (token.empty()) return std::nullopt;
    return std::pair{std::string(token), rest};
  }
  std::string out;
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') return std::pair{out, v.substr(i + 1)};
    // A backslash before an ordinary character is kept: senders that do not escape Windows
    // paths ("C:\dir\file") mean it literally.
    if (c == '\\' && i + 1 < v.size() && IsTSpecial(v[i + 1])) {
      // Only an escaped separator loses its backslash: "a\"b" gives a"b, and a doubled backslash
      // gives one.
      out += v[++i];
      continue;
    }
    if (c == '\r' || c == '\n') return std::nullopt;
    out += c;
  }
  return std::nullopt;
}

// One parsed parameter. The name and value are copies, but rest is a view into the parsed text,
// which must outlive it.
struct Param {
  std::string name;
  std::string value;
  std::string_view rest;
};

// "; name=value" at the start of `v`.
std::optional<Param> ConsumeParam(std::string_view v) {
  // Spaces are accepted before and after both the semicolon and the equals sign. From "; Charset =
  // UTF-8; q=1" come the name charset, the value UTF-8 with its case kept, and the rest "; q=1".
  std::string_view rest = TrimLeftSpace(v);
  if (rest.empty() || rest[0] != ';') return std::nullopt;
  rest = TrimLeftSpace(rest.substr(1));
  auto [name, after_name] = ConsumeToken(rest);
  if (name.empty()) return std::nullopt;
  rest = TrimLeftSpace(after_name);
  if (rest.empty() || rest[0] != '=') return std::nullopt;
  auto value = ConsumeValue(TrimLeftSpace(rest.substr(1)));
  if (!value) return std::nullopt;
  return Param{AsciiLower(name), std::move(value->first), value->second};
}

// charset'language'percent-encoded text; only UTF-8 and US-ASCII are understood.
std::optional<std::string> DecodeExtended(std::string_view v) {
  size_t q1 = v.find('\'');
  if (q1 == std::string_view::npos) return std::nullopt;
  // The language between the two quotes is skipped. In utf-8'en'a%20b the quotes are at 5 and 8,
  // so decoding starts at 9 and gives "a b".
  size_t q2 = v.find('\'', q1 + 1);
  if (q2 == std::string_view::npos) return std::nullopt;
  std::string charset = AsciiLower(v.substr(0, q1));
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  return PercentDecode(v.substr(q2 + 1));
}

Result<> CheckValue(std::string_view s) {
  // Accepts a lone token such as attachment, or type/subtype; "text/" and "text/html x" are
  // errors.
  auto [type, rest] = ConsumeToken(s);
  if (type.empty()) return Fail("mime: no media type");
  if (rest.empty()) return {};
  if (rest[0] != '/') return Fail("mime: expected slash after first token");
  auto [subtype, tail] = ConsumeToken(rest.substr(1));
  if (subtype.empty()) return Fail("mime: expected token after slash");
  if (!tail.empty()) return Fail("mime: unexpected content after media subtype");
  return {};
}

}  // namespace

Result<ParsedMediaType> ParseMediaType(std::string_view text) {
  ParsedMediaType out;
  size_t semi = text.find(';');
  std::string_view base = text.substr(0, semi);
  out.value = AsciiLower(TrimSpace(base));
  if (auto r = CheckValue(out.value); !r) return Fail(r.error());

  // Pieces of extended and continued parameters, by base name.
  std::map<std::string, std::map<std::string, std::string>> pieces;
  // Uses the untrimmed base, so v starts exactly at the semicolon, or is empty when there is none.
  std::string_view v = text.substr(base.size());
  while (!(v = TrimLeftSpace(v)).empty()) {
    auto p = ConsumeParam(v);
    if (!p) {
      // "text/html;" passes, but "text/html;;" is an error because only a single leftover
      // semicolon matches.
      if (TrimSpace(v) == ";") break;  // a trailing semicolon is tolerated
      return Fail("mime: invalid media parameter");
    }
    std::map<std::string, std::string>* target = &out.parameters;
    // Both filename*0 and filename*1* are filed under filename with their full names as keys. The
    // duplicate check therefore lets filename and filename* stand side by side.
    if (size_t star = p->name.find('*'); star != std::string::npos) target = &pieces[p->name.substr(0, star)];
    if (target->contains(p->name)) return Fail("mime: duplicate parameter name");
    (*target)[p->name] = std::move(p->value);
    v = p->rest;
  }

  // Runs after all parameters are read, so pieces may arrive in any order and a decoded result
  // replaces the plain value.
  for (const auto& [name, parts] : pieces) {
    // The unnumbered extended form wins over numbered pieces. If it cannot be decoded, a plain
    // value of that name stays.
    if (auto it = parts.find(name + "*"); it != parts.end()) {
      if (auto decoded = DecodeExtended(it->second)) out.parameters[name] = *decoded;
      continue;
    }
    std::string joined;
    bool valid = false;
    // Joins pieces from 0 up to the first gap: *0=foo and *1*=%20bar give "foo bar", while a *3
    // without a *2 is ignored. At equal numbers the plain piece wins.
    for (int n = 0;; ++n) {
      std::string simple = name + "*" + std::to_string(n);
      if (auto it2 = parts.find(simple); it2 != parts.end()) {
        joined += it2->second;
        valid = true;
        continue;
      }
      auto enc = parts.find(simple + "*");
      if (enc == parts.end()) break;
      valid = true;
      // Only piece 0 carries the charset and language prefix; later encoded pieces are just
      // percent-encoded text.
      if (n == 0) {
        if (auto decoded = DecodeExtended(enc->second)) joined += *decoded;
      } else if (auto decoded = PercentDecode(enc->second)) {
        joined += *decoded;
      }
    }
    if (valid) out.parameters[name] = std::move(joined);
  }
  return out;
}

}  // namespace kelvane::rdfio
