/*
 * Runs queued jobs on a fixed set of threads, within a shared memory budget. Submit puts a job in
 * one of two lanes; a worker in Work takes it through TakeLocked, runs it unlocked and gives its
 * memory back. TryReserve and Release draw on the same reserved_ count for uploads that have no
 * job yet. The lanes, counts and flags are guarded by mutex_; wake_ tells workers of a job, freed
 * memory or a stop, and ended_ tells Stop that a worker has left.
 */
#include "server/work_pool.h"

#include <algorithm>

namespace kelvane::server {

WorkPool::WorkPool(PoolOptions options) : options_(options) {
  options_.workers = std::max<size_t>(1, options_.workers);
  // Set before any thread starts, since each worker counts itself out of alive_ as it ends.
  alive_ = options_.workers;
  for (size_t i = 0; i < options_.workers; ++i) threads_.emplace_back([this] { Work(); });
}

WorkPool::~WorkPool() {
  Stop(std::chrono::steady_clock::time_point::max());
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

bool WorkPool::Submit(Job job) {
  std::lock_guard lock(mutex_);
  if (stopping_ || small_.size() + large_.size() >= options_.max_queued) return false;
  (job.upload_size <= options_.small_job ? small_ : large_).push_back(std::move(job));
  wake_.notify_one();
  return true;
}

bool WorkPool::TryReserve(size_t bytes, size_t total) {
  std::lock_guard lock(mutex_);
  size_t room = total <= options_.small_job ? options_.memory_budget : options_.memory_budget - options_.memory_budget / 8;
  // With nothing reserved any size is let in, otherwise an upload larger than the budget could
  // never begin.
  if (reserved_ > 0 && reserved_ + bytes > room) return false;
  reserved_ += bytes;
  return true;
}

void WorkPool::Release(size_t bytes) {
  std::lock_guard lock(mutex_);
  reserved_ -= bytes;
  wake_.notify_all();
}

// What is still to be reserved at the start: with reservation 100 and held 30 it is 70, with held
// 120 it is 0.
static size_t Extra(const Job& j) { return j.reservation > j.held ? j.reservation - j.held : 0; }

bool WorkPool::TakeLocked(Job& job) {
  // With nothing running, the next job starts whatever it needs, so that work goes on.
  auto fits = [&](const Job& j) { return running_ == 0 || reserved_ + Extra(j) <= options_.memory_budget; };
  if (!small_.empty() && fits(small_.front())) {
    job = std::move(small_.front());
    small_.pop_front();
    return true;
  }
  // Big jobs leave one worker and an eighth of the budget to the small lane.
  size_t large_cap = options_.workers > 1 ? options_.workers - 1 : 1;
  auto fits_large = [&](const Job& j) {
    return running_ == 0 || reserved_ + Extra(j) <= options_.memory_budget - options_.memory_budget / 8;
  };
  if (!large_.empty() && large_running_ < large_cap && fits_large(large_.front())) {
    job = std::move(large_.front());
    large_.pop_front();
    ++large_running_;
    return true;
  }
  return false;
}

void WorkPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Job job;
    while (!stopping_ && !TakeLocked(job)) {
      bool idle = wake_.wait_for(lock, std::chrono::seconds(1)) == std::cv_status::timeout && worked_ &&
                  running_ == 0 && small_.empty() && large_.empty();
      if (idle && options_.on_idle) {
        // Cleared before unlocking, so that other workers timing out meanwhile do not call on_idle
        // again for the same work.
        worked_ = false;
        lock.unlock();
        options_.on_idle();
        lock.lock();
      }
    }
    if (!job.run) break;  // stopping, nothing taken
    bool large = job.upload_size > options_.small_job;
    reserved_ += Extra(job);
    ++running_;
    lock.unlock();
    job.run();
    // Equals held plus Extra, the job's whole share of the count: 30 + 70 = 100, or 120 + 0 = 120.
    size_t reservation = std::max(job.reservation, job.held);
    job = {};  // frees what the job held before its memory is given back
    lock.lock();
    reserved_ -= reservation;
    --running_;
    worked_ = true;
    if (large) --large_running_;
    wake_.notify_all();
  }
  --alive_;
  ended_.notify_all();
}

bool WorkPool::Stop(std::chrono::steady_clock::time_point deadline) {
  std::deque<Job> refused;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto* lane : {&small_, &large_})
      for (Job& j : *lane) {
        // A queued job has only its held part in the count, as Extra is added when it starts.
        reserved_ -= j.held;
        refused.push_back(std::move(j));
      }
    small_.clear();
    large_.clear();
    wake_.notify_all();
  }
  // Called without the lock, so that a refusal may itself call the pool.
  for (Job& j : refused)
    if (j.refuse) j.refuse();
  std::unique_lock lock(mutex_);
  return ended_.wait_until(lock, deadline, [&] { return alive_ == 0; });
}

size_t WorkPool::reserved() const {
  std::lock_guard lock(mutex_);
  return reserved_;
}

size_t WorkPool::queued() const {
  std::lock_guard lock(mutex_);
  return small_.size() + large_.size();
}

size_t WorkPool::pending() const {
  std::lock_guard lock(mutex_);
  return running_ + small_.size() + large_.size();
}

bool WorkPool::accepting() const {
  std::lock_guard lock(mutex_);
  return !stopping_;
}

}  // namespace kelvane::server
