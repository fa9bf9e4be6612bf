/*
 * Turns a parsed JSON-LD document into RDF statements by running a Converter against the sink it
 * is given. StreamNQuads and HasNamedGraphs share one quiet conversion and differ in the sink: one
 * writes lines, the other notes whether a graph name went by. MayHaveNamedGraphs converts nothing:
 * it walks the tree for contexts and searches the raw text, so it costs less than HasNamedGraphs.
 * NumberLexical depends on its arguments alone.
 */
#include "jsonld/to_rdf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "jsonld/builtin_contexts.h"
#include "jsonld/converter.h"

namespace kelvane::jsonld {

std::string NumberLexical(double value, bool as_double, bool* is_integer) {
  // From 1e21 up an integral value takes the double form and is_integer reports false, while 1e20
  // is still written out as an integer of 21 digits.
  bool integral = std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e21;
  if (is_integer) *is_integer = integral && !as_double;
  char buf[64];
  if (integral && !as_double) {
    if (value == 0) return "0";
    // The cast to long long is defined only while the value fits, up to about 9.22e18. Larger
    // integers go through printf and need at most 21 digits and a sign.
    if (std::fabs(value) < 9.2e18)
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value)).ptr);
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
  }
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
  // The form of JavaScript's toExponential(15) with the mantissa's trailing zeros cut, as
  // JSON-LD processors write doubles: 1.1 gives "1.1E0", 1e21 gives "1.0E21". to_chars
  // rounds exactly as printf's "%.15e" does, without the locale and the slow path.
  std::string_view s(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 15).ptr);
  size_t e = s.find('e');
  std::string_view mantissa = s.substr(0, e);
  size_t dot = mantissa.find('.');
  size_t last = mantissa.find_last_not_of('0');
  // Keeps at least one digit after the point: for 5 as a double, dot is 1 and last is 0, so three
  // characters stay and the result is "5.0E0".
  mantissa = mantissa.substr(0, std::max(last + 1, dot + 2));
  std::string_view exponent = s.substr(e + 1);  // a sign, then at least two digits
  bool negative = exponent[0] == '-';
  exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  std::string out;
  out.reserve(mantissa.size() + exponent.size() + 2);
  out.append(mantissa).append(1, 'E');
  if (negative) out += '-';
  out.append(exponent);
  return out;
}

bool ToRdf(const JsonDocument& doc, const ToRdfOptions& options, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& sink,
           rdf::Diagnostics& diagnostics) {
  return convert::Converter(doc, options, blanks, sink, diagnostics).Run();
}

namespace {

// The document's statements into `sink`, without offsets or diagnostics; false when stopped.
bool ConvertQuietly(const JsonDocument& doc, const std::string& base, const JsonLdOptions& jsonld,
                    rdf::QuadSink& sink) {
  rdf::BlankNodeIssuer blanks;
  rdf::Diagnostics ignored;
  ToRdfOptions options;
  options.base = base;
  options.jsonld = jsonld;
  options.capture_offsets = false;
  return ToRdf(doc, options, blanks, sink, ignored);
}

}  // namespace

bool StreamNQuads(const JsonDocument& doc, const std::string& base, bool with_graph, const rdf::ByteWriter& write,
                  const JsonLdOptions& jsonld) {
  rdf::NQuadsStreamWriter out(with_graph, write);
  bool whole = ConvertQuietly(doc, base, jsonld, out);
  // Finish comes first so that it also runs after a stopped conversion; the other order would
  // short-circuit past it.
  return out.Finish() && whole;
}

bool MayHaveNamedGraphs(const JsonDocument& doc, const JsonLdOptions& jsonld) {
  if (!jsonld.expand_context.empty()) return true;
  // A context that is not built in may say anything.
  std::vector<JsonValue> stack{doc.root()};
  while (!stack.empty()) {
    JsonValue v = stack.back();
    stack.pop_back();
    if (v.IsArray()) {
      for (size_t i = 0; i < v.size(); ++i) stack.push_back(v[i]);
    } else if (v.IsObject()) {
      for (size_t i = 0; i < v.size(); ++i) {
        JsonValue value = v.Value(i);
        if (v.Key(i).String() == "@context") {
          for (size_t k = 0, n = value.IsArray() ? value.size() : 1; k < n; ++k) {
            JsonValue c = value.IsArray() ? value[k] : value;
            if (c.IsString() && BuiltinContext(c.String()) == nullptr) return true;
          }
        }
        // The value of "@context" is pushed too, so contexts nested in its term definitions are
        // looked at as well.
        stack.push_back(value);
      }
    }
  }
  std::string_view text = doc.text();
  // A hit may be a key, a string value or part of a context. If a context aliases a term to
  // "@graph" and that is the only hit, Find fails on the root and the answer is true.
  size_t first = text.find("@graph");
  if (first == std::string_view::npos) return false;
  if (text.find("@graph", first + 1) != std::string_view::npos) return true;
  JsonValue root = doc.root();
  if (!root.IsObject() || !root.Find("@graph").valid()) return true;
  for (size_t i = 0; i < root.size(); ++i)
    if (std::string_view k = root.Key(i).String(); k != "@context" && k != "@graph") return true;
  return false;
}

bool HasNamedGraphs(const JsonDocument& doc, const std::string& base, const JsonLdOptions& jsonld) {
  struct Finder : rdf::QuadSink {
    bool found = false;
    void AddTerms(const rdf::Term&, const rdf::Term&, const rdf::Term&, const rdf::Term& g,
                  const rdf::StatementOffsets&) override {
      found = found || !g.IsDefaultGraph();
    }
  } finder;
  ConvertQuietly(doc, base, jsonld, finder);
  return finder.found;
}

}  // namespace kelvane::jsonld
