// The progress line: its text, when it is drawn, redrawn and erased (on a pipe standing in for
// the terminal, with a clock of the test's own), its width on a narrow terminal, and its
// erasure when the process is interrupted.
#include "app/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace kelvane::app {
namespace {

using net::TransferProgress;
using std::chrono::milliseconds;

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * 1024;

TEST(HumanBytes, Units) {
  const std::pair<uint64_t, std::string> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},        {1024, "1.0 KiB"},           {1536, "1.5 KiB"},
      {kMiB - 1, "1.0 MiB"}, {12 * kMiB + kMiB / 5, "12.2 MiB"}, {5 * kMiB * 1024, "5.0 GiB"},
      {UINT64_MAX, "16.0 EiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(HumanBytes(bytes), text) << bytes;
}

TEST(ProgressText, Phases) {
  struct Case {
    TransferProgress progress;
    std::optional<double> rate;
    std::string text;
  };
  const Case cases[] = {
      {{.sent = kMiB, .send_total = 4 * kMiB}, 512 * kKiB, "Sent 1.0 MiB of 4.0 MiB (25%), 512.0 KiB/s"},
      {{.sent = 0, .send_total = 4 * kMiB}, std::nullopt, "Sent 0 B of 4.0 MiB (0%)"},
      {{.sent = 4 * kMiB, .send_total = 4 * kMiB}, std::nullopt, "Sent 4.0 MiB, waiting for the answer"},
      {{}, std::nullopt, "Waiting for the answer"},  // a download that has not started
      {{.received = 3 * kMiB, .receive_total = 10 * kMiB}, 100.0, "Received 3.0 MiB of 10.0 MiB (30%), 100 B/s"},
      {{.sent = 2 * kKiB, .send_total = 2 * kKiB, .received = 700}, std::nullopt, "Received 700 B"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.progress, c.rate), c.text);
}

// A progress line on a pipe, driven at given times.
class ProgressLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
    line_ = std::make_unique<ProgressLine>(fds_[1], [this] { return now_; });
  }
  void TearDown() override {
    line_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void At(int ms, TransferProgress p) {
    now_ = ProgressLine::Clock::time_point() + milliseconds(ms);
    line_->Update(p);
  }
  // What reached the terminal since the last call.
  std::string Drawn() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  static std::string Blank(size_t width) { return "\r" + std::string(width, ' ') + "\r"; }

  int fds_[2] = {-1, -1};
  ProgressLine::Clock::time_point now_;
  std::unique_ptr<ProgressLine> line_;
};

TEST_F(ProgressLineTest, ShownAfterASecondThrottledAndErasedAtTheEnd) {
  At(0, {.sent = 0, .send_total = 4 * kMiB});
  At(500, {.sent = kMiB, .send_total = 4 * kMiB});
  EXPECT_EQ(Drawn(), "") << "nothing during the first second";
  At(1000, {.sent = 2 * kMiB, .send_total = 4 * kMiB});
  const std::string first = "Sent 2.0 MiB of 4.0 MiB (50%), 2.0 MiB/s";
  EXPECT_EQ(Drawn(), "\r" + first);
  At(1050, {.sent = 3 * kMiB, .send_total = 4 * kMiB});
  EXPECT_EQ(Drawn(), "") << "at most ten redraws a second";
  // A shorter text blanks what the longer one left.
  At(1100, {.sent = 4 * kMiB, .send_total = 4 * kMiB});
  const std::string waiting = "Sent 4.0 MiB, waiting for the answer";
  EXPECT_EQ(Drawn(), "\r" + waiting + std::string(first.size() - waiting.size(), ' '));
  At(1200, {.sent = 4 * kMiB, .send_total = 4 * kMiB});
  EXPECT_EQ(Drawn(), "") << "an unchanged text is not drawn again";
  At(1300, {.sent = 4 * kMiB, .send_total = 4 * kMiB, .received = kKiB});
  At(2000, {.sent = 4 * kMiB, .send_total = 4 * kMiB, .received = 701 * kKiB});
  EXPECT_EQ(Drawn(), "\rReceived 1.0 KiB" + std::string(waiting.size() - 16, ' ') +
                         "\rReceived 701.0 KiB, 1000.0 KiB/s");
  At(2100, {.finished = true});
  EXPECT_EQ(Drawn(), Blank(32));
  line_.reset();
  EXPECT_EQ(Drawn(), "") << "nothing left to erase";
}

TEST_F(ProgressLineTest, ShortTransfersShowNothing) {
  At(0, {.received = 10});
  At(900, {.received = 20});
  At(950, {.finished = true});
  // The next transfer has a second of its own.
  At(1000, {.received = 30});
  At(1900, {.received = 40});
  EXPECT_EQ(Drawn(), "");
  At(2000, {.received = 50});
  EXPECT_EQ(Drawn(), "\rReceived 50 B, 20 B/s");
}

TEST_F(ProgressLineTest, OtherOutputTakesTheLineAway) {
  At(0, {.received = 10});
  At(1000, {.received = 20});
  EXPECT_EQ(Drawn(), "\rReceived 20 B, 10 B/s");
  line_->Interrupt();
  EXPECT_EQ(Drawn(), Blank(21));
  At(2000, {.received = 30});
  At(3000, {.finished = true});
  EXPECT_EQ(Drawn(), "") << "the interrupted transfer stays hidden";
  At(4000, {.received = 1});
  At(5000, {.received = 2});
  EXPECT_EQ(Drawn(), "\rReceived 2 B, 1 B/s");
}

// A terminal of 20 columns: the line stops one short of the edge, so it never wraps.
TEST(ProgressLineOnTerminal, CutToTheTerminalWidth) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 20;
  size.ws_row = 5;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  ProgressLine::Clock::time_point now;
  {
    ProgressLine line(slave, [&] { return now; });
    line.Update({.sent = 1, .send_total = 4 * kMiB});
    now += milliseconds(1000);
    line.Update({.sent = 1, .send_total = 4 * kMiB});
  }  // erased when destroyed
  ::close(slave);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(master);
  EXPECT_EQ(out, "\rSent 1 B of 4.0 MiB" + std::string("\r") + std::string(19, ' ') + "\r");
}

// Ctrl-C while the line shows: the line is erased, and the process still dies of the signal.
TEST(ProgressLineSignals, InterruptErasesTheLine) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGINT, SIG_DFL);
    ProgressLine::Clock::time_point now;
    ProgressLine line(fds[1], [&] { return now; });
    line.Update({.received = 1});
    now += milliseconds(1000);
    line.Update({.received = 5});
    ::raise(SIGINT);
    ::_exit(0);  // not reached
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(out, "\rReceived 5 B, 4 B/s\r" + std::string(19, ' ') + "\r");
}

}  // namespace
}  // namespace kelvane::app
