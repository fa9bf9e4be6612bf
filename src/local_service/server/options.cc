/*
 * Turns the command line into a CommandLine, or into an error that main prints before it exits
 * with status 2. ParseCommandLine goes through the arguments once, splits off a value written
 * after '=', and sends sizes and times through ParseSize and ParseDuration. Those two know only
 * the text, so the caller adds the option's name to their errors and applies limits of its own,
 * such as refusing a size of zero. Options that are not given keep the values CommandLine starts
 * with.
 */
#include "server/options.h"

#include <charconv>

#include "core/strings.h"

namespace kelvane::server {

// The defaults and limits in this text are plain words that nothing ties to the code, so a change
// to one of them has to be made here too.
const char* const kUsage =
    "Usage: kelvane-local-service [options]\n"
    "\n"
    "A local stand-in of the Kelvane structured-data service: it reads HTML pages with\n"
    "JSON-LD, RDFa and Microdata, JSON-LD documents, N-Triples and Turtle, and answers the\n"
    "document routes (process, export, validate), the client profile and the examples\n"
    "catalogue, and GET /healthz (alive) and GET /readyz (accepting work).\n"
    "It prints \"listening on http://HOST:PORT\" once it accepts connections, logs one line\n"
    "per request on standard error (method, path, status, bytes in and out, time, memory\n"
    "reserved), and stops on SIGINT or SIGTERM: running work is cancelled, queued requests\n"
    "are answered 503, and it exits within 2 seconds.\n"
    "\n"
    "Options:\n"
    "  --port N                    port to listen on; 0 picks a free one (default 0)\n"
    "  --host ADDRESS              address to listen on (default 127.0.0.1)\n"
    "  --max-upload SIZE           largest request body accepted, as decoded (chunked, gzip), in bytes or\n"
    "                              with a suffix k, M, G (KiB, MiB, GiB); a larger one gets 413, at once\n"
    "                              when its Content-Length says so (default 64MiB)\n"
    "  --workers N                 threads that read and check documents (default: one per core)\n"
    "  --max-memory SIZE           memory the document work may reserve: each request reserves an estimate\n"
    "                              from its size and format and waits for room, or gets 503 with\n"
    "                              Retry-After when the queue is full (default: half the physical memory)\n"
    "  --max-request-time TIME     document work running longer is cancelled with 504; seconds, or with\n"
    "                              a unit s or ms (default 60)\n"
    "  --max-connections N         open connections in all; more get 503 (default 4096)\n"
    "  --max-client-connections N  open connections from one address; more get 503 (default 512)\n"
    "  --quiet                     no request log\n"
    "  --fetch-contexts            fetch the remote JSON-LD contexts documents name (HTTP and HTTPS,\n"
    "                              1 MiB, 5 s and 5 redirects at most, 32 per document, cached);\n"
    "                              without it only built-in contexts and --context-dir are used\n"
    "  --fetch-private-contexts    fetch them from loopback and private addresses too\n"
    "  --context-dir DIR           contexts from local files: DIR/HOST/PATH for http(s)://HOST/PATH\n"
    "  -h, --help                  show this help\n"
    "\n"
    "Limits of each connection: the request line and headers within 10 s and 64 KiB, a body\n"
    "at no less than 1 KiB/s over each 10 s, 30 s idle between kept-alive requests.\n"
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

// Reads decimal digits and an optional binary suffix: "64MiB" gives n = 64 and shift = 20, so
// 67108864. The suffix must follow at once and match exactly, so "64 M" and "64m" are refused.
// Zero is a valid size here.
Result<size_t> ParseSize(const std::string& text) {
  size_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Unsigned from_chars takes no sign, so "-1" fails here, as does a number too large for size_t.
  if (ec != std::errc() || end == text.data()) return Fail("not a size: " + Quote(text));
  std::string suffix(end, text.data() + text.size());
  size_t shift = 0;
  if (suffix.empty() || suffix == "B") shift = 0;
  else if (suffix == "k" || suffix == "K" || suffix == "KiB") shift = 10;
  else if (suffix == "M" || suffix == "MiB") shift = 20;
  else if (suffix == "G" || suffix == "GiB") shift = 30;
  else return Fail("not a size: " + Quote(text));
  // Checked before shifting, since the shift would silently lose the high bits. With a 64-bit
  // size_t and suffix G the largest n is 17179869183.
  if (n > (SIZE_MAX >> shift)) return Fail("size too large: " + Quote(text));
  return n << shift;
}

// Reads a whole number with an optional unit, so "1.5s" is refused: ".5s" is no unit. Zero is
// refused too, and the upper bound applies to the number as written, before its unit counts.
Result<std::chrono::milliseconds> ParseDuration(const std::string& text) {
  size_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  std::string_view unit(end, text.data() + text.size());
  if (ec != std::errc() || end == text.data() || n == 0 || n > 86400000 || (unit != "" && unit != "s" && unit != "ms"))
    return Fail("not a time: " + Quote(text) + " (seconds, or with a unit s or ms)");
  // Both arms convert to milliseconds, the finer type, so "90" gives 90000 ms and "500ms" gives
  // 500 ms.
  return unit == "ms" ? std::chrono::milliseconds(n) : std::chrono::seconds(n);
}

// Expects the arguments without the program's name. The first error ends the parsing, while a
// repeated option overwrites its earlier value. Asking for help does not stop the loop, so a bad
// argument after --help is still reported as an error.
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    // Kept apart from the value so that "--host=" counts as a given, empty value and does not
    // swallow the next argument.
    bool has_value = false;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      // Split at the first '=', so "--context-dir=a=b" gives the value "a=b".
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      has_value = true;
    }
    // Gives the value after '=' or else the next argument, taken as it stands even if it begins
    // with dashes. In the second case it advances i, so that the loop does not read the value as
    // an option; a branch must therefore call it just once.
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
      // A signed type lets "-5" parse and then fail the range check. Comparing end with the end of
      // the text refuses trailing characters, as in "80x", and zero passes because it asks for a
      // free port.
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
      // ParseSize's error says only what is wrong with the text; the option's name is added here.
      if (!size) return std::unexpected(size.error().Wrap("--max-upload"));
      if (*size == 0) return Fail("--max-upload: must be more than 0");
      cl.server.max_upload = *size;
    } else if (arg == "--max-request-time") {
      auto v = take();
      if (!v) return std::unexpected(v.error());
      auto time = ParseDuration(*v);
      if (!time) return std::unexpected(time.error().Wrap("--max-request-time"));
      cl.server.max_request_time = *time;
    } else if (arg == "--workers" || arg == "--max-connections" || arg == "--max-client-connections") {
      // The three counts share one check, from 1 to 1000000, and arg then picks the field. Zero
      // has to be refused for the workers because main divides the memory budget by their number.
      auto v = take();
      if (!v) return std::unexpected(v.error());
      size_t n = 0;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
      if (ec != std::errc() || end != v->data() + v->size() || n == 0 || n > 1000000)
        return Fail(arg + ": not a positive number: " + Quote(*v));
      if (arg == "--workers") cl.server.workers = n;
      else if (arg == "--max-connections") cl.server.max_connections = n;
      else cl.server.max_client_connections = n;
    } else if (arg == "--max-memory") {
      auto v = take();
      if (!v) return std::unexpected(v.error());
      auto size = ParseSize(*v);
      if (!size) return std::unexpected(size.error().Wrap("--max-memory"));
      // ParseSize lets zero through, so it is refused here, as for --max-upload.
      if (*size == 0) return Fail("--max-memory: must be more than 0");
      cl.server.max_memory = *size;
    } else {
      // Quotes args[i] rather than arg, which has lost any "=value" by now. Arguments that are not
      // options end up here too, as the program takes none.
      return Fail("unknown argument " + Quote(args[i]) + " (see --help)");
    }
  }
  return cl;
}

}  // namespace kelvane::server
