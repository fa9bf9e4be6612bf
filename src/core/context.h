// Context: request-scoped values handed down to the HTTP layer.
#pragma once

#include <any>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace kelvane {

// Raised by the owner of some work once the work is no longer wanted; long operations that
// find one in their context (HTTP transfers) stop early.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class Context {
 public:
  // Returns a copy of this context with `key` bound to `value`.
  Context With(const std::string& key, std::any value) const {
    Context c = *this;
    c.values_[key] = std::move(value);
    return c;
  }
  const std::any* Find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }

  // Returns a copy of this context carrying `flag`.
  Context WithCancelFlag(CancelFlag flag) const { return With(kCancelFlagKey, std::move(flag)); }
  // The flag the context carries, or null.
  CancelFlag FindCancelFlag() const {
    const std::any* v = Find(kCancelFlagKey);
    const auto* flag = v != nullptr ? std::any_cast<CancelFlag>(v) : nullptr;
    return flag != nullptr ? *flag : nullptr;
  }
  bool Cancelled() const {
    CancelFlag flag = FindCancelFlag();
    return flag != nullptr && flag->load();
  }

 private:
  static constexpr const char* kCancelFlagKey = "kelvane.cancelFlag";
  std::map<std::string, std::any> values_;
};

}  // namespace kelvane
