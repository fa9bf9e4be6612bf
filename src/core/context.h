// Context: request-scoped values handed down to the HTTP layer.
#pragma once

#include <any>
#include <map>
#include <string>
#include <utility>

namespace kelvane {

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

 private:
  std::map<std::string, std::any> values_;
};

}  // namespace kelvane
