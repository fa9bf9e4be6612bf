#include "app/progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace kelvane::app {
namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

// The rate is the bytes moved over about this long, and needs at least `kMinRateSpan` of them.
constexpr milliseconds kRateWindow{3000};
constexpr milliseconds kMinRateSpan{500};
// The line never takes more columns than this, whatever the terminal's width.
constexpr size_t kMaxWidth = 120;

// What a handler of a deadly signal needs to erase the line: the terminal and the line's width.
std::atomic<int> shown_fd{-1};
std::atomic<size_t> shown_width{0};
constexpr int kDeadlySignals[] = {SIGINT, SIGTERM};
struct sigaction saved_actions[std::size(kDeadlySignals)];
bool handlers_installed = false;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing to erase any more
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// "\r", `width` spaces, "\r": the line is blanked and the cursor back at its start.
void BlankLine(int fd, size_t width) {
  char buf[kMaxWidth + 2];
  width = std::min(width, kMaxWidth);
  buf[0] = '\r';
  std::memset(buf + 1, ' ', width);
  buf[width + 1] = '\r';
  WriteAll(fd, buf, width + 2);
}

// Interrupted (Ctrl-C) or terminated while the line shows: erase it, then die of the signal
// as the process would have without this handler (which SA_RESETHAND has already removed).
extern "C" void EraseLineAndDie(int sig) {
  const int saved_errno = errno;
  const int fd = shown_fd.load();
  if (fd >= 0) BlankLine(fd, shown_width.load());
  errno = saved_errno;
  ::raise(sig);
}

// Takes the deadly signals whose action is the default one while a line shows; signals the
// process ignores or handles otherwise are left alone.
void InstallHandlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  for (size_t i = 0; i < std::size(kDeadlySignals); ++i) {
    struct sigaction action {};
    action.sa_handler = EraseLineAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    struct sigaction& old = saved_actions[i];
    if (::sigaction(kDeadlySignals[i], nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
        (old.sa_flags & SA_SIGINFO) != 0) {
      old.sa_handler = nullptr;  // not ours to restore
      continue;
    }
    ::sigaction(kDeadlySignals[i], &action, nullptr);
  }
}

void RestoreHandlers() {
  if (!handlers_installed) return;
  handlers_installed = false;
  for (size_t i = 0; i < std::size(kDeadlySignals); ++i)
    if (saved_actions[i].sa_handler == SIG_DFL) ::sigaction(kDeadlySignals[i], &saved_actions[i], nullptr);
}

// The terminal's width in columns, or 0 when it does not say.
size_t TerminalWidth(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::string Percent(uint64_t done, uint64_t total) {
  const double percent = 100.0 * static_cast<double>(std::min(done, total)) / static_cast<double>(total);
  return fmt::format(" ({}%)", static_cast<int>(percent));
}

}  // namespace

std::string HumanBytes(uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // 1023.96 KiB would print as "1024.0 KiB": move up a unit from there on.
  while (value >= 1024 - 0.05 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

std::string ProgressText(const net::TransferProgress& p, std::optional<double> rate) {
  const std::string speed = rate ? fmt::format(", {}/s", HumanBytes(static_cast<uint64_t>(*rate))) : "";
  if (p.received > 0) {
    if (p.receive_total > 0)
      return fmt::format("Received {} of {}{}{}", HumanBytes(p.received), HumanBytes(p.receive_total),
                         Percent(p.received, p.receive_total), speed);
    return fmt::format("Received {}{}", HumanBytes(p.received), speed);
  }
  if (p.send_total > 0 && p.sent < p.send_total)
    return fmt::format("Sent {} of {}{}{}", HumanBytes(p.sent), HumanBytes(p.send_total),
                       Percent(p.sent, p.send_total), speed);
  if (p.sent > 0) return fmt::format("Sent {}, waiting for the answer", HumanBytes(p.sent));
  return "Waiting for the answer";
}

ProgressLine::ProgressLine(int fd, std::function<Clock::time_point()> now) : fd_(fd), now_(std::move(now)) {}

ProgressLine::~ProgressLine() {
  std::lock_guard lock(mu_);
  Erase();
}

ProgressLine::Phase ProgressLine::PhaseOf(const net::TransferProgress& p) {
  if (p.received > 0) return Phase::kReceiving;
  if (p.send_total > 0 && p.sent < p.send_total) return Phase::kSending;
  return Phase::kWaiting;
}

void ProgressLine::Update(const net::TransferProgress& p) {
  std::lock_guard lock(mu_);
  if (p.finished) {
    Erase();
    running_ = false;
    return;
  }
  const Clock::time_point now = now_();
  const Phase phase = PhaseOf(p);
  if (!running_) {
    running_ = true;
    interrupted_ = false;
    start_ = now;
    phase_ = phase;
    samples_.clear();
  } else if (phase != phase_) {
    phase_ = phase;
    samples_.clear();
  }
  const uint64_t bytes = phase == Phase::kReceiving ? p.received : p.sent;
  if (samples_.empty() || now - samples_.back().first >= kRedrawInterval) {
    samples_.emplace_back(now, bytes);
    while (samples_.size() > 1 && now - samples_[1].first >= kRateWindow) samples_.pop_front();
  }

  if (interrupted_ || now - start_ < kDelay) return;
  if (width_ > 0 && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  std::optional<double> rate;
  if (phase != Phase::kWaiting && now - samples_.front().first >= kMinRateSpan && bytes >= samples_.front().second)
    rate = static_cast<double>(bytes - samples_.front().second) /
           duration<double>(now - samples_.front().first).count();
  Draw(ProgressText(p, rate));
}

void ProgressLine::Interrupt() {
  std::lock_guard lock(mu_);
  Erase();
  if (running_) interrupted_ = true;
}

void ProgressLine::Draw(const std::string& text) {
  size_t width = std::min(text.size(), kMaxWidth);
  // A line as wide as the terminal would wrap, and "\r" would no longer reach its start.
  if (size_t columns = TerminalWidth(fd_); columns > 0) width = std::min(width, columns - 1);
  if (width_ > 0 && text.compare(0, width, shown_) == 0 && width == shown_.size()) return;  // unchanged
  shown_.assign(text, 0, width);
  std::string out = "\r";
  out += shown_;
  if (width < width_) out.append(width_ - width, ' ');  // blanks what the last text left over
  if (width_ == 0) {
    shown_fd.store(fd_);
    InstallHandlers();
  }
  shown_width.store(std::max(width, width_));
  WriteAll(fd_, out.data(), out.size());
  width_ = width;
  shown_width.store(width);
}

void ProgressLine::Erase() {
  if (width_ == 0) return;
  BlankLine(fd_, width_);
  width_ = 0;
  shown_width.store(0);
  shown_fd.store(-1);
  RestoreHandlers();
}

Result<> BesideProgressLine::Write(std::string_view data) {
  if (line_ != nullptr)
    if (ProgressLine* line = line_->load()) line->Interrupt();
  return out_.Write(data);
}

}  // namespace kelvane::app
