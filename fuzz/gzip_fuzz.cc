// The gzip probe and decoder over arbitrary bytes, and an encode-decode round trip of them.
// Output is capped so that a small bomb does not turn into a time-out.
#include <cstdint>
#include <memory>
#include <string>

#include "core/stream.h"
#include "rdfio/filter.h"
#include "rdfio/gzip.h"

using namespace kelvane;

namespace {

constexpr size_t kMaxOutput = 8 << 20;

// Reads `in` to its end or the cap; returns the bytes, or nothing on a read error.
std::optional<std::string> Drain(InputStream& in) {
  std::string out;
  char buf[65536];
  while (out.size() < kMaxOutput) {
    auto n = in.Read(buf);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The "auto" filter: gzip is decoded, anything else comes through unchanged.
  rdfio::FilterReader filter;
  filter.ApplyDefaults();
  std::shared_ptr<InputStream> stream = std::make_shared<StringInput>(bytes);
  bool replaced = false;
  auto resolved = filter.ResolveReader(
      stream, nullptr, [] { return std::vector<std::string>{"gzip"}; },
      [&](std::shared_ptr<InputStream> next, CloserFunc) {
        stream = std::move(next);
        replaced = true;
      });
  if (resolved) {
    auto out = Drain(*stream);
    if (!replaced && out && *out != bytes.substr(0, kMaxOutput)) __builtin_trap();
  }

  // Round trip at a level chosen by the first byte.
  const int64_t level = size > 0 ? static_cast<int64_t>(data[0] % 12) - 2 : -1;
  std::string packed;
  auto encoder = rdfio::GzipEncoder::Create(std::make_shared<StringOutput>(packed), level);
  if (!encoder || !(*encoder)->Write(bytes) || !(*encoder)->Close()) __builtin_trap();
  rdfio::GzipDecoder decoder(std::make_shared<StringInput>(packed));
  if (!decoder.ReadHeader()) __builtin_trap();
  auto back = Drain(decoder);
  if (!back || *back != bytes.substr(0, kMaxOutput)) __builtin_trap();
  return 0;
}
