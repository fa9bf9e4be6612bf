// A fast hash for short strings (term names, member keys) in hash tables whose keys come
// from uploaded documents. The seed is drawn once per process, so a document cannot be
// built to make every key collide and turn look-ups quadratic.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/byte_words.h"

namespace kelvane {

uint64_t StringHashSeed();

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    static const uint64_t seed = StringHashSeed();
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ULL);
    while (n > 16) {
      h = Mix(Load8(p) ^ h, Load8(p + 8) ^ kOther ^ seed);
      p += 16;
      n -= 16;
    }
    // The last 0 to 16 bytes, read whole by two overlapping loads. Both factors of every
    // product hold the secret seed, so no chosen input zeroes one.
    uint64_t a = 0, b = 0;
    if (n >= 8) {
      a = Load8(p);
      b = Load8(p + n - 8);
    } else if (n >= 4) {
      a = Load4(p);
      b = Load4(p + n - 4);
    } else if (n > 0) {
      a = static_cast<unsigned char>(p[0]) | static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
          static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return static_cast<size_t>(Mix(a ^ h, b ^ kOther ^ seed));
  }

 private:
  static constexpr uint64_t kOther = 0xE7037ED1A0B428DBULL;
  __extension__ using U128 = unsigned __int128;  // a GCC and Clang type, not ISO C++
  static uint64_t Mix(uint64_t a, uint64_t b) {
    U128 r = static_cast<U128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
  }
  static uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static uint64_t Load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
};

// Whether two texts are the same, by word loads for the short ones (member keys, terms,
// IRIs, datatypes), where the call to memcmp costs more than the compare itself.
inline bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto load8 = byte_words::Load;
  auto load4 = [](const char* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
  };
  if (n >= 8) {
    if (n > 64) return std::memcmp(p, q, n) == 0;
    for (size_t i = 0; i + 8 < n; i += 8)
      if (load8(p + i) != load8(q + i)) return false;
    return load8(p + n - 8) == load8(q + n - 8);  // the last word, which may overlap the one before
  }
  if (n >= 4) return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

// The key equality of StringHash's tables.
struct StringEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

}  // namespace kelvane
