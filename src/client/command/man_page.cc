/*
 * Builds a roff page from a command's texts, flags, subcommands and extra sections. `ManPage`
 * appends the sections in their printed order, and the helpers above it each return a finished
 * piece of roff, or an empty string when there is nothing to show. Free text goes through `Roff`
 * for escaping, mostly by way of `RoffBlock`, which also turns blank and indented lines into
 * layout requests. `ManPageName` supplies both the page's own name and the cross-references, so
 * the two agree. `ManPageCommands` gives the list of commands to render.
 */
#include "command/man_page.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/strings.h"

namespace kelvane::command {
namespace {

// Escapes text for roff: backslashes, minus signs (a plain '-' may print as a hyphen), and
// a leading '.' or '\'' that would start a request.
std::string Roff(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The text is assumed to start an output line. When it is in fact placed mid-line, the extra
  // "\&" does no harm, since it prints with zero width.
  bool line_start = true;
  for (char c : text) {
    // For example ".nq files" becomes "\&.nq files"; without the prefix roff would read the line
    // as a request and drop it from the page.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    switch (c) {
      case '\\': out += "\\e"; break;
      case '-': out += "\\-"; break;
      default: out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// Paragraphs of a help text: lines kept as they are (help texts are laid out by hand), blank
// lines as paragraph breaks (`paragraph`: ".PP", or ".IP" to stay under a tag), indented
// lines set without filling so columns survive.
std::string RoffBlock(std::string_view text, std::string_view paragraph = ".PP") {
  std::string out;
  bool literal = false;
  size_t pos = 0;
  // The `<=` lets a text that ends in a newline yield one last empty line: "a\n" gives the line
  // "a" and then a paragraph break. An empty text gives a single paragraph break. The loop ends
  // because `pos` moves past the size after the last line.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank lines are handled before anything else, which also guarantees that `line.front()`
    // below is never called on an empty line.
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      if (literal) out += ".fi\n";
      literal = false;
      out += std::string(paragraph) + "\n";
      continue;
    }
    const bool indented = line.front() == ' ' || line.front() == '\t';
    // `literal` records whether a ".nf" is open, so a run of indented lines shares one ".nf"/".fi"
    // pair, and the pair is closed at a blank line, at an unindented line or at the end of the
    // text.
    if (indented && !literal) out += ".nf\n";
    if (!indented && literal) out += ".fi\n";
    literal = indented;
    out += Roff(line) + "\n";
  }
  if (literal) out += ".fi\n";
  return out;
}

// The paragraphs of a section: plain ones at the margin, tagged ones indented under their tag.
std::string ManParagraphs(const std::vector<ManParagraph>& paragraphs, bool first_in_section) {
  std::string out;
  for (const ManParagraph& p : paragraphs) {
    if (!p.tag.empty()) {
      // ".TP" takes the next line as the tag and indents what follows. Further paragraphs use
      // ".IP" because ".PP" would return to the margin.
      out += ".TP\n\\fB" + Roff(p.tag) + "\\fR\n" + RoffBlock(p.text, ".IP");
    } else {
      // The first paragraph after a heading needs no break; callers pass false when other text
      // already stands in the section.
      if (!first_in_section) out += ".PP\n";
      out += RoffBlock(p.text);
    }
    first_in_section = false;
  }
  return out;
}

// The paragraphs of the command's own sections titled `title`.
std::vector<ManParagraph> OwnParagraphs(const Command& cmd, std::string_view title) {
  std::vector<ManParagraph> out;
  for (const ManSection& s : cmd.man_sections)
    if (s.title == title) out.insert(out.end(), s.paragraphs.begin(), s.paragraphs.end());
  return out;
}

// These two titles are merged into the sections that `ManPage` builds from the help texts, so its
// loop over the remaining sections must skip them or they would be printed twice.
bool AddsToHelpSection(const ManSection& s) { return s.title == "DESCRIPTION" || s.title == "EXAMPLES"; }

std::string FlagTerm(const Flag& f) {
  std::string term = f.shorthand ? fmt::format("\\fB\\-{}\\fR, \\fB\\-\\-{}\\fR", f.shorthand, Roff(f.name))
                                 : fmt::format("\\fB\\-\\-{}\\fR", Roff(f.name));
  if (auto type = f.TypeName(); !type.empty()) term += fmt::format(" \\fI{}\\fR", Roff(type));
  return term;
}

std::string FlagSection(std::string_view title, std::vector<Flag*> flags) {
  std::erase_if(flags, [](Flag* f) { return f->hidden; });
  // Tested after hidden flags are removed, so a command with only hidden flags gets no empty
  // heading.
  if (flags.empty()) return "";
  std::sort(flags.begin(), flags.end(), [](Flag* a, Flag* b) { return a->name < b->name; });
  std::string out = fmt::format(".SH {}\n", title);
  for (Flag* f : flags) {
    std::string usage = f->usage;
    if (!f->default_text.empty())
      usage += fmt::format(" (default {})",
                           f->kind == Flag::Kind::kString ? Quote(f->default_text) : f->default_text);
    out += ".TP\n" + FlagTerm(*f) + "\n" + RoffBlock(usage);
  }
  return out;
}

// The subcommands of a group, each with its page and its short description.
std::string CommandSection(const Command& cmd) {
  std::vector<Command*> children = cmd.AvailableCommands();
  if (children.empty()) return "";
  std::string out = ".SH COMMANDS\n";
  for (Command* child : children) {
    std::string text = child->short_desc;
    if (!child->aliases.empty()) {
      // The aliases become one closing sentence: two aliases "a" and "b" give " Also called a, b."
      text += fmt::format(" Also called {}", child->aliases.front());
      for (size_t i = 1; i < child->aliases.size(); ++i) text += ", " + child->aliases[i];
      text += ".";
    }
    out += fmt::format(".TP\n.BR {} (1)\n{}", Roff(ManPageName(*child)), RoffBlock(text, ".IP"));
  }
  return out;
}

std::string Upper(std::string s) {
  // Only ASCII letters change, whatever the locale; the bytes of multi-byte characters pass
  // through untouched.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string ManPageName(const Command& cmd) {
  std::string name = cmd.CommandPath();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::string ManPage(Command& cmd, const ManPageInfo& info) {
  const std::string name = ManPageName(cmd);
  std::string out = fmt::format(".TH \"{}\" \"1\" \"{}\" \"{}\" \"{}\"\n", Upper(name), info.date, Roff(info.source),
                                Roff(info.manual));
  // The "name \- description" form is what whatis and apropos index, so the line must keep this
  // shape. The command name stands in for a missing description.
  out += ".SH NAME\n" + Roff(name) + " \\- " + Roff(cmd.short_desc.empty() ? cmd.Name() : cmd.short_desc) + "\n";
  out += ".SH SYNOPSIS\n";
  if (cmd.Runnable()) out += ".B " + Roff(cmd.UseLine()) + "\n.br\n";
  if (cmd.HasAvailableSubCommands()) out += ".B " + Roff(cmd.CommandPath()) + " [command]\n";
  const std::string& description = cmd.long_desc.empty() ? cmd.short_desc : cmd.long_desc;
  const std::vector<ManParagraph> more_description = OwnParagraphs(cmd, "DESCRIPTION");
  if (!description.empty() || !more_description.empty()) {
    out += ".SH DESCRIPTION\n" + (description.empty() ? "" : RoffBlock(description));
    // With no help description, the first extra paragraph directly follows the heading and
    // therefore gets no ".PP".
    out += ManParagraphs(more_description, description.empty());
  }
  out += CommandSection(cmd);
  out += FlagSection("OPTIONS", cmd.LocalFlags());
  out += FlagSection("OPTIONS INHERITED FROM PARENT COMMANDS", cmd.InheritedFlags());
  for (const ManSection& s : cmd.man_sections)
    if (!AddsToHelpSection(s)) out += ".SH " + Roff(s.title) + "\n" + ManParagraphs(s.paragraphs, true);
  const std::vector<ManParagraph> more_examples = OwnParagraphs(cmd, "EXAMPLES");
  if (!cmd.example.empty() || !more_examples.empty()) out += ".SH EXAMPLES\n";
  // Examples are set without filling to keep their line breaks. The closing ".fi" works only at
  // the start of a line, hence the newline added when the text lacks one.
  if (!cmd.example.empty()) out += ".nf\n" + Roff(cmd.example) + (cmd.example.ends_with('\n') ? "" : "\n") + ".fi\n";
  out += ManParagraphs(more_examples, cmd.example.empty());
  std::vector<std::string> see_also;
  if (Command* parent = cmd.Parent()) see_also.push_back(ManPageName(*parent));
  for (Command* child : cmd.AvailableCommands()) see_also.push_back(ManPageName(*child));
  if (!see_also.empty()) {
    out += ".SH SEE ALSO\n";
    for (size_t i = 0; i < see_also.size(); ++i)
      out += fmt::format(".BR {} (1){}\n", Roff(see_also[i]), i + 1 < see_also.size() ? "," : "");
  }
  return out;
}

std::vector<Command*> ManPageCommands(Command& root) {
  // The vector is both the result and the queue of a breadth-first walk: a root with children a
  // and b, where a has a child c, gives root, a, b, c. The loop uses an index because `push_back`
  // may reallocate and invalidate iterators. Children of a command that is not listed are not
  // reached either.
  std::vector<Command*> out{&root};
  for (size_t i = 0; i < out.size(); ++i)
    for (Command* child : out[i]->AvailableCommands()) out.push_back(child);
  return out;
}

}  // namespace kelvane::command
