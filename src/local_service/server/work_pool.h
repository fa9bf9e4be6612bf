// The workers that read and check documents, apart from the threads that carry the
// connections. Jobs wait in two lanes by upload size, small ones first, and big ones never
// take the last worker nor the last eighth of the memory budget, so a small request is not
// stuck behind big ones. Each job reserves
// an estimate of the memory it takes from a budget before it starts, and waits while the
// budget is spent; a job over the whole budget runs alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvane::server {

struct PoolOptions {
  size_t workers = 1;
  size_t memory_budget = SIZE_MAX;  // bytes
  size_t max_queued = 256;          // jobs waiting, beyond which Submit refuses
  size_t small_job = size_t{1} << 20;  // uploads up to this size go in the fast lane
  // Called on a worker once the pool has been idle a second after some work (to give the
  // allocator's freed memory back to the system).
  std::function<void()> on_idle;
};

struct Job {
  size_t upload_size = 0;
  size_t reservation = 0;  // the memory estimate, held while it runs
  size_t held = 0;         // of it, what was reserved already (TryReserve) for the upload
  std::function<void()> run;
  // Called instead of `run` for a job that will not run (the pool stopped).
  std::function<void()> refuse;
};

class WorkPool {
 public:
  explicit WorkPool(PoolOptions options);
  ~WorkPool();  // stops

  // False when the queue is full or the pool has stopped: the caller answers 503.
  bool Submit(Job job);
  // Refuses what is queued and waits for the running jobs (which the caller has told to
  // stop) until `deadline`; true when every worker has ended.
  bool Stop(std::chrono::steady_clock::time_point deadline);

  // Memory taken before a job exists (an upload being read, of `total` bytes so far); false
  // when the budget has no room for it while other memory is reserved.
  bool TryReserve(size_t bytes, size_t total);
  void Release(size_t bytes);

  size_t reserved() const;
  size_t queued() const;
  // Jobs running or queued: while there are some, reserved memory will be given back.
  size_t pending() const;
  bool accepting() const;
  const PoolOptions& options() const { return options_; }

 private:
  void Work();
  // The next job that may start now, taken out of its lane; false for none.
  bool TakeLocked(Job& job);

  PoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, ended_;
  std::deque<Job> small_, large_;
  size_t reserved_ = 0, running_ = 0, large_running_ = 0, alive_ = 0;
  bool stopping_ = false;
  bool worked_ = false;  // since the last on_idle
  std::vector<std::thread> threads_;
};

}  // namespace kelvane::server
