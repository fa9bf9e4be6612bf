/*
 * Holds the parts of request handling that come before a route runs: filling in default options,
 * estimating the memory a document needs, decoding the query, matching the target and counting
 * connections. The constructor compiles the path patterns once, and Resolve then tries them in a
 * fixed order for each request. Connection counts and log output each have their own mutex. A
 * connection let in by Admit must later be given back through Leave.
 */
#include "server/front.h"

#include <sys/sysinfo.h>

#include <thread>

#include <fmt/core.h>

#include "core/strings.h"
#include "server/catalogue.h"
#include "server/memory.h"

namespace kelvane::server {
namespace {

size_t DefaultWorkers(size_t asked) {
  if (asked > 0) return asked;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one worker.
  return std::max<unsigned>(1, std::thread::hardware_concurrency());
}

size_t DefaultMemory(size_t asked) {
  if (asked > 0) return asked;
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return size_t{4} << 30;
  // totalram is counted in units of mem_unit bytes. Half of it is used, so 16 GiB of RAM gives 8
  // GiB; if sysinfo fails, the budget is 4 GiB.
  return static_cast<size_t>(info.totalram) * info.mem_unit / 2;
}

// Expects resolved options, since the queue grows with the workers: 8 of them allow 64 + 8 * 8 =
// 128 waiting jobs.
PoolOptions PoolOf(const ServerOptions& o) {
  PoolOptions p;
  p.workers = o.workers;
  p.memory_budget = o.max_memory;
  p.max_queued = 64 + 8 * p.workers;
  p.on_idle = ReleaseFreedMemory;
  return p;
}

std::string Decoded(std::string_view text, bool plus_is_space) {
  std::string s(text);
  // Plus signs are replaced before percent decoding, so an encoded one survives: "a+b%2Bc" becomes
  // "a b+c".
  if (plus_is_space)
    for (char& c : s)
      if (c == '+') c = ' ';
  return PercentDecode(s, StrayPercent::kLiteral).value_or(s);
}

}  // namespace

ServerOptions Resolved(ServerOptions options) {
  options.workers = DefaultWorkers(options.workers);
  options.max_memory = DefaultMemory(options.max_memory);
  return options;
}

size_t WorkEstimate(extract::Format format, size_t upload_size) {
  // Above the peaks measured (bench/service-memory.sh, 50 MB documents, each document route):
  // an HTML page parsed in pieces takes up to 8 times its size, but one whose pieces cannot be
  // cut (html/piece.h) is parsed at once, up to 18 times; JSON-LD 9 times; N-Triples and
  // Turtle 5 times.
  size_t times = 20;
  switch (format) {
    case extract::Format::kJsonLd: times = 12; break;
    case extract::Format::kNTriples:
    case extract::Format::kNQuads:
    case extract::Format::kTurtle:
    case extract::Format::kTriG: times = 8; break;
    case extract::Format::kHtml:
    case extract::Format::kUnknown: break;
  }
  // The flat 4 MiB gives even a tiny upload a reserve. A JSON-LD upload of 10 MiB is put at 124
  // MiB, and one of unknown format at the HTML rate, 204 MiB.
  return times * upload_size + (size_t{4} << 20);
}

// Splits first and decodes afterwards, so an encoded "&" or "=" stays inside its value. "a=1&&b"
// gives a = "1" and b = "", and only the first "=" of a pair separates.
QueryParams ParseQuery(std::string_view query) {
  QueryParams params;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string key = Decoded(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string() : Decoded(pair.substr(eq + 1), true);
    params.emplace(std::move(key), std::move(value));
  }
  return params;
}

// The routes and the pool read the resolved `options`, not `o`. Members are initialised in the
// order of their declaration, so `options` must stay declared ahead of both.
Front::Front(const ServerOptions& o, const ConnectionLimits& l)
    : options(Resolved(o)), limits(l), routes_(Catalogue::Builtin(), options.contexts), pool(PoolOf(options)) {
  for (const Route& route : routes_.table()) route_paths_.push_back(std::make_unique<re2::RE2>(route.path));
  for (const KnownPath& known : kKnownPaths) known_paths_.push_back(std::make_unique<re2::RE2>(known.path));
}

Target Front::Resolve(std::string_view method, std::string_view target) const {
  Target t;
  size_t q = target.find('?');
  t.raw_path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) t.query = ParseQuery(target.substr(q + 1));
  bool get = method == "GET" || method == "HEAD";
  if (get && t.raw_path == "/healthz") return t.kind = Target::kHealth, t;
  if (get && t.raw_path == "/readyz") return t.kind = Target::kReady, t;
  // The snippet keys are single path segments that may hold an encoded "/": matched on the
  // path as it came.
  if (get)
    if (auto keys = MatchSnippetPath(t.raw_path)) {
      t.kind = Target::kSnippet;
      t.snippet = std::move(*keys);
      return t;
    }
  std::string path = Decoded(t.raw_path, false);
  std::string_view as = method == "HEAD" ? std::string_view("GET") : method;
  // route_paths_ runs parallel to the route table, index for index. HEAD is looked up as GET.
  for (size_t i = 0; i < route_paths_.size(); ++i)
    if (routes_.table()[i].method == as && re2::RE2::FullMatch(path, *route_paths_[i])) {
      t.kind = Target::kRoute;
      t.route = &routes_.table()[i];
      return t;
    }
  // Reached only when no route took the request, so a known path with the wrong method is told
  // apart from an unknown one. Without a match here, `t` keeps its default kind.
  for (size_t i = 0; i < known_paths_.size(); ++i)
    for (std::string_view refused : kRefusedMethods)
      if (refused == method && refused != kKnownPaths[i].allowed && re2::RE2::FullMatch(path, *known_paths_[i])) {
        t.kind = Target::kNotAllowed;
        t.allowed = kKnownPaths[i].allowed;
        return t;
      }
  return t;
}

void Front::Log(const LogLine& line) {
  if (!options.log) return;
  auto ms = std::chrono::duration<double, std::milli>(line.time).count();
  // Keeps lines from concurrent requests from mixing.
  std::lock_guard lock(log_mutex_);
  fmt::print(options.log, "{} {} {} in={} out={} time={:.1f}ms reserved={}\n", line.method, line.path, line.status,
             line.bytes_in, line.bytes_out, ms, line.reserved);
  std::fflush(options.log);
}

bool Front::Admit(const std::string& address) {
  std::lock_guard lock(count_mutex_);
  size_t& mine = per_client_[address];
  if (open_.load() >= options.max_connections || mine >= options.max_client_connections) {
    // The lookup above created an entry for a new address; removing it keeps refused clients from
    // filling the map.
    if (mine == 0) per_client_.erase(address);
    return false;
  }
  ++mine;
  ++open_;
  return true;
}

// Call exactly once for each Admit that returned true: the total is lowered even when the address
// is not found.
void Front::Leave(const std::string& address) {
  std::lock_guard lock(count_mutex_);
  auto it = per_client_.find(address);
  if (it != per_client_.end() && --it->second == 0) per_client_.erase(it);
  --open_;
}

}  // namespace kelvane::server
