/*
 * Sets glibc's process-wide malloc limits so that blocks under 32 MiB come from reusable arenas,
 * and trims those on demand.
 */
#include "server/memory.h"

#include <malloc.h>

#include <algorithm>

namespace kelvane::server {

void KeepFreedMemory(size_t arenas, size_t keep) {
  mallopt(M_ARENA_MAX, static_cast<int>(std::max<size_t>(1, arenas)));
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // The 512 MiB cap keeps the cast to int from overflowing.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(keep, size_t{512} << 20)));
}

void ReleaseFreedMemory() { malloc_trim(0); }

}  // namespace kelvane::server
