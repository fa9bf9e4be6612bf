#include "core/hash.h"

#include <random>

namespace kelvane {

uint64_t StringHashSeed() {
  std::random_device device;
  // An odd seed: never zero, so the mixing never collapses on it.
  return ((static_cast<uint64_t>(device()) << 32) ^ device()) | 1;
}

}  // namespace kelvane
