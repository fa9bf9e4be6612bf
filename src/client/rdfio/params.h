// Parameter collections: `key=value` strings imported into the typed members of a parameter set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error.h"
#include "core/strings.h"

namespace kelvane::rdfio {

// The answer of a handler that cannot supply a value for a bare key.
extern const Sentinel ErrNoImpliedValue;

using KeyName = std::string;

struct ParamMeta {
  std::string usage;
  bool hidden = false;
  std::vector<std::string> value_enums;
};

struct KeyValue {
  std::string key;
  std::string value;
  std::string String() const { return key + "=" + value; }
};
using KeyValueList = std::vector<KeyValue>;

// How importing a value treats one imported earlier for the same key.
enum class ImportValueBehavior { kOverwrite };
std::string_view ToString(ImportValueBehavior behavior);  // "OVERWRITE"

class ValueHandler {
 public:
  virtual ~ValueHandler() = default;
  // The current value(s); empty when the member is unset.
  virtual Result<std::vector<std::string>> ExportValues() const = 0;
  virtual ImportValueBehavior GetImportValueBehavior() const = 0;
  virtual std::string GetValueName() const = 0;
  virtual Result<> ImportValue(std::string_view text) = 0;
};

// A handler that can also supply the value of a key given without "=".
class ImpliedValueHandler : public ValueHandler {
 public:
  virtual Result<std::string> GetImpliedValue() const = 0;
};

template <typename M>
struct ValueDescriptor {
  std::shared_ptr<ValueHandler> value;
  M meta;
};

template <typename M>
struct KeyValueDescriptor {
  KeyName key;
  std::shared_ptr<ValueHandler> value;
  M meta;
};

// Maps keys to the handlers of a parameter set's members. The handlers point into the set,
// so a collection must not outlive it.
template <typename M>
class Collection {
 public:
  void Set(KeyName key, ValueDescriptor<M> descriptor) { entries_[std::move(key)] = std::move(descriptor); }
  const ValueDescriptor<M>* Find(const KeyName& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  size_t size() const { return entries_.size(); }

  // Imports `key=value` / `key` strings in order and stops at the first error.
  Result<> ImportStrings(const std::vector<std::string>& strings) {
    for (const std::string& s : strings) {
      size_t eq = s.find('=');
      KeyName key = s.substr(0, eq);
      const ValueDescriptor<M>* d = Find(key);
      if (d == nullptr) return Fail("unknown key " + Quote(key));
      std::string value;
      if (eq == std::string::npos) {
        auto* implied = dynamic_cast<ImpliedValueHandler*>(d->value.get());
        if (implied == nullptr) return Fail(Error(ErrNoImpliedValue).Wrap("key[" + key + "]"));
        auto v = implied->GetImpliedValue();
        if (!v) return Fail(v.error().Wrap("key[" + key + "]"));
        value = std::move(*v);
      } else {
        value = s.substr(eq + 1);
      }
      if (auto r = d->value->ImportValue(value); !r) return Fail(r.error().Wrap("key[" + key + "]"));
    }
    return {};
  }

  Result<KeyValueList> ExportKeyValues() const {
    KeyValueList out;
    for (const auto& [key, d] : entries_) {
      auto values = d.value->ExportValues();
      if (!values) return Fail(values.error().Wrap("key[" + key + "]"));
      for (std::string& v : *values) out.push_back(KeyValue{key, std::move(v)});
    }
    return out;
  }

  std::vector<KeyValueDescriptor<M>> GetDescriptors() const {
    std::vector<KeyValueDescriptor<M>> out;
    for (const auto& [key, d] : entries_) out.push_back(KeyValueDescriptor<M>{key, d.value, d.meta});
    return out;
  }

 private:
  std::map<KeyName, ValueDescriptor<M>> entries_;
};

// A manager's parameter set.
class Params {
 public:
  virtual ~Params() = default;
  // Fills every member still unset with its default.
  virtual void ApplyDefaults() = 0;
  virtual Collection<ParamMeta> NewParamsCollection() = 0;
};

// Imports `strings` into a fresh collection of `params`, then applies the defaults.
Result<> LoadAndApplyParams(Params& params, const std::vector<std::string>& strings);

// Handler of a signed 64-bit integer: decimal with an optional sign.
class intScalar final : public ValueHandler {
 public:
  using Target = int64_t;
  explicit intScalar(int64_t* target) : target_(target) {}
  Result<std::vector<std::string>> ExportValues() const override;
  ImportValueBehavior GetImportValueBehavior() const override { return ImportValueBehavior::kOverwrite; }
  std::string GetValueName() const override { return "int"; }
  Result<> ImportValue(std::string_view text) override;

 private:
  int64_t* target_;
};

// Handler of a string, stored verbatim.
class stringScalar final : public ValueHandler {
 public:
  using Target = std::string;
  explicit stringScalar(std::string* target) : target_(target) {}
  Result<std::vector<std::string>> ExportValues() const override { return std::vector<std::string>{*target_}; }
  ImportValueBehavior GetImportValueBehavior() const override { return ImportValueBehavior::kOverwrite; }
  std::string GetValueName() const override { return "string"; }
  Result<> ImportValue(std::string_view text) override {
    target_->assign(text);
    return {};
  }

 private:
  std::string* target_;
};

// Handler of an optional member, absent until first imported; S handles the value itself.
template <typename S, typename T = typename S::Target>
class ptrRefTyped final : public ImpliedValueHandler {
 public:
  explicit ptrRefTyped(std::optional<T>* target) : target_(target) {}

  Result<std::vector<std::string>> ExportValues() const override {
    if (!target_->has_value()) return std::vector<std::string>{};
    return S(&**target_).ExportValues();
  }
  Result<std::string> GetImpliedValue() const override {
    T zero{};
    S scalar(&zero);
    if constexpr (std::is_base_of_v<ImpliedValueHandler, S>) {
      return scalar.GetImpliedValue();
    } else {
      return Fail(Error(ErrNoImpliedValue));
    }
  }
  ImportValueBehavior GetImportValueBehavior() const override {
    T zero{};
    return S(&zero).GetImportValueBehavior();
  }
  std::string GetValueName() const override {
    T zero{};
    return S(&zero).GetValueName();
  }
  Result<> ImportValue(std::string_view text) override {
    if (!target_->has_value()) target_->emplace();
    return S(&**target_).ImportValue(text);
  }

 private:
  std::optional<T>* target_;
};

template <typename S, typename M = ParamMeta, typename T = typename S::Target>
ValueDescriptor<M> Ptr(std::optional<T>* member, M meta) {
  return ValueDescriptor<M>{std::make_shared<ptrRefTyped<S, T>>(member), std::move(meta)};
}
inline ValueDescriptor<ParamMeta> IntPtr(std::optional<int64_t>* member, ParamMeta meta) {
  return Ptr<intScalar>(member, std::move(meta));
}
inline ValueDescriptor<ParamMeta> StringPtr(std::optional<std::string>* member, ParamMeta meta) {
  return Ptr<stringScalar>(member, std::move(meta));
}

}  // namespace kelvane::rdfio
