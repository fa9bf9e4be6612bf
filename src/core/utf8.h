// UTF-8 encoding and decoding of single code points, and checks over whole texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// The largest Unicode code point.
inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// Appends the UTF-8 form of the code point `cp` to `out`.
void AppendUtf8(uint32_t cp, std::string* out);

// Decodes one code point at the start of `s`; returns its length in bytes, or 0 when `s` is
// empty or does not start with valid UTF-8 (overlong forms and surrogates are invalid too).
size_t DecodeUtf8(std::string_view s, uint32_t* cp);

bool IsValidUtf8(std::string_view s);

// Number of code points in valid UTF-8 text.
int64_t CodePointCount(std::string_view s);

}  // namespace kelvane
