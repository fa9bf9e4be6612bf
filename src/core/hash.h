// A fast hash for short strings (term names, member keys) in hash tables whose keys come
// from uploaded documents. The seed is drawn once per process, so a document cannot be
// built to make every key collide and turn look-ups quadratic.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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

}  // namespace kelvane
