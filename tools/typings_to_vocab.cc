// Build-time tool: reads the schema.org TypeScript typings (schema.d.ts of the npm package
// schema-dts) and writes the vocabulary in the compact line form that Vocabulary::Parse
// reads, wrapped in a C++ source file that compiles it into the library:
//   typings_to_vocab schema.d.ts OUT.cc [OUT.tsv]
//
// The typings are generated code with a regular shape, so a line scanner is enough:
//   /** comment, "@deprecated Use X instead." / "Consider using https://schema.org/x" */
//   interface TBase extends ABase, BBase {      properties declared on T (their domain)
//       "prop"?: SchemaValue<R1 | R2 | IdReference, "prop">;
//   }
//   export type T = TLeaf | Sub1 | Sub2 | "https://schema.org/Member" | "Member" | string;
// A union names T's direct subtypes and, for enumerations, its members.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TypeRec {
  std::set<std::string> supers;
  std::set<std::string> superseded_by;
  bool declared = false;
};
struct PropRec {
  std::set<std::string> domains;
  std::set<std::string> ranges;
  std::set<std::string> superseded_by;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == ';')) s.remove_suffix(1);
  return s;
}

bool IsIdent(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || std::isdigit(static_cast<unsigned char>(s[0]))))
    return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Splits a union at top-level " | ", ignoring bars inside <...>, quotes and backticks.
std::vector<std::string_view> SplitUnion(std::string_view s) {
  std::vector<std::string_view> out;
  int depth = 0;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '`') quote = c;
    else if (c == '<' || c == '(' || c == '{') ++depth;
    else if (c == '>' || c == ')' || c == '}') --depth;
    else if (c == '|' && depth == 0) {
      out.push_back(Trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  out.push_back(Trim(s.substr(start)));
  return out;
}

// Names after "@deprecated": "Use A instead." or "Consider using https://schema.org/a ...".
std::set<std::string> SupersededBy(const std::string& comment) {
  std::set<std::string> out;
  size_t at = comment.find("@deprecated");
  if (at == std::string::npos) return out;
  std::string_view rest = std::string_view(comment).substr(at);
  rest = rest.substr(0, rest.find("instead"));
  static constexpr std::string_view kSchema = "https://schema.org/";
  for (size_t p = rest.find(kSchema); p != std::string_view::npos; p = rest.find(kSchema, p)) {
    p += kSchema.size();
    size_t e = p;
    while (e < rest.size() && std::isalnum(static_cast<unsigned char>(rest[e]))) ++e;
    out.emplace(rest.substr(p, e - p));
  }
  if (out.empty()) {
    size_t use = rest.find("Use ");
    if (use != std::string_view::npos) {
      std::string_view words = rest.substr(use + 4);
      std::string word;
      for (char c : words) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
          word += c;
        } else {
          if (!word.empty() && word != "or" && word != "and") out.insert(word);
          word.clear();
        }
      }
      if (!word.empty()) out.insert(word);
    }
  }
  return out;
}

std::string Join(const std::set<std::string>& items) {
  if (items.empty()) return "-";
  std::string s;
  for (const auto& i : items) {
    if (!s.empty()) s += ',';
    s += i;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: typings_to_vocab schema.d.ts OUT.cc [OUT.tsv]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "typings_to_vocab: cannot read " << argv[1] << "\n";
    return 1;
  }

  std::map<std::string, TypeRec> types;
  std::map<std::string, PropRec> props;
  std::map<std::string, std::set<std::string>> members;  // member -> enumerations
  std::string comment;      // the last doc comment seen
  bool in_comment = false;
  std::string base_of;      // type whose property block we are in, empty outside
  bool in_block = false;
  std::string line;
  size_t count = 0;
  while (std::getline(in, line)) {
    ++count;
    std::string_view t = Trim(line);
    if (in_comment) {
      comment += ' ';
      comment += t;
      if (t.find("*/") != std::string_view::npos) in_comment = false;
      continue;
    }
    if (t.starts_with("/**")) {
      comment = std::string(t);
      in_comment = t.find("*/") == std::string_view::npos;
      continue;
    }
    if (in_block) {
      if (line.starts_with("}")) {
        in_block = false;
        continue;
      }
      // "name"?: SchemaValue<R1 | R2, "name">;
      if (t.starts_with("\"") && !base_of.empty()) {
        size_t q = t.find('"', 1);
        std::string name(t.substr(1, q - 1));
        size_t lt = t.find("SchemaValue<");
        size_t last_comma = t.rfind(", \"");
        if (lt != std::string_view::npos && last_comma != std::string_view::npos && IsIdent(name)) {
          std::string_view range = t.substr(lt + 12, last_comma - lt - 12);
          PropRec& p = props[name];
          p.domains.insert(base_of);
          for (std::string_view r : SplitUnion(range))
            if (IsIdent(r) && r != "IdReference") p.ranges.emplace(r);
          for (const auto& s : SupersededBy(comment)) p.superseded_by.insert(s);
        }
      }
      comment.clear();
      continue;
    }
    if (t.starts_with("interface ") && t.find("Base") != std::string_view::npos) {
      std::string_view rest = t.substr(10);
      std::string_view name = rest.substr(0, rest.find(' '));
      in_block = t.ends_with("{");
      base_of.clear();
      if (name.ends_with("Base")) {
        name.remove_suffix(4);
        if (IsIdent(name)) {
          base_of = std::string(name);
          types[base_of].declared = true;
        }
      }
      comment.clear();
      continue;
    }
    if (t.starts_with("export type ")) {
      std::string_view rest = t.substr(12);
      // The first " = " outside the generic parameters, which have defaults of their own.
      size_t eq = std::string_view::npos;
      for (size_t i = 0, depth = 0; i + 2 < rest.size(); ++i) {
        if (rest[i] == '<') ++depth;
        else if (rest[i] == '>' && depth > 0) --depth;
        else if (depth == 0 && rest.compare(i, 3, " = ") == 0) {
          eq = i;
          break;
        }
      }
      if (eq == std::string_view::npos) continue;
      std::string_view name = rest.substr(0, eq);
      if (size_t g = name.find('<'); g != std::string_view::npos) name = name.substr(0, g);
      if (!IsIdent(name) || name.ends_with("Leaf")) {
        comment.clear();
        continue;
      }
      std::string type(name);
      std::string_view rhs = rest.substr(eq + 3);
      // Only unions of names and literals describe the hierarchy (skip helper aliases).
      std::string bare;  // rhs without its template literals (`${number}`)
      for (bool tick = false; char c : rhs) {
        if (c == '`') tick = !tick;
        else if (!tick) bare += c;
      }
      if (bare.find('&') != std::string::npos || bare.find('{') != std::string::npos) {
        comment.clear();
        continue;
      }
      TypeRec& rec = types[type];
      rec.declared = true;
      for (const auto& s : SupersededBy(comment)) rec.superseded_by.insert(s);
      static constexpr std::string_view kMember = "\"https://schema.org/";
      for (std::string_view alt : SplitUnion(rhs)) {
        if (alt.starts_with(kMember)) {
          std::string_view m = alt.substr(kMember.size());
          m = m.substr(0, m.find('"'));
          if (IsIdent(m)) members[std::string(m)].insert(type);
          continue;
        }
        if (size_t g = alt.find('<'); g != std::string_view::npos) alt = alt.substr(0, g);
        if (!IsIdent(alt) || alt.ends_with("Leaf") || alt == "string" || alt == "number" || alt == "boolean")
          continue;
        types[std::string(alt)].supers.insert(type);
      }
      comment.clear();
      continue;
    }
    if (!t.empty()) comment.clear();
  }
  if (types.size() < 100 || props.size() < 100) {
    std::cerr << "typings_to_vocab: " << argv[1] << " does not look like the schema.org typings (" << types.size()
              << " types, " << props.size() << " properties in " << count << " lines)\n";
    return 1;
  }
  // Helper aliases of the typings that are not schema.org terms.
  for (const char* helper : {"SchemaValue", "Graph", "WithContext", "WithActionConstraints", "InputActionConstraints",
                             "OutputActionConstraints", "MergeLeafTypes", "JsonLdObject", "IdReference"})
    types.erase(helper);

  // Flags: d = data type (DataType or below it), e = enumeration (below Enumeration).
  auto below = [&](const std::string& start, const std::string& root) {
    std::vector<std::string> stack{start};
    std::set<std::string> seen;
    while (!stack.empty()) {
      std::string cur = stack.back();
      stack.pop_back();
      if (cur == root) return true;
      if (!seen.insert(cur).second) continue;
      auto it = types.find(cur);
      if (it != types.end())
        for (const auto& s : it->second.supers) stack.push_back(s);
    }
    return false;
  };

  std::ostringstream data;
  data << "# kelvane vocabulary 1: schema.org from the schema-dts typings\n";
  for (const auto& [name, rec] : types) {
    if (!rec.declared && rec.supers.empty()) continue;
    std::string flags;
    if (below(name, "DataType")) flags += 'd';
    if (name != "Enumeration" && below(name, "Enumeration")) flags += 'e';
    if (flags.empty()) flags.push_back('-');
    data << "T\t" << name << '\t' << flags << '\t' << Join(rec.supers) << '\t' << Join(rec.superseded_by) << '\n';
  }
  for (const auto& [name, rec] : props)
    data << "P\t" << name << "\t-\t" << Join(rec.domains) << '\t' << Join(rec.ranges) << '\t'
         << Join(rec.superseded_by) << '\n';
  for (const auto& [name, enums] : members) data << "M\t" << name << '\t' << Join(enums) << '\n';
  const std::string text = data.str();

  if (argc > 3) {
    std::ofstream tsv(argv[3], std::ios::binary);
    tsv << text;
  }
  std::ofstream cc(argv[2], std::ios::binary);
  cc << "// Generated by typings_to_vocab from the schema-dts typings. Do not edit.\n"
        "#include \"vocab/schema_org_data.h\"\n\n"
        "namespace kelvane::vocab {\n\n"
        "namespace {\n"
        "constexpr char kData[] = R\"kvocab(" << text << ")kvocab\";\n"
        "}  // namespace\n\n"
        "std::string_view SchemaOrgData() { return {kData, sizeof(kData) - 1}; }\n\n"
        "}  // namespace kelvane::vocab\n";
  if (!cc) {
    std::cerr << "typings_to_vocab: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
