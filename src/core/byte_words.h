// Tests on the bytes of a text eight at a time, one 64-bit word per step, for the scans of
// strings that look for the next quote, backslash, control or non-ASCII byte. Each test sets
// the high bit of the bytes it matches. The lowest flagged byte of a word is always a true
// match; a flag above it may be false (a borrow), never one below, so a scan may stop on the
// lowest flag and look at the bytes from there one by one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelvane::byte_words {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline uint64_t Load(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The bytes of `word` below `n` (n at most 0x80).
constexpr uint64_t Below(uint64_t word, unsigned char n) { return (word - kOnes * n) & ~word & kHighs; }
// The bytes of `word` equal to `c`.
constexpr uint64_t Equal(uint64_t word, unsigned char c) { return Below(word ^ (kOnes * c), 1); }
// The bytes of `word` at or above 0x80.
constexpr uint64_t NonAscii(uint64_t word) { return word & kHighs; }

// Where in the word a scan resumes byte by byte, given a non-zero set of flags: the lowest
// flagged byte on a little-endian machine, the word's start elsewhere.
inline size_t FirstFlagged(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<size_t>(std::countr_zero(flags)) / 8;
  return 0;
}

}  // namespace kelvane::byte_words
