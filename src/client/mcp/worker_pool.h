// A small pool of threads for tool calls. Threads start on demand, up to a bound, and stay
// until the pool is drained; tasks beyond what the threads take wait in a bounded queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvane::mcp {

class WorkerPool {
 public:
  WorkerPool(size_t max_threads, size_t max_queued);
  ~WorkerPool();  // drains the pool
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; blocks while the queue is full, so a flood of calls cannot grow memory
  // without bound. A task must not throw.
  void Submit(std::function<void()> task);
  // Waits until no task runs or waits, or until `limit` has passed; true in the first case.
  bool WaitIdle(std::chrono::milliseconds limit);
  // Runs every queued task to its end, then joins the threads.
  void Drain();

 private:
  void Loop();

  const size_t max_threads_;
  const size_t max_queued_;
  std::mutex mu_;
  std::condition_variable work_ready_;
  std::condition_variable room_;
  std::condition_variable idle_changed_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool draining_ = false;
};

}  // namespace kelvane::mcp
