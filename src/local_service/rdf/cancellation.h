// The stop flag of the request a thread works on: the server sets it when the client has
// gone or the request ran past its time, and the long loops of the readers and of the
// canonicalizer look at it every so often and end early. A thread with no flag set never
// stops early.
#pragma once

#include <atomic>

namespace kelvane::rdf {

namespace detail {
inline thread_local const std::atomic<bool>* current_stop = nullptr;
}

// Whether the work on this thread has been asked to stop.
inline bool StopRequested() {
  const std::atomic<bool>* flag = detail::current_stop;
  return flag && flag->load(std::memory_order_relaxed);
}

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
