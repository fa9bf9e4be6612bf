// The local service under hostile input and load, each case against the real program on
// loopback: documents that used to crash it or run away with its memory, framing it must
// refuse, bodies past the upload limit (refused without being read whole), slow clients,
// big uploads beside small ones, clients that leave, the time limit, SIGTERM during work,
// and the memory budget.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/core.h>

#include "testutil/build_paths.h"
#include "testutil/gzip.h"
#include "testutil/spawn.h"

namespace kelvane::e2e_test::service_limits {
namespace {

std::string GzipBest(std::string_view bytes) { return testutil::Gzip(bytes, Z_BEST_COMPRESSION); }

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// kelvane-local-service on a free port, with its request log in a file.
class Service {
 public:
  explicit Service(std::vector<std::string> args) {
    log_ = ::testing::TempDir() + "service-limits-" + std::to_string(getpid()) + "-" + std::to_string(++count_) + ".log";
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> argv = {testutil::kLocalService, "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = testutil::Spawn({.argv = argv, .env = testutil::ChildEnvironment(), .out = out[1], .err_path = log_});
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    EXPECT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
    port_ = std::atoi(line.c_str() + line.rfind(':') + 1);
  }
  ~Service() {
    if (pid_ > 0) Stop();
  }

  // SIGTERM; the exit status (128 + signal for a signal) and how long it took.
  std::pair<int, double> Stop() {
    auto start = Clock::now();
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Seconds(Clock::now() - start)};
  }

  // The peak resident memory so far, in bytes.
  size_t PeakRss() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
    return 0;
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  int port() const { return port_; }

 private:
  static inline int count_ = 0;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string log_;
};

// A loopback connection that sends bytes as given and reads one answer.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Connection() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool connected() const { return connected_; }

  // False once the service has closed or reset the connection.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Whether an answer has started to arrive.
  bool Readable(std::chrono::milliseconds wait = 0ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }

  struct Answer {
    int status = 0;  // 0: none came
    std::string head, body;
  };
  // All that comes until the service closes the connection or `wait` runs out.
  std::string ReadToClose(std::chrono::milliseconds wait = 30000ms) {
    auto until = Clock::now() + wait;
    std::string all = std::exchange(buffer_, {});
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left <= 0ms || !Readable(left)) break;
      char chunk[65536];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      all.append(chunk, static_cast<size_t>(n));
    }
    return all;
  }

  // One answer (with a Content-Length body), or what came before `wait` ran out.
  Answer Read(std::chrono::milliseconds wait = 10000ms) {
    auto until = Clock::now() + wait;
    Answer a;
    size_t end = std::string::npos, length = 0;
    // An answer may be here already, read with the one before it.
    for (;;) {
      if (end == std::string::npos && (end = buffer_.find("\r\n\r\n")) != std::string::npos) {
        size_t at = buffer_.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(buffer_.substr(at + 16));
      }
      if (end != std::string::npos && buffer_.size() >= end + 4 + length) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left <= 0ms || !Readable(left)) break;
      char chunk[65536];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    if (end == std::string::npos) return a;
    a.head = buffer_.substr(0, end);
    a.status = std::atoi(a.head.c_str() + 9);
    a.body = buffer_.substr(end + 4, length);
    buffer_.erase(0, std::min(buffer_.size(), end + 4 + length));
    return a;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

constexpr std::string_view kBoundary = "kelvane-test-boundary";

std::string Form(std::string_view document, std::string_view file_name,
                 const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  std::string body;
  for (const auto& [name, value] : fields)
    body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n", kBoundary, name, value);
  body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"sourceFile\"; filename=\"{}\"\r\n\r\n", kBoundary,
                      file_name);
  body += document;
  body += fmt::format("\r\n--{}--\r\n", kBoundary);
  return body;
}

std::string Post(std::string_view route, std::string_view body, std::string_view headers = "") {
  return fmt::format("POST {} HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary={}\r\n{}"
                     "Content-Length: {}\r\n\r\n{}",
                     route, kBoundary, headers, body.size(), body);
}

// N-Triples of `statements` statements about distinct subjects: about 95 bytes each.
std::string BigNTriples(size_t statements) {
  std::string text;
  text.reserve(statements * 96);
  for (size_t i = 0; i < statements; ++i)
    text += fmt::format("<https://e.test/n{}> <http://schema.org/name> \"The name of node number {}\" .\n", i, i);
  return text;
}

// A JSON-LD catalogue of `products` nodes of about 500 bytes, in the shape of
// bench/gen-jsonld.mjs, with only properties the vocabulary knows: reading the document is
// most of the work of validating it.
std::string BigJsonLd(size_t products) {
  std::string text = R"({"@context": {"@vocab": "http://schema.org/", "url": {"@type": "@id"}, )"
                     R"("keywords": {"@container": "@list"}, "alternateName": {"@container": "@language"}},)"
                     "\n \"@graph\": [\n";
  text.reserve(products * 520);
  for (size_t i = 0; i < products; ++i)
    text += fmt::format(
        R"({}{{"@id": "https://shop.example/p/{}", "@type": "Product", "name": "Product number {}", )"
        R"("description": "A \"useful\" product, item {} of the catalogue.\nSecond line.", "sku": "SKU-{}", )"
        R"("url": "https://shop.example/p/{}", "alternateName": {{"en": "Item {}", "de": "Artikel {}"}}, )"
        R"("keywords": ["alpha", "beta", "k{}"], "brand": {{"@type": "Brand", "name": "Brand {}"}}, )"
        R"("offers": {{"@type": "Offer", "price": {}.99, "priceCurrency": "EUR", "inventoryLevel": {}}}, )"
        R"("aggregateRating": {{"@type": "AggregateRating", "ratingValue": {}, "reviewCount": {}}}}})",
        i ? ",\n" : "", i, i, i, i, i, i, i, i % 97, i % 50, i % 1000, i % 17, 1 + static_cast<double>(i % 40) / 10,
        i % 300);
  return text + "\n]}\n";
}

// The one answer to `request` on a new connection, and how long it took.
std::pair<Connection::Answer, double> Exchange(int port, const std::string& request) {
  auto start = Clock::now();
  Connection c(port);
  c.Send(request);
  auto answer = c.Read();
  return {answer, Seconds(Clock::now() - start)};
}

TEST(ServiceLimitsTest, HostileDocumentsAreRefusedAndTheServiceStaysUp) {
  Service service({"--quiet"});
  std::string cycle;
  for (int i = 0; i < 20000; ++i) cycle += fmt::format("_:b{} <http://v.test/p> _:b{} .\n", i, (i + 1) % 20000);
  struct Case {
    std::string name, route, document, file_name;
    std::vector<std::pair<std::string, std::string>> fields;
    int status;
    std::string contains;
  };
  const std::vector<Case> cases = {
      {"collections 40,000 deep", "/v1/document.validate",
       "<a:s> <a:p> " + std::string(40000, '(') + std::string(40000, ')') + " .\n", "deep.ttl", {}, 200,
       "\"kind\":\"rdf/too-deep\""},
      {"blank nodes 20,000 deep", "/v1/document.validate",
       [] {
         std::string t = "<a:s> <a:p> ";
         for (int i = 0; i < 20000; ++i) t += "[ <a:p> ";
         t += "\"x\"";
         for (int i = 0; i < 20000; ++i) t += " ]";
         return t + " .\n";
       }(),
       "deep.ttl", {}, 200, "\"kind\":\"rdf/too-deep\""},
      {"a page that fails the HTML parser's own checks", "/v1/document.validate",
       "<table><svg><title><![CDATA[</b>]]>x", "page.html", {}, 200, "\"kind\":\"html/parser-failed\""},
      {"a cycle of 20,000 alike blank nodes", "/v1/document.process", cycle, "cycle.nt", {{"canonicalize", "true"}},
       422, "too many indistinguishable blank nodes to canonicalize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [answer, seconds] = Exchange(service.port(), Post(c.route, Form(c.document, c.file_name, c.fields)));
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.contains), std::string::npos) << answer.body;
    EXPECT_LT(seconds, 1.0);
  }
  EXPECT_EQ(Exchange(service.port(), "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n").first.status, 200);
  EXPECT_EQ(service.Stop().first, 0);
}

TEST(ServiceLimitsTest, FramingAndTheUploadLimit) {
  Service service({"--max-upload", "1M"});
  std::string head = fmt::format("POST /v1/document.validate HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary={}\r\n", kBoundary);
  struct Case {
    std::string name, request;
    int status;
  };
  const std::vector<Case> cases = {
      {"two Content-Length values", head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 400},
      {"a negative Content-Length", head + "Content-Length: -1\r\n\r\n", 400},
      {"a coding of the body not known", head + "Content-Encoding: br\r\nContent-Length: 3\r\n\r\nabc", 415},
      {"a transfer coding besides chunked", head + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
      {"both Content-Length and chunked", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"a head over 64 KiB", head + "X-Long: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      // Answered from the head alone: none of the 2 GiB is sent.
      {"a Content-Length over the limit", head + "Content-Length: 2147483648\r\n\r\n", 413},
      {"a gzip body inflating past the limit",
       [&] {
         std::string bomb = GzipBest(Form(std::string(50 << 20, ' '), "x.jsonld"));
         return head + fmt::format("Content-Encoding: gzip\r\nContent-Length: {}\r\n\r\n", bomb.size()) + bomb;
       }(),
       413},
      {"gzip within the limit", Post("/v1/document.validate", GzipBest(Form("{}", "x.jsonld")), "Content-Encoding: gzip\r\n"),
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exchange(service.port(), c.request).first.status, c.status);
  }

  // A chunked body is refused the moment it passes the limit, not read on to its end.
  Connection chunked(service.port());
  chunked.Send(head + "Transfer-Encoding: chunked\r\n\r\n");
  std::string piece = fmt::format("{:x}\r\n{}\r\n", 64 << 10, std::string(64 << 10, 'a'));
  for (int i = 0; i < 2048 && !chunked.Readable() && chunked.Send(piece); ++i) {
  }
  EXPECT_EQ(chunked.Read().status, 413);

  // Pipelined requests are answered in order, on one connection.
  Connection pipelined(service.port());
  pipelined.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\nGET /nothing HTTP/1.1\r\nHost: t\r\n\r\n"
                 "GET /readyz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(pipelined.Read().status, 200);
  EXPECT_EQ(pipelined.Read().status, 404);
  auto last = pipelined.Read();
  EXPECT_EQ(last.body, "ready\n");
  EXPECT_NE(last.head.find("Connection: close"), std::string::npos);

  service.Stop();
  // What the service read of each refused body: never much past the limit.
  std::string log = service.Log();
  for (size_t at = log.find(" 413 in="); at != std::string::npos; at = log.find(" 413 in=", at + 1))
    EXPECT_LT(std::stoul(log.substr(at + 8)), (1u << 20) + (256u << 10)) << log.substr(at, 40);
}

TEST(ServiceLimitsTest, SlowAndIdleClientsDoNotHoldUpOthers) {
  Service service({"--quiet", "--workers", "2"});
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<Connection>(service.port()));
    ASSERT_TRUE(slow.back()->connected());
    // A third send half a head, a third a head and the start of a body, a third nothing.
    if (i % 3 == 0) slow.back()->Send("POST /v1/document.validate HTTP/1.1\r\nHost: t\r\n");
    if (i % 3 == 1) slow.back()->Send(Post("/v1/document.validate", Form(std::string(4096, ' '), "x.nt")).substr(0, 300));
  }
  auto [answer, seconds] = Exchange(service.port(), Post("/v1/document.validate", Form("<a:b> <a:c> <a:d> .\n", "x.nt")));
  EXPECT_EQ(answer.status, 200);
  EXPECT_LT(seconds, 1.0);
}

TEST(ServiceLimitsTest, ASmallRequestIsAnsweredBesideBigOnes) {
  Service service({"--quiet", "--workers", "2"});
  std::string big = Post("/v1/document.validate", Form(BigNTriples(300000), "big.nt"));
  std::vector<std::thread> bigs;
  for (int i = 0; i < 3; ++i) bigs.emplace_back([&] { EXPECT_EQ(Exchange(service.port(), big).first.status, 200); });
  std::this_thread::sleep_for(300ms);
  auto [answer, seconds] = Exchange(service.port(), Post("/v1/document.validate", Form("<a:b> <a:c> <a:d> .\n", "x.nt")));
  EXPECT_EQ(answer.status, 200);
  EXPECT_LT(seconds, 1.0);
  for (std::thread& t : bigs) t.join();
}

// Sends `request` (whose answer is written as it is made, and ends with `ending`) to a
// one-worker service, then again from a client that leaves once its answer has begun: the
// `small` request after it is answered in a fraction of the whole one's time, so the work
// stopped with its client.
void ExpectStreamedWorkStopsWithItsClient(const std::string& request, std::string_view ending,
                                          const std::string& small) {
  Service service({"--quiet", "--workers", "1"});
  auto start = Clock::now();
  Connection whole(service.port());
  whole.Send(request);
  const std::string answer = whole.ReadToClose();
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer.substr(0, 200);
  ASSERT_TRUE(answer.ends_with(ending));
  const double whole_seconds = Seconds(Clock::now() - start);
  Connection leaving(service.port());
  leaving.Send(request);
  ASSERT_TRUE(leaving.Readable(10000ms));
  leaving.Close();
  auto [next, seconds] = Exchange(service.port(), small);
  EXPECT_EQ(next.status, 200);
  EXPECT_LT(seconds, whole_seconds / 4) << "the whole answer took " << whole_seconds << " s";
}

// The work of a request stops when its client goes or its time runs out, wherever it is: in
// the N-Triples reader, in the JSON-LD parse and conversion, or in an answer converted as it
// is sent. With one worker, a small request gets it only once the heavy one has stopped.
TEST(ServiceLimitsTest, WorkStopsWhenItsClientGoesOrItsTimeRunsOut) {
  const std::string small = Post("/v1/document.validate", Form("<a:b> <a:c> <a:d> .\n", "x.nt"));
  const std::string catalogue = BigJsonLd(20000);  // 10 MB
  struct Heavy {
    std::string name, request;
  };
  const std::vector<Heavy> heavies = {
      {"N-Triples", Post("/v1/document.validate", Form(BigNTriples(500000), "big.nt"))},
      {"JSON-LD", Post("/v1/document.validate", Form(catalogue, "big.jsonld"))},
  };
  for (const Heavy& heavy : heavies) {
    SCOPED_TRACE(heavy.name);
    Service service({"--quiet", "--workers", "1"});
    auto [whole, heavy_seconds] = Exchange(service.port(), heavy.request);
    ASSERT_EQ(whole.status, 200);
    Connection leaving(service.port());
    leaving.Send(heavy.request);
    std::this_thread::sleep_for(50ms);
    leaving.Close();
    auto [answer, seconds] = Exchange(service.port(), small);
    EXPECT_EQ(answer.status, 200);
    EXPECT_LT(seconds, heavy_seconds / 2) << "the heavy request alone took " << heavy_seconds << " s";

    Service limited({"--quiet", "--workers", "1", "--max-request-time", "50ms"});
    auto [late, late_seconds] = Exchange(limited.port(), heavy.request);
    EXPECT_EQ(late.status, 504);
    EXPECT_NE(late.body.find("the request took longer than this service allows (0.05 s)"), std::string::npos)
        << late.body;
    EXPECT_LT(late_seconds, std::min(1.0, heavy_seconds / 2))
        << "the heavy request alone took " << heavy_seconds << " s";
    EXPECT_EQ(Exchange(limited.port(), small).first.status, 200);
  }

  // JSON-LD exported as N-Quads is converted while it is sent: a client that leaves once
  // its answer has begun stops the conversion (which alone is a good part of the whole
  // export, with its 40 MB of lines written and sent).
  const std::string nquads =
      Post("/v1/document.export", Form(catalogue, "big.jsonld", {{"format", "nquads"}}), "Connection: close\r\n");
  ExpectStreamedWorkStopsWithItsClient(nquads, "\r\n0\r\n\r\n", small);
}

TEST(ServiceLimitsTest, MessagesMadeAsTheyAreSentStopWhenTheirClientGoes) {
  // A finding on every statement: making and writing the 50,000 messages is most of the
  // work of validating the document, and it is done while the answer is sent.
  std::string lines;
  for (size_t i = 0; i < 50000; ++i)
    lines += fmt::format("<https://e.test/n{}> <http://schema.org/nme> \"The name of node number {}\" .\n", i, i);
  const std::string many = Post("/v1/document.validate", Form(lines, "many.nt"), "Connection: close\r\n");
  const std::string small = Post("/v1/document.validate", Form("<a:b> <a:c> <a:d> .\n", "x.nt"));
  ExpectStreamedWorkStopsWithItsClient(many, "]}\r\n0\r\n\r\n", small);
}

TEST(ServiceLimitsTest, SigtermDuringWorkEndsWithinTwoSeconds) {
  Service service({"--quiet", "--workers", "1"});
  std::string heavy = Post("/v1/document.validate", Form(BigNTriples(500000), "big.nt"));
  Connection running(service.port()), queued(service.port());
  running.Send(heavy);
  std::this_thread::sleep_for(100ms);
  queued.Send(heavy);
  std::this_thread::sleep_for(100ms);
  auto [status, seconds] = service.Stop();
  EXPECT_EQ(status, 0);
  EXPECT_LT(seconds, 2.0);
  auto answer = queued.Read(1000ms);
  EXPECT_EQ(answer.status, 503) << answer.head;
  EXPECT_NE(answer.body.find("the service is shutting down"), std::string::npos) << answer.body;
}

TEST(ServiceLimitsTest, PeakMemoryStaysWithinTheBudget) {
  constexpr size_t kBudget = size_t{300} << 20;
  Service service({"--quiet", "--workers", "4", "--max-memory", "300M"});
  // Eight uploads of 8 MB at once, validated and processed: their estimates let one or two
  // run at a time; the others wait in the queue.
  std::string document = BigNTriples(100000);
  size_t before = service.PeakRss();
  std::vector<std::thread> burst;
  for (int i = 0; i < 8; ++i)
    burst.emplace_back([&, i] {
      auto route = i % 2 ? "/v1/document.validate" : "/v1/document.process";
      EXPECT_EQ(Exchange(service.port(), Post(route, Form(document, "doc.nt"))).first.status, 200);
    });
  for (std::thread& t : burst) t.join();
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's redzones and quarantine inflate the resident memory";
#endif
  EXPECT_LT(service.PeakRss(), before + kBudget) << "before the burst: " << before;
}

}  // namespace
}  // namespace kelvane::e2e_test::service_limits
