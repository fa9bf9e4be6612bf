/*
 * Writes a dataset as JSON by hand, straight from its term ids, without building a message.
 * `WriteDatasetJson` first groups statement indices by graph, then the `Append` helpers add each
 * statement to one shared buffer, which goes to the writer whenever it is full enough. The layout
 * has to agree with what `FillDataset` builds for the protobuf form of the same answer.
 */
#include "server/dataset_json.h"

#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/core.h>

namespace kelvane::server {
namespace {

// The pieces handed to the writer are about this large.
constexpr size_t kPiece = 256 << 10;

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: out += fmt::format("\\u{:04x}", u);
      }
    } else {
      out += c;
    }
  }
  out += '"';
}

// {"iri":"..."} or {"bnode":"..."}
void AppendResource(std::string& out, rdf::TermView t) {
  out += t.IsBlank() ? "{\"bnode\":" : "{\"iri\":";
  AppendString(out, t.value);
  out += '}';
}

void AppendObject(std::string& out, rdf::TermView t) {
  if (!t.IsLiteral()) return AppendResource(out, t);
  out += "{\"literal\":{";
  // Fields at their default value are left out, as the protobuf printer does.
  bool comma = false;
  // `comma` records whether a field was written before, as each of the three may be absent: an
  // empty string with a datatype gives just the datatype.
  if (!t.datatype.empty()) {
    out += "\"datatype\":";
    AppendString(out, t.datatype);
    comma = true;
  }
  if (!t.value.empty()) {
    out += comma ? ",\"lexicalForm\":" : "\"lexicalForm\":";
    AppendString(out, t.value);
    comma = true;
  }
  if (!t.language.empty()) {
    out += comma ? ",\"languageTag\":{\"language\":" : "\"languageTag\":{\"language\":";
    AppendString(out, t.language);
    out += '}';
  }
  out += "}}";
}

// Places that are not valid are left out, so a statement with none of them known gives "{}".
void AppendOffsets(std::string& out, const rdf::StatementOffsets& where, const rdf::LineIndex& lines) {
  out += '{';
  bool comma = false;
  for (auto [name, range] : {std::pair{"g", where.g}, {"s", where.s}, {"p", where.p}, {"o", where.o}}) {
    if (!range.valid) continue;
    out += fmt::format("{}\"{}\":\"{}\"", comma ? "," : "", name, lines.Format(range));
    comma = true;
  }
  out += '}';
}

void AppendStatement(std::string& out, const rdf::Dataset& dataset, size_t i, const rdf::LineIndex& lines) {
  const rdf::QuadIds ids = dataset.ids(i);
  out += "{\"s\":";
  AppendResource(out, dataset.term(ids.s));
  out += ",\"p\":{\"iri\":";
  AppendString(out, dataset.term(ids.p).value);
  out += "},\"o\":";
  AppendObject(out, dataset.term(ids.o));
  const auto places = dataset.offsets(i);
  if (!places.empty()) {
    out += ",\"sourceOffsets\":[";
    bool comma = false;
    for (const rdf::StatementOffsets& where : places) {
      if (comma) out += ',';
      AppendOffsets(out, where, lines);
      comma = true;
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

bool WriteDatasetJson(const rdf::Dataset& dataset, const rdf::LineIndex& lines, const rdf::ByteWriter& write) {
  // The statements of each graph, the graphs in order of first appearance (the default first).
  std::vector<rdf::TermId> order;
  std::unordered_map<rdf::TermId, std::vector<uint32_t>> statements;
  // The default graph goes first even if its statements come late; the second pass then skips it,
  // or it would be listed twice.
  for (size_t i = 0; i < dataset.size(); ++i)
    if (dataset.ids(i).g == rdf::kDefaultGraphId) {
      order.push_back(rdf::kDefaultGraphId);
      break;
    }
  for (size_t i = 0; i < dataset.size(); ++i) {
    auto [it, added] = statements.try_emplace(dataset.ids(i).g);
    if (added && it->first != rdf::kDefaultGraphId) order.push_back(it->first);
    it->second.push_back(static_cast<uint32_t>(i));
  }
  // An empty dataset gives "{}", with no "graphs" field.
  std::string out = order.empty() ? "{" : "{\"graphs\":[";
  for (size_t g = 0; g < order.size(); ++g) {
    out += g ? ",{" : "{";
    if (order[g] != rdf::kDefaultGraphId) {
      out += "\"g\":";
      AppendResource(out, dataset.term(order[g]));
      out += ',';
    }
    out += "\"statements\":[";
    const std::vector<uint32_t>& list = statements[order[g]];
    for (size_t k = 0; k < list.size(); ++k) {
      if (k) out += ',';
      AppendStatement(out, dataset, list[k], lines);
      // Tested after a whole statement, so a piece may exceed `kPiece` by part of one statement.
      // What remains at the end, at least the closing brackets, goes out in the last call.
      if (out.size() >= kPiece) {
        if (!write(out)) return false;
        out.clear();
      }
    }
    out += "]}";
  }
  out += order.empty() ? "}" : "]}";
  return write(out);
}

}  // namespace kelvane::server
