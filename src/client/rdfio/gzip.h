// Streaming gzip (RFC 1952) decoder and encoder on zlib, with fixed buffers.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/stream.h"

namespace kelvane::rdfio {

// Decodes a gzip stream; concatenated members read as one stream. Corrupt data, checksum
// mismatches and truncation are errors of Read.
class GzipDecoder final : public InputStream {
 public:
  explicit GzipDecoder(std::shared_ptr<InputStream> source);
  ~GzipDecoder() override;
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Reads the source until the first member's header is complete. Fails with "EOF" on an
  // empty source, "unexpected EOF" on a short one and "gzip: invalid header" on other data.
  Result<> ReadHeader();
  Result<size_t> Read(std::span<char> buffer) override;

 private:
  Result<> Fill();
  Error DataError(int ret);

  std::shared_ptr<InputStream> source_;
  z_stream zs_{};
  gz_header header_{};
  bool initialized_ = false;
  bool source_eof_ = false;
  bool member_start_ = true;  // no byte of the current member consumed yet
  bool done_ = false;
  std::optional<Error> error_;
  std::unique_ptr<char[]> in_;
};

// Encodes into gzip; Close writes the trailer.
class GzipEncoder final : public OutputStream {
 public:
  // Levels -2 (Huffman only), -1 (default) and 0 to 9.
  static Result<std::shared_ptr<GzipEncoder>> Create(std::shared_ptr<OutputStream> out, int64_t level);
  ~GzipEncoder() override;
  GzipEncoder(const GzipEncoder&) = delete;
  GzipEncoder& operator=(const GzipEncoder&) = delete;

  Result<> Write(std::string_view data) override;
  // Completes the gzip stream; later writes fail. Safe to call twice.
  Result<> Close();

 private:
  explicit GzipEncoder(std::shared_ptr<OutputStream> out) : out_(std::move(out)) {}
  Result<> Deflate(int flush);

  std::shared_ptr<OutputStream> out_;
  z_stream zs_{};
  bool initialized_ = false;
  bool closed_ = false;
  std::unique_ptr<char[]> buf_;
};

}  // namespace kelvane::rdfio
