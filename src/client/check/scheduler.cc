/*
 * Worker threads take tasks from a shared board, check them and put the results back, while the
 * calling thread alone walks the inputs, fills the board and delivers. Results may be done in any
 * order; they wait on the board, keyed by index, until their turn. A new input is added only while
 * fewer than four per worker are undelivered. At the end or on a stop the board is closed, then
 * the threads are joined.
 */
#include "check/scheduler.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvane::check {

namespace {

struct Task {
  size_t index;
  Input input;
};

// The state the calling thread and the workers share.
class Board {
 public:
  explicit Board(size_t window) : window_(window) {}

  // Worker side: the next task, or nothing once the run is closed.
  std::optional<Task> Take() {
    std::unique_lock lock(mu_);
    work_.wait(lock, [&] { return closed_ || !tasks_.empty(); });
    // Past the wait, an empty queue means that the board is closed, which ends the worker's loop.
    if (tasks_.empty()) return std::nullopt;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }
  void Done(DocumentResult result) {
    {
      std::lock_guard lock(mu_);
      done_.emplace(result.index, std::move(result));
    }
    progress_.notify_all();
  }

  // Calling side.
  bool HasRoom(size_t next_delivery, size_t next_index) {
    // No lock is needed: both counters belong to the calling thread. With 4 jobs the window is 16,
    // so input 16 waits until result 0 is delivered.
    return next_index - next_delivery < window_;
  }
  void Add(Task task) {
    {
      std::lock_guard lock(mu_);
      tasks_.push_back(std::move(task));
    }
    work_.notify_one();
  }
  // Waits a little for result `index`; returns it when it is there.
  std::optional<DocumentResult> WaitFor(size_t index) {
    std::unique_lock lock(mu_);
    // The time limit brings the caller back to ask stopped() even while a slow check is running.
    progress_.wait_for(lock, std::chrono::milliseconds(100), [&] { return done_.contains(index); });
    auto it = done_.find(index);
    if (it == done_.end()) return std::nullopt;
    DocumentResult result = std::move(it->second);
    done_.erase(it);
    return result;
  }
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      // Tasks not yet taken are dropped; a check already running is finished.
      tasks_.clear();
    }
    work_.notify_all();
  }

 private:
  const size_t window_;
  std::mutex mu_;
  std::condition_variable work_;
  std::condition_variable progress_;
  std::deque<Task> tasks_;
  std::map<size_t, DocumentResult> done_;
  bool closed_ = false;
};

}  // namespace

void RunChecks(InputWalker& inputs, const ScheduleOptions& options) {
  const size_t jobs = std::max<size_t>(options.jobs, 1);
  // Results may run ahead of the one awaited by a few documents per thread.
  Board board(jobs * 4);
  std::vector<std::thread> workers;
  for (size_t w = 0; w < jobs; ++w) {
    workers.emplace_back([&, w] {
      while (auto task = board.Take()) {
        DocumentResult result = options.check(w, task->input);
        result.index = task->index;
        board.Done(std::move(result));
      }
    });
  }

  size_t next_index = 0;
  size_t next_delivery = 0;
  bool walked = false;
  while (!options.stopped()) {
    while (!walked && board.HasRoom(next_delivery, next_index)) {
      std::optional<Input> input = inputs.Next();
      if (!input) {
        walked = true;
        break;
      }
      board.Add(Task{next_index++, std::move(*input)});
      if (options.started) options.started();
    }
    if (walked && next_delivery == next_index) break;
    if (auto result = board.WaitFor(next_delivery)) {
      ++next_delivery;
      options.deliver(std::move(*result));
    }
  }
  // Without this the workers would wait for tasks for ever and join would not return.
  board.Close();
  for (auto& worker : workers) worker.join();
}

}  // namespace kelvane::check
