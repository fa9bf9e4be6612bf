// The progress line of long transfers: one line on a terminal, redrawn in place while an
// upload or a download runs and erased when it ends, so that it leaves nothing behind.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/stream.h"
#include "net/http.h"

namespace kelvane::app {

// "512 B", "1.5 KiB", "12.0 MiB", "3.2 GiB".
std::string HumanBytes(uint64_t bytes);

// The text of the line for `progress` ("Sent 1.5 MiB of 4.0 MiB (37%), 512.0 KiB/s"); the rate,
// in bytes per second, is left out while unknown.
std::string ProgressText(const net::TransferProgress& progress, std::optional<double> rate);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // A transfer is shown once it has run this long, and redrawn at most this often.
  static constexpr std::chrono::milliseconds kDelay{1000};
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  // Draws on `fd`, a terminal. `now` tells the time (tests pass a clock of their own).
  explicit ProgressLine(int fd, std::function<Clock::time_point()> now = Clock::now);
  ~ProgressLine();  // erases the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A report of the HTTP client (its progress callback).
  void Update(const net::TransferProgress& progress);
  // Erases the line because other output is about to reach the terminal; the transfer under
  // way is not shown again.
  void Interrupt();

 private:
  enum class Phase { kSending, kWaiting, kReceiving };
  static Phase PhaseOf(const net::TransferProgress& p);
  std::optional<double> Rate(Clock::time_point now) const;
  void Draw(const std::string& text);
  void Erase();

  const int fd_;
  const std::function<Clock::time_point()> now_;
  std::mutex mu_;
  bool running_ = false;      // a transfer is under way
  bool interrupted_ = false;  // ... and is no longer shown
  Clock::time_point start_;
  Clock::time_point last_draw_;
  size_t width_ = 0;  // columns of the line on screen, 0 when none is shown
  std::string shown_;  // the text on screen
  Phase phase_ = Phase::kWaiting;
  // Bytes moved in the current phase over the last seconds, for the rate.
  std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
};

// Output that may share the terminal with a progress line: a write first erases the line
// that `line` points to, if any.
class BesideProgressLine final : public OutputStream {
 public:
  // A null `line` never points to one (an output that is not a terminal).
  BesideProgressLine(OutputStream& out, const std::atomic<ProgressLine*>* line) : out_(out), line_(line) {}
  Result<> Write(std::string_view data) override;

 private:
  OutputStream& out_;
  const std::atomic<ProgressLine*>* line_;
};

}  // namespace kelvane::app
