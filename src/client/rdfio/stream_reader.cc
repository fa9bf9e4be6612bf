/*
 * Serves reads from a replaceable body stream that tees and the magic-byte peek wrap in further
 * layers. Close drops the body, after which reads fail.
 */
#include "rdfio/stream_reader.h"

#include "rdfio/streams.h"

namespace kelvane::rdfio {

namespace {
constexpr size_t kMagicBytes = 1024;
}

Result<size_t> StreamReader::Read(std::span<char> buffer) {
  if (!body_) return Fail("read on a closed reader");
  return body_->Read(buffer);
}

void StreamReader::AddTee(OutputStream& sink) {
  if (body_) body_ = std::make_shared<TeeInputStream>(body_, sink);
}

Result<> StreamReader::Close() {
  body_.reset();
  // Taking the closer out before calling it makes a second Close, including the destructor's, do
  // nothing.
  CloserFunc closer = std::move(closer_);
  closer_ = nullptr;
  if (closer) return closer();
  return {};
}

std::optional<std::string_view> StreamReader::GetMagicBytes() {
  std::call_once(peek_once_, [this] {
    if (!body_) return;
    peek_.resize(kMagicBytes);
    size_t got = 0;
    while (got < kMagicBytes) {
      auto n = body_->Read(std::span<char>(peek_.data() + got, kMagicBytes - got));
      if (!n || *n == 0) break;  // read errors come back on the following reads
      got += *n;
    }
    peek_.resize(got);
    // Puts the peeked bytes back in front of the body, so a tee added later still sees them.
    if (got > 0) body_ = std::make_shared<ReplayStream>(peek_, body_);
  });
  if (peek_.empty()) return std::nullopt;
  return std::string_view(peek_);
}

}  // namespace kelvane::rdfio
