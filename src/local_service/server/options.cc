#include "server/options.h"

#include <charconv>

#include "core/strings.h"

namespace kelvane::server {

const char* const kUsage =
    "Usage: kelvane-local-service [options]\n"
    "\n"
    "A local stand-in of the Kelvane structured-data service: it reads HTML pages with\n"
    "JSON-LD, RDFa and Microdata, JSON-LD documents, N-Triples and Turtle, and answers the\n"
    "document routes (process, export, validate), the client profile and the examples\n"
    "catalogue.\n"
    "It prints \"listening on http://HOST:PORT\" once it accepts connections, logs one line\n"
    "per request on standard error, and stops on SIGINT or SIGTERM.\n"
    "\n"
    "Options:\n"
    "  --port N                  port to listen on; 0 picks a free one (default 0)\n"
    "  --host ADDRESS            address to listen on (default 127.0.0.1)\n"
    "  --max-upload SIZE         largest request body accepted, in bytes or with a suffix\n"
    "                            k, M, G (KiB, MiB, GiB); larger uploads get 413 (default 64MiB)\n"
    "  --quiet                   no request log\n"
    "  --fetch-contexts          fetch the remote JSON-LD contexts documents name (HTTP and HTTPS,\n"
    "                            1 MiB, 5 s and 5 redirects at most, 32 per document, cached);\n"
    "                            without it only built-in contexts and --context-dir are used\n"
    "  --fetch-private-contexts  fetch them from loopback and private addresses too\n"
    "  --context-dir DIR         contexts from local files: DIR/HOST/PATH for http(s)://HOST/PATH\n"
    "  -h, --help                show this help\n"
    "\n"
    "Besides their document and its format, the document routes take the options of the\n"
    "JSON-LD API for JSON-LD documents and blocks, as optional form fields:\n"
    "  processingMode         json-ld-1.1 (default) or json-ld-1.0\n"
    "  rdfDirection           i18n-datatype or compound-literal: how a string's base\n"
    "                         direction is written (default: it is left out)\n"
    "  expandContext          a context applied before the document's own (its IRI or its JSON)\n"
    "  produceGeneralizedRdf  true keeps statements with blank node predicates (default false)\n"
    "  extractAllScripts      for HTML: false reads the first JSON-LD script only, true all of\n"
    "                         them as one array (a script's top-level @graph is then a graph\n"
    "                         of its own); without it, every script is read as a document.\n"
    "                         A fragment of baseUrl (#id) names the one script to read.\n";

Result<size_t> ParseSize(const std::string& text) {
  size_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end == text.data()) return Fail("not a size: " + Quote(text));
  std::string suffix(end, text.data() + text.size());
  size_t shift = 0;
  if (suffix.empty() || suffix == "B") shift = 0;
  else if (suffix == "k" || suffix == "K" || suffix == "KiB") shift = 10;
  else if (suffix == "M" || suffix == "MiB") shift = 20;
  else if (suffix == "G" || suffix == "GiB") shift = 30;
  else return Fail("not a size: " + Quote(text));
  if (n > (SIZE_MAX >> shift)) return Fail("size too large: " + Quote(text));
  return n << shift;
}

Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      has_value = true;
    }
    auto take = [&]() -> Result<std::string> {
      if (has_value) return value;
      if (i + 1 >= args.size()) return Fail(arg + ": a value is required");
      return args[++i];
    };
    if (arg == "-h" || arg == "--help") {
      cl.help = true;
    } else if (arg == "--quiet") {
      cl.quiet = true;
    } else if (arg == "--fetch-contexts") {
      cl.server.contexts.fetch = true;
    } else if (arg == "--fetch-private-contexts") {
      cl.server.contexts.fetch_private = true;
    } else if (arg == "--context-dir") {
      auto v = take();
      if (!v) return std::unexpected(v.error());
      cl.server.contexts.dir = *v;
    } else if (arg == "--port") {
      auto v = take();
      if (!v) return std::unexpected(v.error());
      int port = -1;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
      if (ec != std::errc() || end != v->data() + v->size() || port < 0 || port > 65535)
        return Fail("--port: not a port number: " + Quote(*v));
      cl.server.port = port;
    } else if (arg == "--host") {
      auto v = take();
      if (!v) return std::unexpected(v.error());
      cl.server.host = *v;
    } else if (arg == "--max-upload") {
      auto v = take();
      if (!v) return std::unexpected(v.error());
      auto size = ParseSize(*v);
      if (!size) return std::unexpected(size.error().Wrap("--max-upload"));
      if (*size == 0) return Fail("--max-upload: must be more than 0");
      cl.server.max_upload = *size;
    } else {
      return Fail("unknown argument " + Quote(args[i]) + " (see --help)");
    }
  }
  return cl;
}

}  // namespace kelvane::server
