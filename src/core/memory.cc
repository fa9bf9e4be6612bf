/*
 * Rounds a buffer inward to 2 MiB boundaries and passes that range to madvise, ignoring the
 * result.
 */
#include "core/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace kelvane {

void PreferHugePages(const void* data, size_t bytes) {
  constexpr uintptr_t kHuge = 2 << 20;
  if (bytes < 4 * kHuge) return;
  // A buffer from 1 to 10 MiB yields 2 to 10.
  auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace kelvane
