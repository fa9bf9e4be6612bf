// The part of a Reader shared by the file and web resources: the current body stream and
// its closer, tees and the one-time magic-byte peek.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "rdfio/resource.h"

namespace kelvane::rdfio {

class StreamReader : public Reader {
 public:
  StreamReader(IRI iri, std::shared_ptr<InputStream> body, CloserFunc closer)
      : iri_(std::move(iri)), body_(std::move(body)), closer_(std::move(closer)) {}
  // A reader dropped without Close still releases its source.
  ~StreamReader() override { (void)StreamReader::Close(); }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  Result<size_t> Read(std::span<char> buffer) override;
  std::optional<uint64_t> RemainingSizeHint() const override {
    return body_ ? body_->RemainingSizeHint() : std::nullopt;
  }
  void AddTee(OutputStream& sink) override;
  Result<> Close() override;
  IRI GetIRI() const override { return iri_; }
  std::optional<std::string_view> GetMagicBytes() override;

  // Installs a new body and closer (used by the compression filter).
  void Replace(std::shared_ptr<InputStream> body, CloserFunc closer) {
    body_ = std::move(body);
    closer_ = std::move(closer);
  }
  const std::shared_ptr<InputStream>& body() const { return body_; }
  const CloserFunc& closer() const { return closer_; }

 protected:
  IRI iri_;

 private:
  std::shared_ptr<InputStream> body_;
  CloserFunc closer_;
  std::once_flag peek_once_;
  std::string peek_;
};

}  // namespace kelvane::rdfio
