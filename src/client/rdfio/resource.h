// Resource contracts: named inputs and outputs opened through an ordered list of managers.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/stream.h"

namespace kelvane::rdfio {

// The one shared "not handled here" answer; managers return it unwrapped and the list
// recognises it by identity.
extern const Sentinel ErrUnsupportedResource;

enum class TermKind : int { kIRI = 1 };

// An RDF term; only the program's own term types implement it.
class Term {
 public:
  virtual ~Term() = default;
  virtual bool TermEquals(const Term& other) const = 0;
  virtual TermKind GetTermKind() const = 0;
};

// An identifier of a resource. Equality is byte for byte, with no normalisation.
class IRI final : public Term {
 public:
  IRI() = default;
  explicit IRI(std::string text) : text_(std::move(text)) {}
  bool TermEquals(const Term& other) const override;
  TermKind GetTermKind() const override { return TermKind::kIRI; }
  const std::string& String() const { return text_; }

 private:
  std::string text_;
};

struct ContentMediaType {
  std::string type;     // lower case
  std::string subtype;  // lower case
  std::map<std::string, std::string> parameters;  // lower-case names
};

// Context key under which a caller stores the User-Agent (a std::string) that web inputs are
// fetched with; without one, the fetch names no User-Agent.
inline constexpr const char* kFetchUserAgentContextKey = "kelvane.fetchUserAgent";

struct ReaderOptions {
  std::string name;
  std::vector<std::string> params;
  OutputStream* tee = nullptr;
};
using WriterOptions = ReaderOptions;

class Reader : public InputStream {
 public:
  virtual void AddTee(OutputStream& sink) = 0;
  virtual Result<> Close() = 0;
  virtual std::optional<std::string> GetFileName() const = 0;
  virtual IRI GetIRI() const = 0;
  // Up to the first 1024 unread bytes, still returned by later reads; nullopt when none.
  virtual std::optional<std::string_view> GetMagicBytes() = 0;
  virtual std::optional<ContentMediaType> GetMediaType() const = 0;
};

class Writer : public OutputStream {
 public:
  virtual Result<> Close() = 0;
  virtual std::optional<std::string> GetFileName() const = 0;
  virtual IRI GetIRI() const = 0;
};

class ResourceManager {
 public:
  virtual ~ResourceManager() = default;
  virtual Result<std::unique_ptr<Reader>> OpenReader(const Context& ctx, const ReaderOptions& options) = 0;
  virtual Result<std::unique_ptr<Writer>> OpenWriter(const Context& ctx, const WriterOptions& options) = 0;
};

// Asks each manager in order; the first answer other than ErrUnsupportedResource wins.
class ResourceManagerList final : public ResourceManager {
 public:
  explicit ResourceManagerList(std::vector<std::shared_ptr<ResourceManager>> managers)
      : managers_(std::move(managers)) {}
  Result<std::unique_ptr<Reader>> OpenReader(const Context& ctx, const ReaderOptions& options) override;
  Result<std::unique_ptr<Writer>> OpenWriter(const Context& ctx, const WriterOptions& options) override;

 private:
  std::vector<std::shared_ptr<ResourceManager>> managers_;
};

}  // namespace kelvane::rdfio
