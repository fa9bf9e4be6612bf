// The libcurl client. One easy handle per request, driven by a multi handle of its own so
// that the body can be pulled on demand (pausing the transfer while a chunk is pending).
// DNS and TLS sessions are shared between requests through one share handle. Connections
// are not: libcurl's shared connection cache is unsafe between concurrent threads, so each
// multi handle keeps its own and a request borrows an idle multi handle (with its warm
// connections) from the client's pool for as long as it runs.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "core/strings.h"
#include "net/curl_library.h"
#include "net/http.h"
#include "net/proxy.h"
#include "net/url.h"

namespace kelvane::net {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kMaxConnects = 16;
constexpr long kMaxAgeConnSeconds = 4;
constexpr long kKeepAliveSeconds = 30;
constexpr long kMaxRedirects = 10;
// The longest wait for network activity before the limits are checked again.
constexpr milliseconds kMaxPollWait{1000};
constexpr milliseconds kMinPollWait{10};
// Body bytes held for the reader before the transfer pauses.
constexpr size_t kMaxPending = 256 * 1024;

// The limits of clients built without explicit ones; a test build may replace them.
std::atomic<bool> limits_replaced{false};
Limits replaced_limits;

// The share handle: DNS cache and TLS sessions of one client.
class Share {
 public:
  explicit Share(const CurlLibrary& curl) : curl_(curl), handle_(curl_.share_init()) {
    curl_.share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Share::Lock);
    curl_.share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
    curl_.share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_.share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_.share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Share() { curl_.share_cleanup(handle_); }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  CURLSH* handle() const { return handle_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->mutexes_[Index(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->mutexes_[Index(data)].unlock(); }
  static size_t Index(curl_lock_data data) {
    auto i = static_cast<size_t>(data);
    return i < kLocks ? i : kLocks - 1;
  }
  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST + 1;

  const CurlLibrary& curl_;
  CURLSH* handle_;
  std::array<std::mutex, kLocks> mutexes_;
};

// Idle multi handles of one client, each holding the connections its last transfers left
// open. A handle is used by one request at a time.
class MultiPool {
 public:
  explicit MultiPool(const CurlLibrary& curl) : curl_(curl) {}
  ~MultiPool() {
    for (CURLM* m : idle_) curl_.multi_cleanup(m);
  }
  MultiPool(const MultiPool&) = delete;
  MultiPool& operator=(const MultiPool&) = delete;

  CURLM* Acquire() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        CURLM* m = idle_.back();  // the most recently used: likeliest to hold a live connection
        idle_.pop_back();
        return m;
      }
    }
    CURLM* m = curl_.multi_init();
    if (m != nullptr) curl_.multi_setopt(m, CURLMOPT_MAXCONNECTS, kMaxConnects);
    return m;
  }
  void Release(CURLM* m) {
    {
      std::lock_guard lock(mu_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(m);
        return;
      }
    }
    curl_.multi_cleanup(m);
  }

 private:
  // As many handles as requests commonly run at once; more are closed when released.
  static constexpr size_t kMaxIdle = 8;
  const CurlLibrary& curl_;
  std::mutex mu_;
  std::vector<CURLM*> idle_;
};

// "POST" -> "Post": the operation word of transport error texts.
std::string Op(std::string_view method) {
  std::string op(method);
  for (size_t i = 1; i < op.size(); ++i) op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  return op;
}

// Drops the run-dependent timings from libcurl's error buffer (" after 12 ms",
// " after 60001 milliseconds").
std::string Scrub(std::string text) {
  for (size_t pos = 0; (pos = text.find(" after ", pos)) != std::string::npos;) {
    size_t i = pos + 7, digits = i;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == i) {
      pos = i;
      continue;
    }
    size_t end = digits;
    for (std::string_view unit : {" milliseconds", " ms"}) {
      if (text.compare(digits, unit.size(), unit) == 0) {
        end = digits + unit.size();
        break;
      }
    }
    if (end == digits) {
      pos = i;
      continue;
    }
    text.erase(pos, end - pos);
  }
  return text;
}

bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool ValidHeaderName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

bool ValidHeaderValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

class CurlResponse;

class BodyStream final : public InputStream {
 public:
  explicit BodyStream(CurlResponse& owner) : owner_(owner) {}
  Result<size_t> Read(std::span<char> buffer) override;
  std::optional<uint64_t> RemainingSizeHint() const override;

 private:
  CurlResponse& owner_;
};

class CurlResponse final : public Response {
 public:
  CurlResponse(const CurlLibrary& curl, std::shared_ptr<Share> share, std::shared_ptr<MultiPool> multis,
               Request request, const Limits& limits)
      : curl_(curl),
        share_(std::move(share)),
        multis_(std::move(multis)),
        request_(std::move(request)),
        limits_(limits),
        body_stream_(*this) {
    errbuf_[0] = '\0';
    poll_wait_ = std::clamp(std::min(limits_.tls_handshake, limits_.total) / 10, kMinPollWait, kMaxPollWait);
  }
  ~CurlResponse() override { Close(); }

  InputStream& Body() override { return body_stream_; }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    EndProgress();
    if (easy_ != nullptr && multi_ != nullptr && started_ && !done_) {
      // Give a transfer whose last bytes are already here the chance to finish, so that
      // its connection can go back to the cache; otherwise the transfer is aborted.
      discard_ = true;
      if (paused_) {
        paused_ = false;
        curl_.easy_pause(easy_, CURLPAUSE_CONT);
      }
      Perform();
    }
    if (multi_ != nullptr && easy_ != nullptr && started_) curl_.multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_.easy_cleanup(easy_);
    if (multi_ != nullptr) multis_->Release(multi_);
    if (header_list_ != nullptr) curl_.slist_free_all(header_list_);
    easy_ = nullptr;
    multi_ = nullptr;
    header_list_ = nullptr;
    std::string().swap(pending_);
    pos_ = 0;
  }

  // Sets up the transfer; errors are about the request itself (nothing was sent).
  Result<> Setup(const ClientOptions& options, const ProxyEnv& proxy_env) {
    method_ = request_.method.empty() ? std::string("GET") : request_.method;
    if (!ValidHeaderName(method_)) return FailRequest("net/http: invalid method " + Quote(method_));
    auto parsed = ParseURL(request_.url);
    if (!parsed) return FailRequest(parsed.error().message());
    if (parsed->scheme != "http" && parsed->scheme != "https")
      return FailRequest("unsupported protocol scheme " + Quote(parsed->scheme));
    if (parsed->host.empty()) return FailRequest("http: no Host in request URL");
    url_text_ = parsed->String();
    leg_url_ = url_text_;
    auto proxy = ProxyForURL(proxy_env, url_text_);
    if (!proxy) return FailRequest("proxyconnect: " + proxy.error().message());
    if (auto r = SetupHeaders(); !r) return r;

    easy_ = curl_.easy_init();
    multi_ = multis_->Acquire();
    if (easy_ == nullptr || multi_ == nullptr) return Fail("libcurl: cannot create a transfer");
    SetupTransport(options, *proxy, proxy_env);
    SetupBody();
    SetupCallbacks();
    on_progress_ = options.on_progress;
    return {};
  }

  // Runs the transfer until the final response's status and headers are in.
  Result<> Start() {
    if (curl_.multi_add_handle(multi_, easy_) != CURLM_OK) return Fail("libcurl: cannot start a transfer");
    started_ = true;
    deadline_ = Clock::now() + limits_.total;
    while (!headers_final_ && !done_) {
      Perform();
      if (headers_final_ || done_) break;
      Poll();
    }
    // A failure after the final headers (a cut body) is reported by Read.
    if (done_ && result_ != CURLE_OK && !headers_final_) return std::unexpected(TransportError());
    if (!headers_final_) FinalizeHeaders();
    return {};
  }

  // What the Content-Length announced and is not read yet, so that a reader can size its
  // buffer once. Only a hint: the body may still end early or run past it.
  std::optional<uint64_t> RemainingSizeHint() const {
    if (closed_ || content_length_ < 0) return std::nullopt;
    const auto announced = static_cast<uint64_t>(content_length_);
    return announced > body_read_ ? announced - body_read_ : 0;
  }

  Result<size_t> Read(std::span<char> buffer) {
    if (closed_) return Fail("http: read on closed response body");
    for (;;) {
      // libcurl checks the time limit only while it runs; a reader that keeps it waiting
      // (a large buffer being moved) is held to the same limit here.
      if (!done_ && Clock::now() >= deadline_) StopTimedOut();
      if (pos_ < pending_.size()) {
        size_t n = std::min(buffer.size(), pending_.size() - pos_);
        std::memcpy(buffer.data(), pending_.data() + pos_, n);
        pos_ += n;
        body_read_ += n;
        if (pos_ == pending_.size()) {
          pending_.clear();
          pos_ = 0;
        }
        return n;
      }
      if (buffer.empty()) return 0;
      if (done_) {
        if (result_ != CURLE_OK) return std::unexpected(TransportError());
        return 0;
      }
      if (paused_) {
        paused_ = false;
        CURLcode rc = curl_.easy_pause(easy_, CURLPAUSE_CONT);
        if (rc != CURLE_OK) Finish(rc);
        continue;
      }
      Perform();
      if (pos_ < pending_.size() || done_ || paused_) continue;
      Poll();
    }
  }

 private:
  // The request header list: the caller's headers, checked, plus removals of the headers
  // libcurl would add by itself and that this client does not send.
  Result<> SetupHeaders() {
    bool has_accept = false, has_expect = false, has_content_type = false;
    for (const auto& [name, value] : request_.headers.All()) {
      if (!ValidHeaderName(name)) return FailRequest("net/http: invalid header field name " + Quote(name));
      if (!ValidHeaderValue(value)) return FailRequest("net/http: invalid header field value for " + Quote(name));
      std::string lname = AsciiLower(name);
      // The transfer frames the body itself; caller values would only duplicate or contradict it.
      if (lname == "content-length" || lname == "transfer-encoding") continue;
      has_accept |= lname == "accept";
      has_expect |= lname == "expect";
      has_content_type |= lname == "content-type";
      // "Name:" would remove a header in libcurl; an empty value is written "Name;".
      AppendHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!has_accept) AppendHeader("Accept:");
    if (!has_expect) AppendHeader("Expect:");
    if (!has_content_type) AppendHeader("Content-Type:");
    if (header_list_ == nullptr) return Fail("out of memory building request headers");
    return {};
  }

  // Connections, limits, redirects, TLS and proxies.
  void SetupTransport(const ClientOptions& options, const std::string& proxy, const ProxyEnv& proxy_env) {
    CURL* e = easy_;
    curl_.SetOpt<CURLOPT_SHARE>(e, share_->handle());
    curl_.SetOpt<CURLOPT_URL>(e, url_text_.c_str());
    curl_.SetOpt<CURLOPT_NOSIGNAL>(e, 1L);
    curl_.SetOpt<CURLOPT_ERRORBUFFER>(e, errbuf_);
    curl_.SetOpt<CURLOPT_PROTOCOLS_STR>(e, "http,https");
    // A downgrade is refused in OnHeader with a clear message; the protocol list is the
    // backstop should a redirect ever get past it.
    const bool https_only = url_text_.starts_with("https:") && !request_.allow_https_downgrade;
    curl_.SetOpt<CURLOPT_REDIR_PROTOCOLS_STR>(e, https_only ? "https" : "http,https");
    curl_.SetOpt<CURLOPT_FOLLOWLOCATION>(e, 1L);
    curl_.SetOpt<CURLOPT_MAXREDIRS>(e, kMaxRedirects);
    curl_.SetOpt<CURLOPT_MAXCONNECTS>(e, kMaxConnects);
    curl_.SetOpt<CURLOPT_MAXAGE_CONN>(e, kMaxAgeConnSeconds);
    curl_.SetOpt<CURLOPT_CONNECTTIMEOUT_MS>(e, static_cast<long>(limits_.connect.count()));
    curl_.SetOpt<CURLOPT_TIMEOUT_MS>(e, static_cast<long>(limits_.total.count()));
    curl_.SetOpt<CURLOPT_TCP_KEEPALIVE>(e, 1L);
    curl_.SetOpt<CURLOPT_TCP_KEEPIDLE>(e, kKeepAliveSeconds);
    curl_.SetOpt<CURLOPT_TCP_KEEPINTVL>(e, kKeepAliveSeconds);
    curl_.SetOpt<CURLOPT_SUPPRESS_CONNECT_HEADERS>(e, 1L);
    if (!options.verify_tls) {
      curl_.SetOpt<CURLOPT_SSL_VERIFYPEER>(e, 0L);
      curl_.SetOpt<CURLOPT_SSL_VERIFYHOST>(e, 0L);
      curl_.SetOpt<CURLOPT_PROXY_SSL_VERIFYPEER>(e, 0L);
      curl_.SetOpt<CURLOPT_PROXY_SSL_VERIFYHOST>(e, 0L);
    }
    // Proxies: our own decision; "" disables libcurl's (ALL_PROXY included).
    proxy_ = proxy;
    no_proxy_ = CurlNoProxyList(proxy_env);
    curl_.SetOpt<CURLOPT_PROXY>(e, proxy_.c_str());
    curl_.SetOpt<CURLOPT_NOPROXY>(e, proxy_.empty() ? "" : no_proxy_.c_str());
  }

  // Method and body. The body is sent from request_.body, which this object owns; a body of
  // several pieces is read out piece by piece, so borrowed bytes are never copied.
  void SetupBody() {
    CURL* e = easy_;
    const net::Body& body = request_.body;
    bool send_body = !body.empty() || method_ == "POST" || method_ == "PUT" || method_ == "PATCH";
    if (method_ == "HEAD") {
      curl_.SetOpt<CURLOPT_NOBODY>(e, 1L);
    } else if (send_body) {
      curl_.SetOpt<CURLOPT_POSTFIELDSIZE_LARGE>(e, static_cast<curl_off_t>(body.size()));
      if (body.Pieces().size() <= 1) {
        curl_.SetOpt<CURLOPT_POSTFIELDS>(e, body.empty() ? "" : body.Pieces().front().data());
      } else {
        curl_.SetOpt<CURLOPT_POST>(e, 1L);
        curl_.SetOpt<CURLOPT_READFUNCTION>(e, &CurlResponse::OnRead);
        curl_.SetOpt<CURLOPT_READDATA>(e, this);
        curl_.SetOpt<CURLOPT_SEEKFUNCTION>(e, &CurlResponse::OnSeek);
        curl_.SetOpt<CURLOPT_SEEKDATA>(e, this);
      }
      if (method_ != "POST") curl_.SetOpt<CURLOPT_CUSTOMREQUEST>(e, method_.c_str());
    } else {
      curl_.SetOpt<CURLOPT_HTTPGET>(e, 1L);
      if (method_ != "GET") curl_.SetOpt<CURLOPT_CUSTOMREQUEST>(e, method_.c_str());
    }
    curl_.SetOpt<CURLOPT_HTTPHEADER>(e, header_list_);
  }

  // Where the response comes in, and the watch over the connection phase.
  void SetupCallbacks() {
    CURL* e = easy_;
    curl_.SetOpt<CURLOPT_HEADERFUNCTION>(e, &CurlResponse::OnHeader);
    curl_.SetOpt<CURLOPT_HEADERDATA>(e, this);
    curl_.SetOpt<CURLOPT_WRITEFUNCTION>(e, &CurlResponse::OnWrite);
    curl_.SetOpt<CURLOPT_WRITEDATA>(e, this);
    curl_.SetOpt<CURLOPT_PREREQFUNCTION>(e, &CurlResponse::OnPrereq);
    curl_.SetOpt<CURLOPT_PREREQDATA>(e, this);
    // A transfer whose context gets cancelled stops at its next progress check (libcurl
    // makes one at least once a second).
    cancel_ = request_.context.FindCancelFlag();
    curl_.SetOpt<CURLOPT_XFERINFOFUNCTION>(e, &CurlResponse::OnProgress);
    curl_.SetOpt<CURLOPT_XFERINFODATA>(e, this);
    curl_.SetOpt<CURLOPT_NOPROGRESS>(e, 0L);
  }

  std::unexpected<Error> FailRequest(const std::string& why) const {
    return Fail(Op(method_) + " " + Quote(Redacted(request_.url)) + ": " + why);
  }

  Error TransportError() const {
    if (result_ == CURLE_ABORTED_BY_CALLBACK && cancel_ != nullptr && cancel_->load())
      return Error(Op(method_) + " " + Quote(Redacted(request_.url)) + ": request cancelled");
    std::string detail = own_error_;
    // While headers are read, libcurl's only allocation it refuses by size is a header line
    // over its 100 KB cap, reported as running out of memory.
    if (detail.empty() && result_ == CURLE_OUT_OF_MEMORY && !headers_final_) detail = "response header too large";
    if (detail.empty()) {
      detail = Scrub(errbuf_);
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    }
    if (detail.empty()) detail = curl_.easy_strerror(result_);
    return Error(Op(method_) + " " + Quote(Redacted(request_.url)) + ": " + detail);
  }

  // Ends a transfer that ran past the overall limit, in libcurl's words for the same event.
  void StopTimedOut() {
    curl_off_t received = 0, size = -1;
    curl_.GetInfo<CURLINFO_SIZE_DOWNLOAD_T>(easy_, &received);
    curl_.GetInfo<CURLINFO_CONTENT_LENGTH_DOWNLOAD_T>(easy_, &size);
    own_error_ = size >= 0 ? fmt::format("Operation timed out with {} out of {} bytes received", received, size)
                           : fmt::format("Operation timed out with {} bytes received", received);
    Finish(CURLE_OPERATION_TIMEDOUT);
    std::string().swap(pending_);
    pos_ = 0;
  }

  void AppendHeader(const std::string& line) {
    curl_slist* next = curl_.slist_append(header_list_, line.c_str());
    if (next != nullptr) header_list_ = next;
  }

  void Perform() {
    int running = 0;
    CURLMcode mc = curl_.multi_perform(multi_, &running);
    if (mc != CURLM_OK) {
      std::snprintf(errbuf_, sizeof errbuf_, "%s", curl_.multi_strerror(mc));
      Finish(CURLE_FAILED_INIT);
      return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_.multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) Finish(msg->data.result);
    }
  }

  // The transfer is over, with `rc` as its outcome.
  void Finish(CURLcode rc) {
    done_ = true;
    result_ = rc;
    EndProgress();
  }

  // The last progress report of the transfer: once, when it finishes or is closed.
  void EndProgress() {
    if (!on_progress_ || progress_ended_) return;
    progress_ended_ = true;
    TransferProgress last = progress_;
    last.finished = true;
    on_progress_(last);
  }

  // Waits for network activity, or until libcurl's next timer, or at most poll_wait_.
  void Poll() { curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(poll_wait_.count()), nullptr); }

  void FinalizeHeaders() {
    headers_final_ = true;
    long code = 0;
    curl_.GetInfo<CURLINFO_RESPONSE_CODE>(easy_, &code);
    status = cur_status_ != 0 ? cur_status_ : static_cast<int>(code);
    headers = Headers();
    for (auto& [name, value] : cur_fields_) headers.Add(name, value);
    cur_fields_.clear();
    curl_off_t length = -1;
    if (curl_.GetInfo<CURLINFO_CONTENT_LENGTH_DOWNLOAD_T>(easy_, &length) == CURLE_OK) content_length_ = length;
    char* effective = nullptr;
    curl_.GetInfo<CURLINFO_EFFECTIVE_URL>(easy_, &effective);
    url = effective != nullptr ? effective : url_text_;
  }

  // Both ends of the latest TCP connection libcurl made or reused, as text; empty before the first.
  std::string Endpoints() const {
    char* ip = nullptr;
    long port = 0, local_port = 0;
    curl_.GetInfo<CURLINFO_PRIMARY_IP>(easy_, &ip);
    curl_.GetInfo<CURLINFO_PRIMARY_PORT>(easy_, &port);
    curl_.GetInfo<CURLINFO_LOCAL_PORT>(easy_, &local_port);
    if (port == 0 && local_port == 0) return {};
    return fmt::format("{}:{}<-{}", ip != nullptr ? ip : "", port, local_port);
  }

  // A redirect that libcurl is about to follow. Refuses a step from https down to http
  // unless the request allows it, and starts the watch of the next connection phase.
  bool AcceptRedirect() {
    auto target = ResolveReference(leg_url_, cur_location_);
    if (!target) return true;  // libcurl refuses what it cannot parse
    if (!request_.allow_https_downgrade && leg_url_.starts_with("https:") && target->starts_with("http:")) {
      own_error_ = "refused redirect from https to http " + Quote(Redacted(*target));
      return false;
    }
    leg_url_ = std::move(*target);
    leg_endpoints_ = Endpoints();
    leg_connected_ = false;
    request_sent_ = false;
    return true;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlResponse*>(user);
    size_t len = size * count;
    if (self->headers_final_) return len;  // trailers
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) self->header_bytes_ = 0;  // a new header block
    self->header_bytes_ += len;
    if (self->header_bytes_ > self->limits_.max_header_bytes) {
      self->own_error_ = "response header too large";
      return 0;
    }
    if (line.starts_with("HTTP/")) {
      self->cur_fields_.clear();
      self->cur_location_.clear();
      self->cur_status_ = 0;
      size_t sp = line.find(' ');
      if (sp != std::string_view::npos) {
        int code = 0;
        for (size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
          code = code * 10 + (line[i] - '0');
        self->cur_status_ = code;
      }
      return len;
    }
    if (line.empty()) {
      int s = self->cur_status_;
      if (s >= 100 && s < 200) return len;  // interim response
      if (s >= 300 && s < 400 && !self->cur_location_.empty()) {  // a redirect to follow
        return self->AcceptRedirect() ? len : 0;
      }
      self->FinalizeHeaders();
      return len;
    }
    if (line.front() == ' ' || line.front() == '\t') {  // obsolete line folding
      if (!self->cur_fields_.empty()) {
        self->cur_fields_.back().second += ' ';
        self->cur_fields_.back().second += TrimHeaderLine(line);
      }
      return len;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    std::string_view name = TrimHeaderLine(line.substr(0, colon));
    std::string_view value = TrimHeaderLine(line.substr(colon + 1));
    if (name.size() == 8 && strncasecmp(name.data(), "location", 8) == 0 && !value.empty() &&
        self->cur_location_.empty())
      self->cur_location_ = value;
    if (!self->LengthAgrees(name, value)) return 0;
    self->cur_fields_.emplace_back(std::string(name), std::string(value));
    return len;
  }

  // RFC 9112 section 6.3: an answer whose Content-Length values differ, in repeated fields
  // or in the list of one, has no known length and is refused as broken. One value
  // repeated is that value.
  bool LengthAgrees(std::string_view name, std::string_view value) {
    if (!EqualFold(name, "content-length")) return true;
    std::string_view first;
    auto agrees = [&](std::string_view list) {
      for (size_t start = 0; start <= list.size();) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string_view element = TrimHeaderLine(list.substr(start, comma - start));
        start = comma + 1;
        if (element.empty() || element == first) continue;
        if (first.empty()) {
          first = element;
          continue;
        }
        own_error_ = fmt::format("net/http: differing Content-Length values {} and {}", Quote(first), Quote(element));
        return false;
      }
      return true;
    };
    for (const auto& [field, earlier] : cur_fields_)
      if (EqualFold(field, "content-length") && !agrees(earlier)) return false;
    return agrees(value);
  }

  // The connection of the current request is ready (handshake done) or reused.
  static int OnPrereq(void* user, char*, char*, int, int) {
    static_cast<CurlResponse*>(user)->request_sent_ = true;
    return CURL_PREREQFUNC_OK;
  }

  // Called by libcurl while the transfer runs, also during the connection phase: passes the
  // byte counts on to the progress callback, and watches the time limit of the handshake.
  // Once the TCP connection of a request is up (libcurl then knows both of its ends; its
  // connect time waits for the handshake), the TLS handshake (and a proxy tunnel) must end
  // within its own limit.
  static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* self = static_cast<CurlResponse*>(user);
    if (self->cancel_ != nullptr && self->cancel_->load()) return 1;
    if (self->on_progress_ && !self->progress_ended_) {
      // libcurl's counts restart with each request of a redirect chain.
      const auto count = [](curl_off_t n) { return n > 0 ? static_cast<uint64_t>(n) : uint64_t{0}; };
      self->progress_ = {.sent = count(ulnow),
                         .send_total = count(ultotal),
                         .received = count(dlnow),
                         .receive_total = count(dltotal)};
      self->on_progress_(self->progress_);
    }
    if (self->request_sent_ || self->discard_) return 0;
    if (!self->leg_connected_) {
      if (self->Endpoints() == self->leg_endpoints_) return 0;
      self->leg_connected_ = true;
      self->handshake_start_ = Clock::now();
      return 0;
    }
    if (Clock::now() - self->handshake_start_ < self->limits_.tls_handshake) return 0;
    self->own_error_ = "net/http: TLS handshake timeout";
    return 1;
  }

  // Hands libcurl the next bytes of a body of several pieces.
  static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlResponse*>(user);
    const auto& pieces = self->request_.body.Pieces();
    size_t room = size * count, n = 0;
    while (n < room && self->read_piece_ < pieces.size()) {
      std::string_view piece = pieces[self->read_piece_].substr(self->read_offset_);
      size_t take = std::min(room - n, piece.size());
      std::memcpy(buffer + n, piece.data(), take);
      n += take;
      self->read_offset_ += take;
      if (self->read_offset_ == pieces[self->read_piece_].size()) {
        ++self->read_piece_;
        self->read_offset_ = 0;
      }
    }
    return n;
  }

  // Rewinds the body for a redirect that sends it again (307, 308).
  static int OnSeek(void* user, curl_off_t offset, int origin) {
    auto* self = static_cast<CurlResponse*>(user);
    if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    const auto& pieces = self->request_.body.Pieces();
    auto left = static_cast<size_t>(offset);
    self->read_piece_ = 0;
    while (self->read_piece_ < pieces.size() && left >= pieces[self->read_piece_].size()) {
      left -= pieces[self->read_piece_].size();
      ++self->read_piece_;
    }
    if (self->read_piece_ == pieces.size() && left > 0) return CURL_SEEKFUNC_FAIL;
    self->read_offset_ = left;
    return CURL_SEEKFUNC_OK;
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlResponse*>(user);
    size_t len = size * count;
    if (self->discard_) return len;
    // libcurl skips the bodies of redirects it follows, so body bytes belong to the final response.
    if (!self->headers_final_) self->FinalizeHeaders();
    // Chunks gather up to kMaxPending while the reader is busy, so that it takes many per
    // call; past that the transfer pauses until the reader catches up.
    size_t unread = self->pending_.size() - self->pos_;
    if (unread > 0 && unread + len > kMaxPending) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (self->pos_ > 0) {
      self->pending_.erase(0, self->pos_);
      self->pos_ = 0;
    }
    self->pending_.append(data, len);
    return len;
  }

  const CurlLibrary& curl_;
  std::shared_ptr<Share> share_;
  std::shared_ptr<MultiPool> multis_;
  Request request_;
  const Limits limits_;
  CancelFlag cancel_;
  BodyStream body_stream_;
  std::string method_;
  std::string url_text_;
  std::string proxy_;
  std::string no_proxy_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE];
  std::string own_error_;  // why this client stopped the transfer, when it did
  Clock::time_point deadline_;
  milliseconds poll_wait_;

  // Header block being received.
  std::vector<std::pair<std::string, std::string>> cur_fields_;
  int cur_status_ = 0;
  std::string cur_location_;
  size_t header_bytes_ = 0;

  // The request libcurl is on (the first, or the target of a redirect) and its connection phase.
  std::string leg_url_;
  std::string leg_endpoints_;  // Endpoints() before this request connected
  bool leg_connected_ = false;
  bool request_sent_ = false;
  Clock::time_point handshake_start_;

  std::string pending_;  // body received and not yet read, from pos_ on
  curl_off_t content_length_ = -1;  // as announced by the final response; -1 when unknown
  uint64_t body_read_ = 0;          // body bytes handed to the reader
  size_t read_piece_ = 0;   // where OnRead is in a body of several pieces
  size_t read_offset_ = 0;
  size_t pos_ = 0;
  bool started_ = false;
  bool headers_final_ = false;
  bool paused_ = false;
  bool done_ = false;
  bool discard_ = false;
  bool closed_ = false;
  CURLcode result_ = CURLE_OK;

  ProgressFunc on_progress_;
  TransferProgress progress_;  // the latest counts reported
  bool progress_ended_ = false;
};

Result<size_t> BodyStream::Read(std::span<char> buffer) { return owner_.Read(buffer); }
std::optional<uint64_t> BodyStream::RemainingSizeHint() const { return owner_.RemainingSizeHint(); }

class CurlClient final : public Client {
 public:
  CurlClient(const ClientOptions& options, ProxyEnv proxy_env)
      : options_(options), proxy_env_(std::move(proxy_env)) {}

  Result<std::unique_ptr<Response>> Do(Request request) override {
    if (auto r = Ready(); !r) {
      const std::string method = request.method.empty() ? std::string("GET") : request.method;
      return Fail(Op(method) + " " + Quote(Redacted(request.url)) + ": " + r.error().message());
    }
    auto response = std::make_unique<CurlResponse>(*curl_, share_, multis_, std::move(request), options_.limits);
    if (auto r = response->Setup(options_, proxy_env_); !r) return std::unexpected(r.error());
    if (auto r = response->Start(); !r) return std::unexpected(r.error());
    return std::unique_ptr<Response>(std::move(response));
  }

 private:
  // Loads libcurl and sets up the handles shared by the requests, at the first request.
  Result<> Ready() {
    std::call_once(ready_, [this] {
      auto curl = LoadCurl();
      if (!curl) {
        load_error_ = curl.error().message();
        return;
      }
      share_ = std::make_shared<Share>(**curl);
      multis_ = std::make_shared<MultiPool>(**curl);
      curl_ = *curl;
    });
    if (curl_ == nullptr) return Fail(load_error_);
    return {};
  }

  ClientOptions options_;
  ProxyEnv proxy_env_;
  std::once_flag ready_;
  const CurlLibrary* curl_ = nullptr;
  std::string load_error_;
  std::shared_ptr<Share> share_;
  std::shared_ptr<MultiPool> multis_;
};

}  // namespace

Limits DefaultLimits() { return limits_replaced.load() ? replaced_limits : Limits{}; }

void SetDefaultLimitsForTesting(const Limits& limits) {
  replaced_limits = limits;
  limits_replaced.store(true);
}

std::shared_ptr<Client> NewClient(const ClientOptions& options) {
  return std::make_shared<CurlClient>(options, ProxyEnv::FromEnvironment());
}

}  // namespace kelvane::net
