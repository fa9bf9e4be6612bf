// The stop flag of the request a thread works on: the server sets it when the client has
// gone or the request ran past its time, and the long loops of the readers and of the
// canonicalizer look at it every so often and end early. A thread with no flag set never
// stops early.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvane::rdf {

namespace detail {
inline thread_local const std::atomic<bool>* current_stop = nullptr;
}

// Whether the work on this thread has been asked to stop.
inline bool StopRequested() {
  const std::atomic<bool>* flag = detail::current_stop;
  return flag && flag->load(std::memory_order_relaxed);
}

// The stop check of a long loop (a reader's walk, a parse): asked at every step, it looks at
// the flag every kEvery steps, so the loop pays a counter, not an atomic load; once the flag
// is set it answers true from then on.
class StopCheck {
 public:
  static constexpr uint32_t kEvery = 4096;  // a power of two

  bool operator()() {
    if (!stopped_ && (++count_ & (kEvery - 1)) == 0) stopped_ = StopRequested();
    return stopped_;
  }
  // Looks at the flag now.
  bool Now() {
    if (!stopped_) stopped_ = StopRequested();
    return stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  uint32_t count_ = 0;
  bool stopped_ = false;
};

// Sets the flag of this thread for its lifetime.
class StopScope {
 public:
  explicit StopScope(const std::atomic<bool>* flag) : previous_(detail::current_stop) { detail::current_stop = flag; }
  ~StopScope() { detail::current_stop = previous_; }
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

}  // namespace kelvane::rdf
