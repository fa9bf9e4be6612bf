/*
 * Runs HTTP servers on the loopback interface for tests and keeps a record of what clients sent.
 * HttpTestServer sits on cpp-httplib, with or without TLS, and picks a scripted answer by method
 * and path; RawHttpTestServer reads the socket itself and sends back whatever bytes its handler
 * returns. On both paths a request becomes a RecordedRequest, goes into the log, and only then is
 * answered, so a client holding an answer can rely on its request being logged. Handlers and the
 * release flag share one mutex, while the log has its own. Setup failures end up in an error text,
 * and shutdown depends on the order of steps in the destructor.
 */
#include "testutil/http_test_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kelvane::testutil {
namespace {

// Compares without regard to case. The size test comes first because std::equal takes no end for b
// and would read past it if b were shorter. The casts to unsigned char matter since tolower is
// undefined for negative char values.
bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips spaces and tabs but leaves CR and LF alone. The result is a view into the argument's
// storage and is valid only as long as that is.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Header parameters ("form-data; name=\"a\"; filename=b") with quoted strings unescaped.
// Returns the lower-cased parameter names and their values.
std::vector<std::pair<std::string, std::string>> Params(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  // Starts at the first semicolon, so the leading value such as "form-data" is not returned, and a
  // header without parameters gives an empty list. At the top of each round i stands on a
  // semicolon.
  size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t eq = value.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string name = Lower(Trim(value.substr(i, eq - i)));
    std::string v;
    i = eq + 1;
    if (i < value.size() && value[i] == '"') {
      // A backslash takes the next character literally, so "a\"b" yields a"b, and a semicolon
      // inside the quotes stays in the value. Without a closing quote the value runs to the end.
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        v.push_back(value[i]);
      }
      if (i < value.size()) ++i;  // closing quote
      // Skips whatever stands between the closing quote and the next semicolon; npos ends the
      // outer loop.
      i = value.find(';', i);
    } else {
      size_t end = value.find(';', i);
      v = std::string(Trim(value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
      i = end;
    }
    out.emplace_back(std::move(name), std::move(v));
  }
  return out;
}

// SO_REUSEADDR lets a port be bound again while old connections on it linger in TIME_WAIT.
// TCP_NODELAY sends small writes at once, which keeps deliberately small or delayed chunks from
// being merged by Nagle's algorithm.
void SetOption(int fd) {
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RecordedRequest Record(const httplib::Request& req, std::string body) {
  RecordedRequest r;
  r.method = req.method;
  r.target = req.target;
  // "/a?x=1" splits into path "/a" and query "x=1". Without a question mark q is npos, the path is
  // the whole target and the query stays empty. The raw target is split, so percent escapes are
  // kept as they were sent.
  size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) r.query = r.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) {
    // cpp-httplib adds these entries to the request headers itself; the client did not send them,
    // so they would falsify the record.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    // Undoes the renaming done by the pre-routing handler in the constructor, so a test sees the
    // header under the name the client used. The two spellings of the name have to stay equal.
    if (name == "X-Testutil-Multipart-Content-Type")
      r.headers.emplace_back("Content-Type", value);
    else
      r.headers.emplace_back(name, value);
  }
  r.body = std::move(body);
  std::string ct = r.Header("Content-Type");
  // A malformed body does not fail the request: the reason is stored next to the raw body for the
  // test to inspect. Other multipart types are recorded raw and not split.
  if (Lower(ct).starts_with("multipart/form-data")) r.multipart_error = ParseMultipart(ct, r.body, r.parts);
  return r;
}

// A self-signed certificate for 127.0.0.1 and localhost.
bool MakeCertificate(X509*& cert, EVP_PKEY*& key, std::string& pem) {
  key = EVP_EC_gen("P-256");
  // On any false return the certificate and key made so far stay with the caller, which has to
  // free them.
  if (key == nullptr) return false;
  cert = X509_new();
  // Version numbers count from zero here, so 2 means X.509 v3, the first version that allows
  // extensions such as the alternative name below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago, so a small clock difference does not make it "not yet valid", until a
  // day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  // This points into the certificate: adding an entry changes the subject in place, and the name
  // must not be freed separately.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // Clients match the host of the URL against these names, and an address needs an IP entry to
  // match. Both ways of naming the local host are covered.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (san == nullptr) return false;
  // The certificate takes its own copy, so the extension is still ours to free.
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  // Signing comes last because the signature covers the fields set above; a change after it would
  // invalidate the certificate.
  if (X509_sign(cert, key, EVP_sha256()) == 0) return false;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text has to be copied before the BIO is
  // freed.
  long n = BIO_get_mem_data(bio, &data);
  pem.assign(data, static_cast<size_t>(n));
  BIO_free(bio);
  return true;
}

}  // namespace

// --- RecordedRequest ---

bool RecordedRequest::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualFold(h.first, name); });
}

std::string RecordedRequest::Header(std::string_view name) const {
  // Returns the first match. A missing header and one with an empty value both give an empty
  // string; HasHeader tells them apart.
  for (const auto& h : headers)
    if (EqualFold(h.first, name)) return h.second;
  return {};
}

std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  // Repeated headers are kept in the order in which they were recorded.
  std::vector<std::string> out;
  for (const auto& h : headers)
    if (EqualFold(h.first, name)) out.push_back(h.second);
  return out;
}

// --- TestResponse ---

TestResponse TestResponse::Make(int status, std::string content_type, std::string body) {
  TestResponse r;
  r.status = status;
  // An empty type means no Content-Type header at all, not one with an empty value.
  if (!content_type.empty()) r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

TestResponse TestResponse::Redirect(int status, std::string location) {
  TestResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// --- RequestLog ---

void RequestLog::Add(RecordedRequest r) {
  std::lock_guard lock(mu_);
  requests_.push_back(std::move(r));
}

std::vector<RecordedRequest> RequestLog::All() const {
  // Hands out a copy made under the lock, so a test can walk through it while server threads go on
  // adding requests.
  std::lock_guard lock(mu_);
  return requests_;
}

size_t RequestLog::Count() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

RecordedRequest RequestLog::Last() const {
  std::lock_guard lock(mu_);
  // With nothing logged this is a default-constructed record, which a test can tell from a real
  // one by its empty method.
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void RequestLog::Clear() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

// --- multipart ---

std::string ParseMultipart(std::string_view content_type, std::string_view body, std::vector<MultipartPart>& out) {
  // Returns an empty string on success and otherwise a description of the first problem. Parts
  // completed before the problem remain in out. The reading is strict on purpose of the checks
  // below: text before the first boundary or after the last one is an error.
  std::string boundary;
  for (auto& [name, value] : Params(content_type))
    if (name == "boundary") boundary = value;
  if (boundary.empty()) return "no boundary in Content-Type";
  const std::string delim = "--" + boundary;
  if (!body.starts_with(delim)) return "body does not start with the boundary";
  // At the top of each round pos stands just behind a boundary. What follows decides the case:
  // "--" closes the body, CRLF opens another part.
  size_t pos = delim.size();
  for (;;) {
    if (body.substr(pos, 2) == "--") {
      // The closing boundary must be followed by exactly one CRLF, which also has to end the body.
      if (body.substr(pos + 2) != "\r\n") return "unexpected bytes after the final boundary";
      return {};
    }
    if (body.substr(pos, 2) != "\r\n") return "boundary line not ended by CRLF";
    pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    MultipartPart part;
    size_t content_start;
    // A CRLF right after the boundary line means a part without headers. This has to be tested
    // before head_end is used, because the blank line found by that search could then lie inside
    // the content or in a later part.
    if (body.substr(pos, 2) == "\r\n") {  // no part headers
      content_start = pos + 2;
    } else {
      if (head_end == std::string_view::npos) return "unterminated part headers";
      std::string_view head = body.substr(pos, head_end - pos);
      // The head excludes its final CRLF, so the last line ends at head.size(); i then becomes
      // size + 2 and the loop stops.
      for (size_t i = 0; i <= head.size();) {
        size_t eol = head.find("\r\n", i);
        if (eol == std::string_view::npos) eol = head.size();
        std::string_view line = head.substr(i, eol - i);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return "part header line without colon";
        part.headers.emplace_back(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
        i = eol + 2;
      }
      content_start = head_end + 4;
    }
    // The CRLF before a boundary belongs to the boundary and not to the content. An empty part
    // matches right at content_start and gets a length of 0, while line breaks within the content
    // are preserved.
    size_t next = body.find("\r\n" + delim, content_start);
    if (next == std::string_view::npos) return "missing closing boundary";
    part.content = std::string(body.substr(content_start, next - content_start));
    for (const auto& [name, value] : part.headers) {
      if (EqualFold(name, "Content-Type")) part.content_type = value;
      if (EqualFold(name, "Content-Disposition")) {
        if (!Lower(value).starts_with("form-data")) return "part disposition is not form-data";
        for (auto& [pname, pvalue] : Params(value)) {
          if (pname == "name") part.name = pvalue;
          if (pname == "filename") {
            part.filename = pvalue;
            // Tells filename="" apart from a part that has no filename parameter.
            part.has_filename = true;
          }
        }
      }
    }
    out.push_back(std::move(part));
    // Steps over the CRLF and the boundary itself, which restores the position the next round
    // expects.
    pos = next + 2 + delim.size();
  }
}

// --- HttpTestServer ---

HttpTestServer::HttpTestServer(Mode mode) : mode_(mode) {
  if (mode == Mode::kHttps) {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    bool made = MakeCertificate(cert, key, cert_pem_);
    // Stored before the result is looked at, so the destructor frees them even when making the
    // certificate failed halfway.
    cert_ = cert;
    key_ = key;
    if (!made) {
      error_ = "cannot make a self-signed certificate";
      return;
    }
    server_ = std::make_unique<httplib::SSLServer>(cert, key);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) {
    error_ = "server setup failed";
    return;
  }
  server_->set_socket_options([](socket_t fd) { SetOption(fd); });
  server_->set_tcp_nodelay(true);
  // Allows many requests on one connection, while an idle one is dropped after 2 seconds and so
  // does not occupy a worker for long.
  server_->set_keep_alive_max_count(1000);
  server_->set_keep_alive_timeout(2);
  // Converts to the largest size_t, so large uploads are not refused for their size.
  server_->set_payload_max_length(static_cast<size_t>(-1));

  // Multipart bodies are recorded raw and parsed here, in arrival order; hiding the media
  // type from cpp-httplib keeps it from consuming the body with its own parser.
  server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    auto& r = const_cast<httplib::Request&>(req);  // the server's own mutable request object
    for (auto it = r.headers.begin(); it != r.headers.end();) {
      if (EqualFold(it->first, "Content-Type") && Lower(it->second).starts_with("multipart/")) {
        // Copied before the erase, which destroys the element the iterator refers to. The headers
        // are a multimap, so inserting leaves the iterator valid, and the new name does not match
        // the test above if the loop comes across it.
        std::string value = it->second;
        it = r.headers.erase(it);
        r.headers.emplace("X-Testutil-Multipart-Content-Type", value);
      } else {
        ++it;
      }
    }
    // Tells cpp-httplib to carry on with normal routing after the header has been renamed.
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto with_reader = [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
    std::string body;
    // The body arrives in pieces that are joined here; returning true asks for the next one.
    reader([&](const char* data, size_t n) {
      body.append(data, n);
      return true;
    });
    RecordedRequest recorded = Record(req, std::move(body));
    log_.Add(recorded);
    Respond(recorded, res);
  };
  // For requests whose body cpp-httplib has already read into req.body. HEAD comes this way too,
  // since the library routes it to the GET handlers.
  auto plain = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded = Record(req, req.body);
    log_.Add(recorded);
    Respond(recorded, res);
  };
  server_->Get(".*", plain);
  server_->Options(".*", plain);
  server_->Post(".*", httplib::Server::HandlerWithContentReader(with_reader));
  server_->Put(".*", httplib::Server::HandlerWithContentReader(with_reader));
  server_->Patch(".*", httplib::Server::HandlerWithContentReader(with_reader));
  server_->Delete(".*", httplib::Server::HandlerWithContentReader(with_reader));

  // The system picks a free port, so tests running in parallel do not collide. Binding happens
  // before the thread starts, which makes a failure visible here.
  int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    error_ = "cannot bind to 127.0.0.1";
    return;
  }
  // The flag is set once the listen loop has returned; the destructor watches it to know when it
  // can stop poking the port.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listen_done_ = true;
  });
  // stop() is lost on a server whose listen loop has not started yet: wait for it.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!server_->is_running()) {
    error_ = "server did not start";
    return;
  }
  // Assigned last, after the server has been seen running; the error paths above leave without
  // setting it.
  port_ = port;
}

// Wakes a listen loop that is still blocked in accept() on the port: cpp-httplib 0.11 can
// miss its own stop() when the loop is between its socket check and accept().
static void PokeListener(int port) {
  // The connection carries no data: its arrival alone makes accept() return, after which the loop
  // notices that it should stop. Failure is ignored, as the caller tries again.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(fd);
}

void HttpTestServer::ReleaseAnswers() {
  {
    // The flag changes under the mutex the waiting threads use; otherwise a thread between testing
    // the flag and going to sleep could miss the notification. Nothing here sets it back, so later
    // answers skip their delay as well.
    std::lock_guard lock(mu_);
    released_ = true;
  }
  released_cv_.notify_all();
}

HttpTestServer::~HttpTestServer() {
  // Comes first, because stopping the server waits for its workers, and one still holding back an
  // answer would keep it waiting for the rest of the delay.
  ReleaseAnswers();
  if (server_) server_->stop();
  // Pokes every 10 ms, at most 500 times or about 5 seconds, and ends early once the loop has
  // returned. After that the join waits without a limit.
  for (int i = 0; thread_.joinable() && !listen_done_ && i < 500; ++i) {
    PokeListener(port_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (thread_.joinable()) thread_.join();
  // The server goes before the certificate and key it was built with. Both free functions accept
  // null.
  server_.reset();
  X509_free(static_cast<X509*>(cert_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::string HttpTestServer::URL(std::string_view path) const {
  // The path is appended as it is, so it has to bring its own leading slash.
  return std::string(mode_ == Mode::kHttps ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

void HttpTestServer::Handle(const std::string& method, const std::string& path, Handler handler) {
  // Requests look handlers up from other threads, hence the lock. A second handler for the same
  // method and path replaces the first.
  std::lock_guard lock(mu_);
  handlers_[{method, path}] = std::move(handler);
}

void HttpTestServer::Handle(const std::string& method, const std::string& path, TestResponse response) {
  // The lambda keeps its own copy and returns a new one for each request, so an answer can be
  // taken apart while it is sent without spoiling the next.
  Handle(method, path, [response](const RecordedRequest&) { return response; });
}

Handler HttpTestServer::Find(const std::string& method, const std::string& path) const {
  std::lock_guard lock(mu_);
  // HEAD is answered by the GET handler (the body is left out).
  std::string m = method == "HEAD" ? "GET" : method;
  // From the most specific to the least: exact match, any method on this path, this method on any
  // path, then the catch-all. With handlers for ("*", "/a") and ("GET", "*"), a GET of /a
  // therefore gets the first.
  for (const auto& key : {std::pair{m, path}, std::pair{std::string("*"), path}, std::pair{m, std::string("*")},
                          std::pair{std::string("*"), std::string("*")}}) {
    if (auto it = handlers_.find(key); it != handlers_.end()) return it->second;
  }
  return nullptr;
}

void HttpTestServer::Respond(const RecordedRequest& request, httplib::Response& res) const {
  // Find returns a copy and has released the lock by now, so a slow handler does not block other
  // requests, and a handler may itself register another one.
  Handler handler = Find(request.method, request.path);
  TestResponse tr = handler ? handler(request) : TestResponse::Make(404, "text/plain", "no handler\n");
  if (tr.delay.count() > 0) {
    // Held until the delay is over, the test releases it or the server stops: a test done
    // with an exchange whose answer is still on hold does not wait out the delay when it ends.
    std::unique_lock lock(mu_);
    // The wait gives up the mutex while it sleeps, so other requests go on. If the answers were
    // already released it returns at once.
    released_cv_.wait_for(lock, tr.delay, [this] { return released_; });
  }
  res.status = tr.status;
  std::string content_type;
  bool has_content_type = false;
  // Content-Type is set aside because the body providers below take it as an argument.
  // Content-Length and Transfer-Encoding are dropped: cpp-httplib writes the framing headers that
  // fit the way the body is sent.
  for (const auto& [name, value] : tr.headers) {
    if (EqualFold(name, "Content-Type")) {
      content_type = value;
      has_content_type = true;
    } else if (!EqualFold(name, "Content-Length") && !EqualFold(name, "Transfer-Encoding")) {
      res.headers.emplace(name, value);
    }
  }
  if (tr.next_chunk || tr.chunked) {
    // The provider runs after this function has returned, so the response and the running count
    // must live on the heap, shared by all copies of the callback.
    auto state = std::make_shared<TestResponse>(std::move(tr));
    auto sent = std::make_shared<size_t>(0);
    res.set_chunked_content_provider(content_type, [state, sent](size_t, httplib::DataSink& sink) {
      std::string piece;
      if (state->next_chunk) {
        piece = state->next_chunk();
      } else if (*sent < state->body.size()) {
        piece = state->body.substr(*sent, state->chunk_size);
      }
      if (state->chunk_delay.count() > 0) std::this_thread::sleep_for(state->chunk_delay);
      // With cut_after 10, 8 bytes sent and a piece of 4, two more bytes go out and false aborts
      // the connection without the closing chunk. As *sent does not exceed cut_after before this
      // test, the subtraction cannot wrap.
      if (*sent + piece.size() > state->cut_after) {
        sink.write(piece.data(), state->cut_after - *sent);
        return false;
      }
      // An empty piece marks the end, whether next_chunk returned it or the body is used up;
      // done() then writes the closing chunk.
      if (piece.empty()) {
        sink.done();
        return true;
      }
      *sent += piece.size();
      return sink.write(piece.data(), piece.size());
    });
    return;
  }
  if (tr.body.empty()) {
    // No provider is installed for an empty body, so the type has to be set as an ordinary header.
    if (has_content_type) res.headers.emplace("Content-Type", content_type);
    return;
  }
  auto body = std::make_shared<std::string>(std::move(tr.body));
  size_t cut = tr.cut_after;
  // At least 1, so that every call makes progress even with a chunk size of 0.
  size_t chunk = std::max<size_t>(tr.chunk_size, 1);
  auto delay = tr.chunk_delay;
  // Announces the full size as the length, so after a cut the client has fewer bytes than it was
  // promised.
  res.set_content_provider(body->size(), content_type,
                           [body, cut, chunk, delay](size_t offset, size_t length, httplib::DataSink& sink) {
                             if (delay.count() > 0) std::this_thread::sleep_for(delay);
                             size_t n = std::min(length, chunk);
                             // For a body of 100 with chunks of 40 and a cut at 60, the first call
                             // sends bytes 0 to 39; the second would reach 80, so it sends the 20
                             // up to the cut and fails. A cut exactly at the offset sends nothing
                             // more.
                             if (offset + n > cut) {
                               if (cut > offset) sink.write(body->data() + offset, cut - offset);
                               return false;
                             }
                             return sink.write(body->data() + offset, n);
                           });
}

// --- RawHttpTestServer ---

std::optional<size_t> ParseRequestHead(std::string_view head, RecordedRequest& out) {
  // Expects the head without its closing blank line. Returns the announced body length, 0 when
  // there is no Content-Length, and nullopt when the request line is malformed.
  size_t eol = head.find("\r\n");
  std::string_view request_line = head.substr(0, eol);
  // Method and version are cut off at the first and the last space, so stray spaces inside the
  // target stay visible to the test. A line with a single space has sp1 equal to sp2 and is
  // refused.
  size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 <= sp1) return std::nullopt;
  out.method = std::string(request_line.substr(0, sp1));
  out.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
  size_t q = out.target.find('?');
  out.path = out.target.substr(0, q);
  if (q != std::string::npos) out.query = out.target.substr(q + 1);
  size_t content_length = 0;
  for (size_t i = eol == std::string_view::npos ? head.size() : eol + 2; i < head.size();) {
    // find gives npos on the last line, and the minimum turns that into the end of the head.
    size_t end = std::min(head.find("\r\n", i), head.size());
    std::string_view line = head.substr(i, end - i);
    if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string name(line.substr(0, colon));
      std::string value(Trim(line.substr(colon + 1)));
      // Read before the next statement moves name and value away. If the header is repeated, the
      // last one counts.
      if (EqualFold(name, "Content-Length")) content_length = std::stoul(value);
      out.headers.emplace_back(std::move(name), std::move(value));
    }
    i = end + 2;
  }
  return content_length;
}

// The callback closes the socket after ServeConnection returns, whichever way it leaves, so that
// function must not close it itself.
RawHttpTestServer::RawHttpTestServer(RawHandler handler)
    : handler_(std::move(handler)), listener_([this](int fd) {
        ServeConnection(fd);
        ::close(fd);
      }) {}

std::string RawHttpTestServer::URL(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::string RawHttpTestServer::Response(int status, const HeaderList& headers, std::string_view body) {
  // The reason phrase is the fixed word "Status". Content-Length and Connection: close are added
  // below, so passing either in headers would send it twice.
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out.append(body);
  return out;
}

void RawHttpTestServer::ServeConnection(int fd) {
  // Limits each receive to 2 seconds. A client that goes silent makes recv fail, and the loops
  // below end instead of blocking for good.
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string data;
  char buf[16384];
  size_t head_end;
  // The head may arrive in several reads, and the last of them may already hold the beginning of
  // the body, which is picked up below.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
  }
  RecordedRequest r;
  auto content_length = ParseRequestHead(std::string_view(data.data(), head_end), r);
  // A malformed request line closes the connection with no answer and no entry in the log.
  if (!content_length) return;
  r.body = data.substr(head_end + 4);
  while (r.body.size() < *content_length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Leaves the loop but not the function: a body cut short by the client or the timeout is still
    // logged and answered with what arrived.
    if (n <= 0) break;
    r.body.append(buf, static_cast<size_t>(n));
  }
  std::string ct = r.Header("Content-Type");
  if (Lower(ct).starts_with("multipart/form-data")) r.multipart_error = ParseMultipart(ct, r.body, r.parts);
  log_.Add(r);
  std::string out = handler_(r);
  for (size_t off = 0; off < out.size();) {
    // send may accept just part of the data, hence the loop. MSG_NOSIGNAL turns a vanished client
    // into an error return; otherwise SIGPIPE could end the test process.
    ssize_t n = ::send(fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket goes away.
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace kelvane::testutil
