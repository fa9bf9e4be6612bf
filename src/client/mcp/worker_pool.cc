/*
 * Passes tasks from submitters to worker threads through one queue, with the queue, thread list
 * and counters guarded by a single mutex. Submit adds a task and perhaps a thread; Loop takes
 * tasks in order and runs them unlocked. Drain lets the workers empty the queue before joining
 * them.
 */
#include "mcp/worker_pool.h"

#include <utility>

namespace kelvane::mcp {

// Zero is raised to one: a queue bound of 0 would make Submit wait forever.
WorkerPool::WorkerPool(size_t max_threads, size_t max_queued)
    : max_threads_(max_threads == 0 ? 1 : max_threads), max_queued_(max_queued == 0 ? 1 : max_queued) {}

WorkerPool::~WorkerPool() { Drain(); }

void WorkerPool::Submit(std::function<void()> task) {
  std::unique_lock lock(mu_);
  room_.wait(lock, [&] { return queue_.size() < max_queued_; });
  // Pushed first so the check below counts it: one idle thread and two queued tasks give 1 < 2,
  // another thread.
  queue_.push_back(std::move(task));
  // A new thread only when every thread is busy: idle ones pick the task up.
  if (idle_ < queue_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { Loop(); });
  work_ready_.notify_one();
}

void WorkerPool::Loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    idle_changed_.notify_all();
    work_ready_.wait(lock, [&] { return !queue_.empty() || draining_; });
    --idle_;
    if (queue_.empty()) return;  // draining and nothing left
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    lock.unlock();
    task();
    task = nullptr;  // release what the task holds before waiting again
    lock.lock();
  }
}

bool WorkerPool::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return idle_changed_.wait_for(lock, limit, [&] { return queue_.empty() && idle_ == threads_.size(); });
}

void WorkerPool::Drain() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    draining_ = true;
    // Joining happens outside the lock, which exiting workers still need.
    threads.swap(threads_);
  }
  work_ready_.notify_all();
  for (std::thread& t : threads) t.join();
  std::lock_guard lock(mu_);
  draining_ = false;
}

}  // namespace kelvane::mcp
