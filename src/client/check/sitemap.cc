/*
 * Turns the XML of a sitemap into its list of locations; inflating gzipped bytes is a separate
 * step that has to come first. Expat calls the handlers in document order, and they share one
 * ParseState: the start handler checks the root and opens a location, the text handler gathers it,
 * the end handler stores it. A handler that refuses the input records the reason and stops the
 * parser, and ParseSitemap reports that reason.
 */
#include "check/sitemap.h"

#include <expat.h>

#include <memory>

#include <fmt/format.h>

#include "core/stream.h"
#include "core/strings.h"
#include "rdfio/gzip.h"

namespace kelvane::check {
namespace {

// Element names without their namespace (the parser is namespace-aware: "uri|name").
std::string_view LocalName(const XML_Char* name) {
  std::string_view n = name;
  // A namespace URI may hold a bar but an element name cannot, so the last one separates them.
  const size_t bar = n.rfind('|');
  return bar == std::string_view::npos ? n : n.substr(bar + 1);
}

struct ParseState {
  XML_Parser parser;
  SitemapEntries entries;
  int depth = 0;
  bool in_loc = false;
  std::string loc;
  std::string error;

  void Stop(std::string why) {
    // The first reason is kept, as expat may still call a handler after it was told to stop.
    if (error.empty()) error = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
};

void OnStart(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
  auto& s = *static_cast<ParseState*>(data);
  const std::string_view local = LocalName(name);
  // The root is at depth 1, its entries at 2 and their loc at 3; a loc at another depth is passed
  // over.
  if (++s.depth > kMaxSitemapDepth) return s.Stop("too deeply nested");
  if (s.depth == 1) {
    if (local == "sitemapindex") s.entries.index = true;
    else if (local != "urlset") return s.Stop("not a sitemap");
  } else if (s.depth == 3 && local == "loc") {
    s.in_loc = true;
    s.loc.clear();
  }
}

void OnEnd(void* data, const XML_Char* /*name*/) {
  auto& s = *static_cast<ParseState*>(data);
  // The depth still counts the element being closed, so one nested inside a loc does not end it.
  if (s.in_loc && s.depth == 3) {
    s.in_loc = false;
    const std::string_view loc = TrimSpace(s.loc);
    if (!loc.empty()) {
      if (s.entries.locs.size() == kMaxSitemapEntries) return s.Stop("too many entries");
      s.entries.locs.emplace_back(loc);
    }
  }
  --s.depth;
}

void OnText(void* data, const XML_Char* text, int length) {
  auto& s = *static_cast<ParseState*>(data);
  if (!s.in_loc) return;
  // Expat may hand over one text in several pieces, so the limit is on their sum: 8000 bytes and
  // then 200 are refused.
  if (s.loc.size() + static_cast<size_t>(length) > 8192) return s.Stop("a <loc> too long");
  s.loc.append(text, static_cast<size_t>(length));
}

// The document type of a sitemap has no use for entities; one that declares any is refused,
// which rules out entity expansion attacks whatever expat's own limits are.
void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
              const XML_Char*, const XML_Char*) {
  static_cast<ParseState*>(data)->Stop("entity declarations are not allowed");
}

}  // namespace

Result<SitemapEntries> ParseSitemap(std::string_view xml) {
  // This bound also keeps the size within the int that XML_Parse takes.
  if (xml.size() > kMaxSitemapBytes) return Fail("too large");
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreateNS(nullptr, '|'), &XML_ParserFree);
  if (!parser) return Fail("XML: out of memory");
  ParseState state{.parser = parser.get()};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetEntityDeclHandler(parser.get(), OnEntity);
  const auto status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  // Looked at before the status, since a stopped parse also fails, with a less telling message
  // from expat.
  if (!state.error.empty()) return Fail(state.error);
  if (status != XML_STATUS_OK)
    return Fail(fmt::format("XML: {} at line {}", XML_ErrorString(XML_GetErrorCode(parser.get())),
                            XML_GetCurrentLineNumber(parser.get())));
  return std::move(state.entries);
}

Result<std::string> InflateIfGzip(std::string bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f || static_cast<unsigned char>(bytes[1]) != 0x8b)
    return bytes;
  rdfio::GzipDecoder decoder(std::make_shared<StringInput>(std::move(bytes)));
  if (auto header = decoder.ReadHeader(); !header) return Fail(header.error());
  // The limit is for the inflated bytes, as a small gzip stream can hold a large text.
  auto inflated = ReadAll(decoder, kMaxSitemapBytes);
  if (!inflated) return Fail(inflated.error().Wrap("gzip"));
  return inflated;
}

}  // namespace kelvane::check
