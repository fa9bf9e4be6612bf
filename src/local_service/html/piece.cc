#include "html/piece.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace kelvane::html {
namespace {

bool OneOf(GumboTag tag, std::initializer_list<GumboTag> tags) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool IsHtml(const GumboNode* n, GumboTag tag) {
  return n && (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) && n->v.element.tag == tag &&
         n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

const GumboVector& Children(const GumboNode& n) {
  return n.type == GUMBO_NODE_DOCUMENT ? n.v.document.children : n.v.element.children;
}

// The element child of `parent` with `tag`, if any.
const GumboNode* ChildElement(const GumboNode* parent, GumboTag tag) {
  if (!parent) return nullptr;
  const GumboVector& kids = Children(*parent);
  for (unsigned i = 0; i < kids.length; ++i)
    if (IsHtml(static_cast<const GumboNode*>(kids.data[i]), tag)) return static_cast<const GumboNode*>(kids.data[i]);
  return nullptr;
}

// Elements whose start tag, in the body, does nothing but open them, given the stack of
// open elements it comes to: a parse that reopens them over the same stack is where the
// page's parse was. Not those that change the insertion mode (tables, select, template,
// frameset), the tokenizer's state (raw text, RCDATA, plaintext) or what the next token
// does (pre, listing and textarea drop a newline), that go on the list of active formatting
// elements or put a marker on it, set the form element pointer, or start foreign content.
bool Reopens(const GumboNode& n) {
  const GumboElement& e = n.v.element;
  if (n.type != GUMBO_NODE_ELEMENT || e.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  return OneOf(e.tag,
               {GUMBO_TAG_UNKNOWN,    GUMBO_TAG_DIV,    GUMBO_TAG_SECTION,  GUMBO_TAG_ARTICLE,    GUMBO_TAG_MAIN,
                GUMBO_TAG_HEADER,     GUMBO_TAG_FOOTER, GUMBO_TAG_NAV,      GUMBO_TAG_ASIDE,      GUMBO_TAG_ADDRESS,
                GUMBO_TAG_HGROUP,     GUMBO_TAG_UL,     GUMBO_TAG_OL,       GUMBO_TAG_LI,         GUMBO_TAG_DL,
                GUMBO_TAG_DT,         GUMBO_TAG_DD,     GUMBO_TAG_P,        GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_FIGURE,
                GUMBO_TAG_FIGCAPTION, GUMBO_TAG_CENTER, GUMBO_TAG_DETAILS,  GUMBO_TAG_SUMMARY,    GUMBO_TAG_FIELDSET,
                GUMBO_TAG_MENU,       GUMBO_TAG_DIR,    GUMBO_TAG_H1,       GUMBO_TAG_H2,         GUMBO_TAG_H3,
                GUMBO_TAG_H4,         GUMBO_TAG_H5,     GUMBO_TAG_H6,       GUMBO_TAG_SPAN,       GUMBO_TAG_ABBR,
                GUMBO_TAG_BDI,        GUMBO_TAG_BDO,    GUMBO_TAG_CITE,     GUMBO_TAG_DATA,       GUMBO_TAG_DFN,
                GUMBO_TAG_DEL,        GUMBO_TAG_INS,    GUMBO_TAG_KBD,      GUMBO_TAG_LABEL,      GUMBO_TAG_MARK,
                GUMBO_TAG_METER,      GUMBO_TAG_OUTPUT, GUMBO_TAG_PROGRESS, GUMBO_TAG_Q,          GUMBO_TAG_RUBY,
                GUMBO_TAG_SAMP,       GUMBO_TAG_SUB,    GUMBO_TAG_SUP,      GUMBO_TAG_TIME,       GUMBO_TAG_VAR,
                GUMBO_TAG_AUDIO,      GUMBO_TAG_VIDEO,  GUMBO_TAG_CANVAS,   GUMBO_TAG_MAP,        GUMBO_TAG_LEGEND,
                GUMBO_TAG_DATALIST});
}

// Elements that go on the list of active formatting elements, or put a marker on it, and
// leave it only by their own end tag.
bool Listed(GumboTag tag) {
  return OneOf(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I,
                     GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT,
                     GUMBO_TAG_U, GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT});
}

// Whether the element was closed by an end tag of its own name (gumbo records on an element
// the end tag that closed it, whichever that was).
bool ClosedByOwnEndTag(const GumboElement& e) {
  if (e.original_end_tag.length == 0) return false;
  GumboStringPiece name = e.original_end_tag;
  gumbo_tag_from_original_text(&name);
  return gumbo_tagn_enum(name.data, static_cast<unsigned>(name.length)) == e.tag;
}

constexpr unsigned kRebuilt = GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT |
                              GUMBO_INSERTION_ADOPTION_AGENCY_CLONED | GUMBO_INSERTION_ADOPTION_AGENCY_MOVED |
                              GUMBO_INSERTION_FOSTER_PARENTED;

// The length of the UTF-8 sequence at the start of `s` as gumbo's decoder reads it (a
// well-formed one whole; of an ill-formed one, its valid start, or its first byte alone),
// and its code point, or -1 when ill-formed. gumbo's own decoder is not public.
std::pair<size_t, int32_t> DecodeUtf8(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead};
  // The sequence's length, and the range of its second byte, which rules out overlong forms,
  // surrogates and code points past U+10FFFF.
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, -1};
  }
  int32_t cp = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size() || byte(i) < low || byte(i) > high) return {i, -1};
    cp = (cp << 6) | (byte(i) & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {length, cp};
}

// Code points that gumbo's decoder replaces with U+FFFD: controls other than white space,
// and noncharacters.
bool ReplacedCodePoint(int32_t c) {
  return (c >= 0x1 && c <= 0x8) || c == 0xB || (c >= 0xE && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
         (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) == 0xFFFE || (c & 0xFFFF) == 0xFFFF;
}

// A script body's text as gumbo would give it: CR LF and CR as LF; NUL, ill-formed UTF-8 and
// the code points its decoder replaces as U+FFFD.
std::string ScriptText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] == '\r') {
      out += '\n';
      i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    const auto [length, cp] = DecodeUtf8(raw.substr(i));
    if (cp <= 0 || ReplacedCodePoint(cp)) out += "\xEF\xBF\xBD";
    else out.append(raw.substr(i, length));
    i += length;
  }
  return out;
}

void AddAttributes(const GumboElement& e, const PieceText& text, TreeBuilder& out) {
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    const uint32_t name_begin = text.ToPage(a->name_start.offset), name_end = text.ToPage(a->name_end.offset);
    uint32_t value_begin = name_end, value_end = name_end;
    const GumboStringPiece& raw = a->original_value;
    // On an attribute written without a value (`<meta content>`) gumbo leaves the value's
    // positions unset and points its original value at the name: the empty value sits where
    // the name ends.
    if (raw.length != 0 && raw.data != a->original_name.data) {
      size_t begin = a->value_start.offset, end = a->value_end.offset;
      if (raw.length >= 2 && (raw.data[0] == '"' || raw.data[0] == '\'')) {
        ++begin;
        if (end > begin) --end;
      }
      value_begin = text.ToPage(begin);
      value_end = text.ToPage(end);
    }
    out.AddAttribute(a->name, a->value, name_begin, name_end, value_begin, value_end);
  }
}

// Opens the element `e` in `out` with its attributes. A script whose body was left out of the
// text gets it back and is closed at once: false then, as its children are copied.
bool CopyElement(const GumboElement& e, const PieceText& text, TreeBuilder& out) {
  const size_t tag_end = e.start_pos.offset + e.original_tag.length;
  std::string_view unknown;
  if (e.tag == GUMBO_TAG_UNKNOWN) {
    GumboStringPiece name = e.original_tag;
    gumbo_tag_from_original_text(&name);
    unknown = {name.data, name.length};
  }
  out.OpenElement(e.tag, e.tag_namespace, unknown, text.ToPage(e.start_pos.offset), text.ToPage(tag_end));
  AddAttributes(e, text, out);
  const ScriptBody* body = e.tag == GUMBO_TAG_SCRIPT && e.original_tag.length ? text.SparedAt(tag_end) : nullptr;
  if (!body) return true;
  out.AddText(ScriptText(text.page().substr(body->begin, body->end - body->begin)), static_cast<uint32_t>(body->begin),
              static_cast<uint32_t>(body->end));
  out.CloseElement(static_cast<uint32_t>(body->end), static_cast<uint32_t>(body->end + e.original_end_tag.length));
  return false;
}

}  // namespace

void PieceText::Fill(std::string_view page, size_t begin, size_t end, std::string_view prefix,
                     std::span<const ScriptBody> spared) {
  page_ = page;
  begin_ = begin;
  prefix_ = prefix.size();
  text_.assign(prefix);
  text_.reserve(prefix.size() + (end - begin));
  cuts_.clear();
  auto b = std::lower_bound(spared.begin(), spared.end(), begin,
                            [](const ScriptBody& body, size_t at) { return body.begin < at; });
  size_t from = begin;
  for (; b != spared.end() && b->end <= end; ++b) {
    text_.append(page.substr(from, b->begin - from));
    cuts_.push_back({text_.size(), *b});
    from = b->end;
  }
  text_.append(page.substr(from, end - from));
}

uint32_t PieceText::ToPage(size_t offset) const {
  // gumbo places what it makes up without a place (the attributes of an <isindex>'s input)
  // at 0, which a page parsed at once leaves at 0 as well.
  if (offset < prefix_) return 0;
  auto it = std::lower_bound(cuts_.begin(), cuts_.end(), offset, [](const Cut& c, size_t x) { return c.at < x; });
  if (it == cuts_.begin()) return static_cast<uint32_t>(begin_ + (offset - prefix_));
  const Cut& last = *(it - 1);
  return static_cast<uint32_t>(offset - last.at + last.body.end);
}

const ScriptBody* PieceText::SparedAt(size_t offset) const {
  auto it = std::lower_bound(cuts_.begin(), cuts_.end(), offset, [](const Cut& c, size_t x) { return c.at < x; });
  return it != cuts_.end() && it->at == offset ? &it->body : nullptr;
}

std::string ReopeningPrefix(const TreeBuilder& builder, GumboQuirksModeEnum quirks) {
  std::string prefix;
  if (quirks == GUMBO_DOCTYPE_NO_QUIRKS) prefix = "<!DOCTYPE html>";
  else if (quirks == GUMBO_DOCTYPE_LIMITED_QUIRKS)
    prefix = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">";
  prefix += "<html><body>";
  const std::span<const uint32_t> open = builder.OpenNodes();
  const Tree& tree = builder.tree();
  for (size_t i = 3; i < open.size(); ++i) {
    prefix += '<';
    prefix += tree.TagName(tree.node(open[i]));
    prefix += '>';
  }
  return prefix;
}

PieceSurvey::PieceSurvey(const GumboOutput& output, const PieceText& text) : output_(output), text_(text) {
  // Depth first, children in order, so that the open elements come outermost first.
  std::vector<const GumboNode*> stack{output.document};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_DOCUMENT) Note(*n);
    if (n->type == GUMBO_NODE_DOCUMENT || n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
      const GumboVector& kids = Children(*n);
      for (unsigned i = kids.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
    }
  }
}

void PieceSurvey::Note(const GumboNode& n) {
  const size_t end = text_.text().size();
  if (n.parse_flags & kRebuilt) unprovable_ = true;
  if (n.type != GUMBO_NODE_ELEMENT && n.type != GUMBO_NODE_TEMPLATE) {
    const GumboText& t = n.v.text;
    if (t.start_pos.offset < text_.prefix()) ++in_prefix_;
    return;
  }
  const GumboElement& e = n.v.element;
  if (e.start_pos.offset < text_.prefix()) ++in_prefix_;
  if (e.start_pos.offset >= end) unprovable_ = true;  // made at the end (an implied body, say)
  if (e.original_end_tag.length != 0) {
    if (e.end_pos.offset + e.original_end_tag.length == end) end_tag_last_ = true;
  } else if (e.end_pos.offset == end) {
    open_.push_back(&n);
  }
  if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return;
  if (Listed(e.tag) && !ClosedByOwnEndTag(e)) unprovable_ = true;
  // gumbo takes a form that its end tag closes off the stack without recording an end: any
  // other end means that the form element pointer may still be set.
  if (e.tag == GUMBO_TAG_FORM && (e.end_pos.offset != 0 || e.original_end_tag.length != 0)) unprovable_ = true;
  const size_t tag_end = e.start_pos.offset + e.original_tag.length;
  if (e.tag == GUMBO_TAG_SCRIPT && e.original_tag.length != 0 && text_.SparedAt(tag_end) && e.children.length == 0 &&
      e.original_end_tag.length != 0 && e.end_pos.offset == tag_end)
    ++confirmed_;
}

Verdict PieceSurvey::CutVerdict() const {
  if (unprovable_ || !end_tag_last_) return Verdict::kGrow;
  const GumboNode* document = output_.document;
  if (open_.size() < 2 || !IsHtml(open_[0], GUMBO_TAG_HTML) || open_[0]->parent != document ||
      !IsHtml(open_[1], GUMBO_TAG_BODY) || open_[1]->parent != open_[0]) {
    // After </body> or </html> the parse never comes back to a body that is open.
    const GumboNode* html = ChildElement(document, GUMBO_TAG_HTML);
    const GumboNode* body = ChildElement(html, GUMBO_TAG_BODY);
    const bool closed = (html && html->v.element.original_end_tag.length != 0) ||
                        (body && body->v.element.original_end_tag.length != 0);
    return closed ? Verdict::kRest : Verdict::kGrow;
  }
  for (size_t i = 2; i < open_.size(); ++i)
    if (open_[i]->parent != open_[i - 1] || !Reopens(*open_[i])) return Verdict::kGrow;
  return Verdict::kCut;
}

bool PieceSurvey::PrefixMatches(const TreeBuilder& builder, GumboQuirksModeEnum quirks) const {
  if (output_.document->v.document.doc_type_quirks_mode != quirks) return false;
  const std::span<const uint32_t> open = builder.OpenNodes();  // the document, html, body, ...
  // The prefix made html, head, body and the elements below the body.
  if (open.size() < 3 || in_prefix_ != open.size()) return false;
  auto made = [&](const GumboNode* n, GumboTag tag) {
    return IsHtml(n, tag) && n->v.element.start_pos.offset < text_.prefix() && n->v.element.attributes.length == 0;
  };
  auto first = [](const GumboNode* n, unsigned i) {
    const GumboVector& kids = Children(*n);
    return i < kids.length ? static_cast<const GumboNode*>(kids.data[i]) : nullptr;
  };
  const GumboNode* html = first(output_.document, 0);
  if (!made(html, GUMBO_TAG_HTML)) return false;
  const GumboNode* head = first(html, 0);
  if (!made(head, GUMBO_TAG_HEAD) || head->v.element.children.length != 0) return false;
  const GumboNode* n = first(html, 1);
  if (!made(n, GUMBO_TAG_BODY)) return false;
  const Tree& tree = builder.tree();
  for (size_t i = 3; i < open.size(); ++i) {
    n = first(n, 0);
    if (!made(n, tree.node(open[i]).Tag())) return false;
  }
  return true;
}

void CopyPiece(const GumboOutput& output, const PieceText& text, bool keep_open, TreeBuilder& out) {
  const size_t end = text.text().size();
  // (node, closing): a node to copy, or an element whose children are copied.
  std::vector<std::pair<const GumboNode*, bool>> stack;
  auto children = [&](const GumboNode* n) {
    const GumboVector& kids = Children(*n);
    for (unsigned i = kids.length; i > 0; --i)
      stack.emplace_back(static_cast<const GumboNode*>(kids.data[i - 1]), false);
  };
  children(output.document);
  while (!stack.empty()) {
    auto [n, closing] = stack.back();
    stack.pop_back();
    switch (n->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = n->v.element;
        if (closing) {
          if (e.original_end_tag.length == 0) {
            if (!(keep_open && e.end_pos.offset == end)) out.CloseElement(0, 0);
          } else {
            out.CloseElement(text.ToPage(e.end_pos.offset), text.ToPage(e.end_pos.offset + e.original_end_tag.length));
          }
          break;
        }
        if (e.start_pos.offset < text.prefix()) {
          // The prefix's: one of the elements open in `out`, or its head, which holds nothing.
          if (e.tag != GUMBO_TAG_HEAD) {
            stack.emplace_back(n, true);
            children(n);
          }
          break;
        }
        if (CopyElement(e, text, out)) {
          stack.emplace_back(n, true);
          children(n);
        }
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        const GumboText& t = n->v.text;
        out.AddText(t.text, text.ToPage(t.start_pos.offset), text.ToPage(t.start_pos.offset + t.original_text.length));
        break;
      }
      case GUMBO_NODE_COMMENT: {
        const GumboText& t = n->v.text;
        out.AddComment(t.text, text.ToPage(t.start_pos.offset),
                       text.ToPage(t.start_pos.offset + t.original_text.length));
        break;
      }
      default: break;
    }
  }
}

}  // namespace kelvane::html
