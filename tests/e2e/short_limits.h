// The limits of kelvane-short-limits, for the tests that run it.
#pragma once

#include <chrono>

#include "net/http.h"

namespace kelvane::e2e_test {

inline constexpr net::Limits kShortLimits{.connect = std::chrono::milliseconds(4000),
                                          .tls_handshake = std::chrono::milliseconds(500),
                                          .total = std::chrono::milliseconds(1500)};

}  // namespace kelvane::e2e_test
