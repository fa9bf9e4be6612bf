// Value: a lazily computed value. The first Get runs the factory once and caches
// both the value and the error; later calls return the cached pair. Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "core/error.h"

namespace kelvane {

template <typename T>
class Value {
 public:
  using NewValueFunc = std::function<Result<T>()>;
  explicit Value(NewValueFunc f) : f_(std::move(f)) {}

  const Result<T>& Get() const {
    std::call_once(once_, [this] { result_.emplace(f_()); });
    return *result_;
  }

 private:
  NewValueFunc f_;
  mutable std::once_flag once_;
  mutable std::optional<Result<T>> result_;
};

}  // namespace kelvane
