/*
 * Reads N-Quads text into term keys and decides whether two datasets match up to their blank node
 * labels. ParseNQuads checks the encoding, splits the text into lines and gives each statement to
 * a LineReader, which builds tagged strings that can be compared and sorted as they are.
 * Isomorphic removes duplicates, starts all blank nodes at one colour and lets Search refine the
 * colours and settle ties by trial. Format and IsBlank read the same tags and separators that
 * LineReader writes, so a change to the key layout has to reach them all.
 */
#include "conformance/dataset.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace kelvane::conformance {
namespace {

// The datatype given to a literal that names none, so "x" and "x"^^ with this IRI get equal keys;
// Format leaves it out again.
constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr std::string_view kLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

// The lead byte gives the length n, the following bytes add six bits each. C3 A9: n is 2, C3 & 1F
// is 3, and (3 << 6) | 29 is E9. A stray continuation byte gives n = 0 and fails.
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // The smallest code point that needs n bytes. C0 80 decodes to 0, below 0x80, and is refused
    // as an overlong form; surrogates are refused too.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

// Expects a code point that Hex has passed: at most 0x10ffff and no surrogate, since neither is
// checked here. E9 becomes C3 A9.
void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// A cursor over one line. The bool methods move i_ past what they read, or return false with
// error_ set, so callers stop at the first failure. s_ is a view, so the text must outlive the
// reader.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : s_(line) {}

  std::expected<Quad, std::string> Statement() {
    Quad q;
    // A blank node predicate is read too: generalized RDF, which a test may ask for.
    if (!Subject(q[0]) || !Subject(q[1]) || !Object(q[2])) return std::unexpected(error_);
    Space();
    // The graph is optional; without it q[3] stays empty, which is the key of the default graph.
    if (Peek() == '<' || Peek() == '_') {
      if (!Subject(q[3])) return std::unexpected(error_);
    }
    Space();
    if (Peek() != '.') {
      Bad("expected \".\"");
      return std::unexpected(error_);
    }
    ++i_;
    Space();
    if (i_ < s_.size() && s_[i_] != '#') {
      Bad("text after \".\"");
      return std::unexpected(error_);
    }
    return q;
  }

 private:
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // Returns false so that callers can write "return Bad(...)". The column counts bytes from 1 at
  // the cursor's current position.
  bool Bad(std::string what) {
    error_ = std::move(what) + " at column " + std::to_string(i_ + 1);
    return false;
  }

  // Leaves the cursor alone until the digits have been read. Eight digits just fill cp, so it
  // cannot overflow before the range check. Surrogates are refused even in pairs, so a character
  // above 0xffff needs the \U form.
  bool Hex(size_t digits, uint32_t& cp) {
    if (i_ + digits > s_.size()) return Bad("a short \\u escape");
    cp = 0;
    for (size_t k = 0; k < digits; ++k) {
      char c = s_[i_ + k];
      int v = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (v < 0) return Bad("a bad hex digit");
      cp = cp * 16 + static_cast<uint32_t>(v);
    }
    i_ += digits;
    if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return Bad("an escape that is not a character");
    return true;
  }
  bool Uchar(std::string& out) {  // after the backslash
    char c = Peek();
    if (c != 'u' && c != 'U') return Bad("a bad escape");
    ++i_;
    uint32_t cp = 0;
    if (!Hex(c == 'u' ? 4 : 8, cp)) return false;
    AppendUtf8(cp, out);
    return true;
  }

  bool Iri(TermKey& out) {
    Space();
    if (Peek() != '<') return Bad("expected an IRI");
    ++i_;
    std::string iri;
    while (i_ < s_.size() && s_[i_] != '>') {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '\\') {
        ++i_;
        if (!Uchar(iri)) return false;
        continue;
      }
      if (c <= 0x20 || std::string_view("<\"{}|^`").find(static_cast<char>(c)) != std::string_view::npos)
        return Bad("a character an IRI cannot hold");
      iri += static_cast<char>(c);
      ++i_;
    }
    if (Peek() != '>') return Bad("an IRI without \">\"");
    ++i_;
    // An absolute IRI needs a letter first and then letters, digits, "+", "-" or "." up to its
    // first colon: "a:b" passes, ":b" and "/b" do not.
    size_t colon = iri.find(':');
    bool scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(iri[0])) &&
                  std::all_of(iri.begin(), iri.begin() + static_cast<long>(colon), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                  });
    for (char c : iri)
      if (c == '<' || c == '>' || c == ' ' || c == '"') scheme = false;  // from escapes
    if (!scheme) return Bad("a relative IRI");
    out = "I" + iri;
    return true;
  }

  bool Blank(TermKey& out) {
    if (s_.substr(i_, 2) != "_:") return Bad("expected a blank node");
    i_ += 2;
    size_t start = i_;
    // Dots are taken along with the label and the trailing ones given back afterwards: in "_:b1."
    // the label is b1 and the dot is left for Statement.
    while (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80)) break;
      ++i_;
    }
    while (i_ > start && s_[i_ - 1] == '.') --i_;
    if (i_ == start || s_[start] == '-' || s_[start] == '.') return Bad("a bad blank node label");
    out = "B" + std::string(s_.substr(start, i_ - start));
    return true;
  }

  bool Subject(TermKey& out) {
    Space();
    return Peek() == '_' ? Blank(out) : Iri(out);
  }

  // Called with the cursor on the opening quote, which Object has seen.
  bool Literal(TermKey& out) {
    ++i_;
    std::string lex;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c == '\n' || c == '\r') return Bad("a line break in a literal");
      if (c != '\\') {
        lex += c;
        continue;
      }
      char e = Peek();
      // The two strings are paired by index: n is at 2 in kFrom and the line feed at 2 in kTo, so
      // an addition has to go into both at the same place.
      static constexpr std::string_view kFrom = "tbnrf\"'\\", kTo = "\t\b\n\r\f\"'\\";
      if (size_t k = kFrom.find(e); e != '\0' && k != std::string_view::npos) {
        lex += kTo[k];
        ++i_;
      } else if (!Uchar(lex)) {
        return false;
      }
    }
    if (Peek() != '"') return Bad("a literal without its closing quote");
    ++i_;
    std::string datatype(kXsdString), language;
    if (Peek() == '@') {
      size_t start = ++i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-')) ++i_;
      language = s_.substr(start, i_ - start);
      // The first subtag must be letters alone and no subtag may be empty, so "en--us" fails.
      // Lower case makes "en-US" and "en-us" the same key.
      bool ok = !language.empty() && std::isalpha(static_cast<unsigned char>(language[0])) && language.back() != '-' &&
                language.find("--") == std::string::npos;
      for (size_t k = 0; k < language.size() && language[k] != '-'; ++k)
        ok = ok && std::isalpha(static_cast<unsigned char>(language[k]));
      if (!ok) return Bad("a bad language tag");
      std::transform(language.begin(), language.end(), language.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      datatype = kLangString;
    } else if (s_.substr(i_, 2) == "^^") {
      i_ += 2;
      TermKey dt;
      if (!Iri(dt)) return false;
      datatype = dt.substr(1);
    }
    out = "L" + lex + '\x1f' + datatype + '\x1f' + language;
    return true;
  }

  bool Object(TermKey& out) {
    Space();
    if (Peek() == '"') return Literal(out);
    return Subject(out);
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string error_;
};

bool IsBlank(const TermKey& t) { return !t.empty() && t[0] == 'B'; }

// The result depends on the order of the calls, so values without a natural order must be sorted
// before they are mixed in.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

using Colors = std::map<TermKey, uint64_t>;

// One round of colour refinement: a blank node's colour from its own and the quads it is in,
// other blank nodes standing in by their colours.
Colors Refine(const Quads& quads, const Colors& colors) {
  std::map<TermKey, std::vector<uint64_t>> signatures;
  std::hash<std::string> hash;
  for (const Quad& q : quads) {
    for (size_t pos = 0; pos < 4; ++pos) {
      if (!IsBlank(q[pos])) continue;
      // The position is part of the signature, so being a subject differs from being an object. A
      // node that occurs twice in a quad adds one signature for each place.
      uint64_t sig = Mix(0, pos);
      for (size_t k = 0; k < 4; ++k) {
        uint64_t v = k == pos ? 1 : IsBlank(q[k]) ? Mix(2, colors.at(q[k])) : hash(q[k]);
        sig = Mix(sig, v);
      }
      signatures[q[pos]].push_back(sig);
    }
  }
  Colors out;
  for (auto& [blank, sigs] : signatures) {
    // Sorting makes the colour independent of the order of the quads. Starting from the old colour
    // keeps nodes that differed apart, so classes split and do not merge, hash collisions aside.
    std::sort(sigs.begin(), sigs.end());
    uint64_t h = colors.at(blank);
    for (uint64_t s : sigs) h = Mix(h, s);
    out[blank] = h;
  }
  return out;
}

size_t Distinct(const Colors& c) {
  std::set<uint64_t> s;
  for (const auto& [k, v] : c) s.insert(v);
  return s.size();
}

// Since refinement splits classes, an unchanged number of colours means an unchanged partition.
// Isomorphic datasets take the same number of rounds, which keeps their final colours comparable.
Colors Stable(const Quads& quads, Colors colors) {
  for (size_t n = Distinct(colors);;) {
    Colors next = Refine(quads, colors);
    size_t m = Distinct(next);
    colors = std::move(next);
    if (m == n) return colors;
    n = m;
  }
}

// A multiset, because class sizes matter: colours 5, 5, 7 and 5, 7, 7 would be equal as sets.
std::multiset<uint64_t> Palette(const Colors& c) {
  std::multiset<uint64_t> s;
  for (const auto& [k, v] : c) s.insert(v);
  return s;
}

// Needs colours that are unique on both sides, so that they pair the nodes one to one. As the
// datasets have equal size, finding each renamed quad of a in b is enough, and the answer rests on
// the quads, not on hashes.
bool SameUnder(const Quads& a, const std::set<Quad>& b, const Colors& ca, const Colors& cb) {
  std::unordered_map<uint64_t, TermKey> by_color;
  for (const auto& [k, v] : cb) by_color[v] = k;
  for (Quad q : a) {
    for (TermKey& t : q)
      if (IsBlank(t)) t = by_color[ca.at(t)];
    if (!b.contains(q)) return false;
  }
  return true;
}

// Tries the blank nodes of one colour class against each other, one pair at a time; the
// step budget keeps a graph built to defeat the search from running long.
bool Search(const Quads& a, const std::set<Quad>& bset, const Quads& b, Colors ca, Colors cb, size_t& budget) {
  ca = Stable(a, std::move(ca));
  cb = Stable(b, std::move(cb));
  if (Palette(ca) != Palette(cb)) return false;
  std::map<uint64_t, std::vector<TermKey>> classes_a, classes_b;
  for (const auto& [k, v] : ca) classes_a[v].push_back(k);
  for (const auto& [k, v] : cb) classes_b[v].push_back(k);
  const std::vector<TermKey>* pick = nullptr;
  uint64_t color = 0;
  // The smallest class with more than one node leaves the fewest partners to try.
  for (const auto& [c, members] : classes_a)
    if (members.size() > 1 && (!pick || members.size() < pick->size())) pick = &members, color = c;
  if (!pick) return SameUnder(a, bset, ca, cb);
  // One node of a is enough: an isomorphism must send x to some node of the same colour in b, and
  // the loop goes through those.
  const TermKey& x = pick->front();
  for (const TermKey& y : classes_b[color]) {
    if (budget-- == 0) return false;
    Colors na = ca, nb = cb;
    // Both nodes get the same new colour, which ties them together in the next refinement. The
    // copies keep a failed pair from affecting the next one.
    na[x] = nb[y] = Mix(color, 0x5eed);
    if (Search(a, bset, b, na, nb, budget)) return true;
  }
  return false;
}

}  // namespace

std::expected<Quads, std::string> ParseNQuads(std::string_view text) {
  if (!ValidUtf8(text)) return std::unexpected("the text is not UTF-8");
  Quads out;
  size_t line_no = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_no;
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    auto q = LineReader(line).Statement();
    if (!q) return std::unexpected("line " + std::to_string(line_no) + ": " + q.error());
    out.push_back(std::move(*q));
  }
  return out;
}

// Takes copies because it sorts them. Duplicates go first, so that the size comparison counts
// distinct quads, as SameUnder needs.
bool Isomorphic(Quads a, Quads b) {
  for (Quads* q : {&a, &b}) {
    std::sort(q->begin(), q->end());
    q->erase(std::unique(q->begin(), q->end()), q->end());
  }
  if (a.size() != b.size()) return false;
  Colors ca, cb;
  for (const Quad& q : a)
    for (const TermKey& t : q)
      if (IsBlank(t)) ca[t] = 0;
  for (const Quad& q : b)
    for (const TermKey& t : q)
      if (IsBlank(t)) cb[t] = 0;
  if (ca.size() != cb.size()) return false;
  std::set<Quad> bset(b.begin(), b.end());
  size_t budget = 100000;
  return Search(a, bset, b, std::move(ca), std::move(cb), budget);
}

std::string Format(const Quad& q) {
  std::string out;
  for (size_t k = 0; k < 4; ++k) {
    const TermKey& t = q[k];
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    if (t[0] == 'I') {
      out += "<" + t.substr(1) + ">";
    } else if (t[0] == 'B') {
      out += "_:" + t.substr(1);
    } else {
      // For "Lhi", a separator, a datatype, a separator and "en", d is 3, so substr(1, 2) gives
      // "hi" and the language starts after l.
      size_t d = t.find('\x1f'), l = t.find('\x1f', d + 1);
      out += "\"" + t.substr(1, d - 1) + "\"";
      std::string lang = t.substr(l + 1), datatype = t.substr(d + 1, l - d - 1);
      if (!lang.empty())
        out += "@" + lang;
      else if (datatype != kXsdString)
        out += "^^<" + datatype + ">";
    }
  }
  return out + " .";
}

}  // namespace kelvane::conformance
